#include "dialogs/about.h"

#include "art/art.h"
#include "components/modaldialog.h"
#include "components/SysInfoComp.h"
#include "components/winfont.h"
#include "core/unitfigure.h"

#include <QApplication>
#include <QGuiApplication>
#include <QProxyStyle>
#include <QScreen>
#include <QShowEvent>
#include <QTabBar>

#include <cmath>

namespace {

constexpr quint32 kProcessor586 = 586;

// Trims blanks and control characters from both ends, as the service-pack
// text is shown: a lone blank gives an empty label.
QString trimControls(const QString &s)
{
    qsizetype from = 0;
    qsizetype to = s.size();
    while (from < to && s[from].unicode() <= 0x20)
        ++from;
    while (to > from && s[to - 1].unicode() <= 0x20)
        --to;
    return s.mid(from, to - from);
}

// A bar shows its figure's share of the total in whole per cent, rounded to
// the nearest. The bar's own drawing rounds its length down to whole steps,
// so exact figures on either side of a step's edge (a kilobyte short of half
// and a kilobyte past it) would draw a step apart; per cent also keeps the
// KB figures of any machine within the bar's int range. A zero maximum would
// make the bar animate as "busy": an unknown total leaves an empty bar.
void setBar(QProgressBar *bar, quint64 maximum, quint64 position)
{
    bar->setRange(0, 100);
    if (maximum == 0) {
        bar->setValue(0);
        return;
    }
    const long double share = (long double)std::min(position, maximum) / (long double)maximum;
    bar->setValue(int(std::lround(share * 100)));
}

// DejaVu Sans is wider than the face the tabs were measured in; less space
// beside each caption keeps all three tabs within the box.
class TightTabStyle : public QProxyStyle
{
public:
    explicit TightTabStyle(QObject *owner) : QProxyStyle(QApplication::style()->name())
    {
        setParent(owner);
    }
    int pixelMetric(PixelMetric metric, const QStyleOption *option,
                    const QWidget *widget) const override
    {
        if (metric == PM_TabBarTabHSpace)
            return 10;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

} // namespace

TfrmAbout::TfrmAbout(QWidget *parent) : QDialog(parent)
{
    sys_info = new TSysInfoComp(this);
    setupLook();
    FormCreate();
}

TfrmAbout::TfrmAbout(const SystemInfoSource &source, QWidget *parent) : QDialog(parent)
{
    sys_info = new TSysInfoComp(source, this);
    setupLook();
    FormCreate();
}

TfrmAbout::~TfrmAbout() = default;

void TfrmAbout::setupLook()
{
    setupUi(this);
    // fixed border, a close box and nothing else
    setWindowFlags(modal::dialogFlags());
    setFixedSize(234, 451);
    // The box lives from start-up to the end; closing it while the main
    // window is hidden in the tray must not end the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    winfont::applyDesignLook(this);
    // "Version:" and its like are laid out for a narrower font than DejaVu:
    // they take its narrower cut (or grow) rather than lose their last letters.
    for (QWidget *w : findChildren<QWidget *>())
        winfont::fitTextToBox(w);
    winfont::keepBlankBetween(Label1, Label3);
    // the three pages' tabs side by side, as the box was designed
    PageControl1->setUsesScrollButtons(false);
    PageControl1->tabBar()->setExpanding(false);
    PageControl1->tabBar()->setStyle(new TightTabStyle(PageControl1->tabBar()));

    const QPixmap icon(QString::fromLatin1(art::kIcon));
    if (!icon.isNull())
        setWindowIcon(icon);
    const QPixmap picture(QString::fromLatin1(art::kAbout));
    if (!picture.isNull())
        Image1->setPixmap(picture);
    const QPixmap ok(QString::fromLatin1(art::kGlyphOk));
    if (!ok.isNull())
        SpeedButton1->setIcon(ok);
    connect(SpeedButton1, &QToolButton::clicked, this, &TfrmAbout::SpeedButton1Click);
}

void TfrmAbout::FormCreate()
{
    winfont::setFittedText(
        lbl_version,
        QStringLiteral("%1.%2").arg(sys_info->osMajorVersion()).arg(sys_info->osMinorVersion()));
    winfont::setFittedText(lbl_rev, trimControls(sys_info->osCSDVersion()));
    winfont::setFittedText(lbl_build, QString::number(sys_info->osBuildNumber()));

    const quint64 totalBytes = sys_info->msTotalPhys();
    const quint64 freeBytes = std::min(sys_info->msAvailPhys(), totalBytes);
    const quint64 total = totalBytes / 1024;
    const quint64 free = freeBytes / 1024;
    const quint64 used = (totalBytes - freeBytes) / 1024;
    // Truncated like the kilobytes in every larger unit a narrow row needs.
    winfont::setFittedFigure(lbl_total, kilobyteSpellings(total, FigureRounding::Down));
    winfont::setFittedFigure(lbl_free, kilobyteSpellings(free, FigureRounding::Down));
    winfont::setFittedFigure(lbl_used, kilobyteSpellings(used, FigureRounding::Down));
    setBar(prog_free, total, free);
    setBar(prog_used, total, used);

    winfont::setFittedText(lbl_noproc, QString::number(sys_info->siNumberOfProcessors()));
    if (sys_info->siProcessorType() == kProcessor586)
        winfont::setFittedText(lbl_proctype,
                               QString::number(kProcessor586) + QStringLiteral(" or higher"));
}

void TfrmAbout::SpeedButton1Click()
{
    close();
}

void TfrmAbout::showEvent(QShowEvent *event)
{
    if (!m_centred) {
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            QRect r = frameGeometry();
            r.moveCenter(screen->availableGeometry().center());
            move(r.topLeft());
        }
        m_centred = true;
    }
    QDialog::showEvent(event);
}

// Hidden with the pointer over its OK button, the box gets no leave for it;
// the raised frame must not come back with the next opening.
void TfrmAbout::hideEvent(QHideEvent *event)
{
    SpeedButton1->setAttribute(Qt::WA_UnderMouse, false);
    SpeedButton1->update();
    QDialog::hideEvent(event);
}
