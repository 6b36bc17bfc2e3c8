#include "app/splash.h"

#include "art/art.h"
#include "components/WinFont.h"
#include "ui_splash.h"

#include <QGuiApplication>
#include <QHideEvent>
#include <QScreen>

namespace {

TickSource &delayTicks()
{
    static TickSource source = systemTicks;
    return source;
}

} // namespace

void Delay(qint32 ms)
{
    busyWait(ms, delayTicks());
}

TickSource setDelayTickSource(TickSource source)
{
    TickSource previous = std::move(delayTicks());
    delayTicks() = source ? std::move(source) : TickSource(systemTicks);
    return previous;
}

TfrmSplash::TfrmSplash(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus),
      ui(std::make_unique<Ui::TfrmSplash>())
{
    ui->setupUi(this);
    setFixedSize(470, 255);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    winfont::applyDesignLook(this);
    QPalette black = ui->Label2->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    ui->Label2->setPalette(black);
    ui->Image1->setPixmap(QPixmap(QString::fromLatin1(art::kSplash)));
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

TfrmSplash::~TfrmSplash() = default;

void TfrmSplash::FormHide()
{
    Delay(2000);
}

QLabel *TfrmSplash::picture() const
{
    return ui->Image1;
}

QLabel *TfrmSplash::notice() const
{
    return ui->Label2;
}

void TfrmSplash::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        FormHide();
}
