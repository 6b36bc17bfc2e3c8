/*
 * Puts up the start-up picture and holds it on screen for two seconds when it is hidden.
 * showAndPaint pumps events until the window is exposed, then paints it. Hiding goes through
 * setVisible, which flushes the drawing and calls FormHide, whose Delay blocks the thread on a
 * replaceable tick source that the whole program shares.
 */
#include "app/splash.h"

#include "art/art.h"
#include "components/winfont.h"
#include "ui_splash.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QWindow>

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

// Defined here because unique_ptr needs the complete Ui::TfrmSplash to delete it, and the header
// only declares that type.
TfrmSplash::~TfrmSplash() = default;

void TfrmSplash::showAndPaint()
{
    show();
    // The window system maps the window and asks for its picture a moment
    // later; a paint before that draws nothing.
    QElapsedTimer waited;
    waited.start();
    // Gives up after two seconds, so a platform that never exposes the window cannot hang the
    // start.
    while (!(windowHandle() && windowHandle()->isExposed()) && waited.elapsed() < 2000) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QThread::msleep(2);
    }
    repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QGuiApplication::sync();
}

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

void TfrmSplash::setVisible(bool visible)
{
    // A second hide finds the window already invisible and skips the wait.
    if (!visible && isVisible()) {
        // whatever was drawn is on screen during the wait
        QGuiApplication::sync();
        FormHide();
    }
    QWidget::setVisible(visible);
}
