/*
 * Runs a reusable modal dialog whose only result is a flag saying whether it was confirmed. Each
 * showing by the program clears the flag, the first button sets it and closes, and the second
 * clears it and closes. The caller reads the flag and the edits after ShowModal returns.
 */
#include "dialogs/filtersettings.h"

#include "components/modaldialog.h"
#include "components/speedbutton.h"
#include "components/vclcontrols.h"
#include "components/winfont.h"
#include "ui_filtersettings.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>

Tfilter_settings::Tfilter_settings(QWidget *parent)
    : QDialog(parent, modal::dialogFlags()), ui(std::make_unique<Ui::Tfilter_settings>())
{
    ui->setupUi(this);
    setFixedSize(381, 252);
    winfont::applyDesignLook(this);
    vcl::connectHandler(ui->SpeedButton1, &SpeedButton::clicked, this,
                        [this] { SpeedButton1Click(); });
    vcl::connectHandler(ui->SpeedButton2, &SpeedButton::clicked, this,
                        [this] { SpeedButton2Click(); });
    FormCreate();
}

Tfilter_settings::~Tfilter_settings() = default;

QLineEdit *Tfilter_settings::nameEdit(int n) const
{
    QLineEdit *const edits[] = {ui->filter1, ui->filter2, ui->filter3, ui->filter4, ui->filter5};
    // n counts from 1, so filter 5 is edits[4]; n must stay within 1..5.
    return edits[n - 1];
}

QLineEdit *Tfilter_settings::patternEdit(int n) const
{
    QLineEdit *const edits[] = {ui->filter1_ext, ui->filter2_ext, ui->filter3_ext, ui->filter4_ext,
                                ui->filter5_ext};
    return edits[n - 1];
}

SpeedButton *Tfilter_settings::okButton() const
{
    return ui->SpeedButton1;
}

SpeedButton *Tfilter_settings::cancelButton() const
{
    return ui->SpeedButton2;
}

void Tfilter_settings::FormCreate()
{
    Accepted = false;
}

void Tfilter_settings::ShowModal(QWidget *owner)
{
    // The fixed size makes rect() right even before the first showing: its centre is (190, 125),
    // so a screen centre of (959, 539) puts the corner at (769, 414).
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    modal::execModalTo(this, owner);
}

void Tfilter_settings::showEvent(QShowEvent *event)
{
    // Spontaneous show events come from the window system, such as a restore after minimising, and
    // must not reset the flag.
    if (!event->spontaneous())
        Accepted = false;
    QDialog::showEvent(event);
}

void Tfilter_settings::SpeedButton1Click()
{
    Accepted = true;
    close();
}

void Tfilter_settings::SpeedButton2Click()
{
    Accepted = false;
    close();
}
