#include "components/animplayer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>

namespace {

// when a clip gives no rate, and the fastest we ever tick
constexpr int kDefaultIntervalMs = 100;
constexpr int kMinIntervalMs = 10;

// the frame with its background colour (when keyed) made see-through
QImage toImage(const AviImage &frame, bool keyed, uint32_t key)
{
    QImage img(frame.width, frame.height, QImage::Format_ARGB32);
    for (int y = 0; y < frame.height; ++y) {
        const uint32_t *in = frame.pixels.data() + size_t(y) * size_t(frame.width);
        auto *out = reinterpret_cast<uint32_t *>(img.scanLine(y));
        for (int x = 0; x < frame.width; ++x)
            out[x] = keyed && in[x] == key ? 0u : in[x];
    }
    return img;
}

} // namespace

AnimPlayer::AnimPlayer(QWidget *parent)
    : QWidget(parent), m_color(palette().color(QPalette::Window))
{
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &AnimPlayer::advance);
}

void AnimPlayer::setFileName(const QString &name)
{
    if (name == m_fileName)
        return;
    closeClip();
    m_fileName = name;
}

void AnimPlayer::setStartFrame(int frame)
{
    m_startFrame = std::max(1, frame);
}

void AnimPlayer::setStopFrame(int frame)
{
    m_stopFrame = std::max(0, frame);
    if (m_open && !active())
        showFrame(lastFrame());
}

void AnimPlayer::setColor(const QColor &c)
{
    m_color = c;
    update();
}

void AnimPlayer::setTransparent(bool on)
{
    if (on == m_transparent)
        return;
    m_transparent = on;
    // the cached frames were made for the other setting
    if (m_open) {
        m_cache.assign(m_cache.size(), QImage());
        showFrame(m_frame > 0 ? m_frame : lastFrame());
    }
}

QSize AnimPlayer::frameSize() const
{
    return m_open ? QSize(m_reader.width(), m_reader.height()) : QSize();
}

QSize AnimPlayer::sizeHint() const
{
    return m_open ? frameSize() : QSize(46, 45);
}

QStringList AnimPlayer::searchFolders()
{
    const QString exe = QCoreApplication::applicationDirPath();
    return {QDir::currentPath(), exe, QDir::cleanPath(exe + QStringLiteral("/../share/purlox98"))};
}

QString AnimPlayer::locate(const QString &name, const QStringList &folders)
{
    if (name.isEmpty())
        return {};
    if (QFileInfo(name).isAbsolute())
        return QFileInfo(name).isFile() ? name : QString();
    for (const QString &folder : folders) {
        const QString path = QDir(folder).filePath(name);
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

bool AnimPlayer::reportFailure(const QString &message)
{
    m_error = message;
    emit clipError(message);
    return false;
}

bool AnimPlayer::open()
{
    if (m_open)
        return true;
    const QString path = locate(m_fileName, searchFolders());
    if (path.isEmpty())
        return reportFailure(tr("Cannot find the animation clip \"%1\".").arg(m_fileName));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return reportFailure(tr("Cannot open the animation clip \"%1\".").arg(path));
    if (file.size() > kMaxFileSize)
        return reportFailure(tr("The animation clip \"%1\" is too large.").arg(path));
    const QByteArray data = file.read(kMaxFileSize + 1);
    AviImage first;
    SysResult played = m_reader.open(data);
    if (played)
        played = m_reader.decodeFrame(0, first);
    if (!played)
        return reportFailure(
            tr("Cannot play the animation clip \"%1\": %2").arg(path, played.error().message));
    m_key = first.pixel(0, 0);
    m_open = true;
    m_error.clear();
    m_openedPath = path;
    m_cache.assign(size_t(m_reader.frameCount()), QImage());
    const int64_t us = m_reader.frameIntervalUs();
    const int ms = us > 0 ? int(std::min<int64_t>(us / 1000, 60000)) : kDefaultIntervalMs;
    m_timer.setInterval(std::max(ms, kMinIntervalMs));
    updateGeometry();
    return showFrame(lastFrame());
}

void AnimPlayer::closeClip()
{
    stopPlaying();
    m_open = false;
    m_cache.clear();
    m_image = QImage();
    m_frame = 0;
    m_openedPath.clear();
    update();
}

int AnimPlayer::firstFrame() const
{
    return std::min(m_startFrame, frameCount());
}

int AnimPlayer::lastFrame() const
{
    const int count = frameCount();
    const int stop = m_stopFrame == 0 ? count : std::min(m_stopFrame, count);
    return std::max(stop, firstFrame());
}

bool AnimPlayer::showFrame(int frame)
{
    if (!m_open || frame < 1 || frame > frameCount())
        return false;
    QImage &cached = m_cache[size_t(frame - 1)];
    if (cached.isNull()) {
        AviImage decoded;
        if (const SysResult played = m_reader.decodeFrame(frame - 1, decoded); !played) {
            stopPlaying();
            return reportFailure(tr("Cannot play the animation clip \"%1\": %2")
                                     .arg(m_openedPath, played.error().message));
        }
        cached = toImage(decoded, m_transparent, m_key);
    }
    m_image = cached;
    if (m_frame != frame) {
        m_frame = frame;
        emit frameChanged(frame);
    }
    update();
    return true;
}

bool AnimPlayer::seek(int frame)
{
    return open() && showFrame(frame);
}

bool AnimPlayer::setActive(bool on)
{
    if (!on) {
        stopPlaying();
        return true;
    }
    if (active())
        return true;
    if (!open())
        return false;
    m_passesLeft = m_repeat;
    if (!showFrame(firstFrame()))
        return false;
    m_timer.start();
    emit started();
    return true;
}

void AnimPlayer::stopPlaying()
{
    if (!m_timer.isActive())
        return;
    m_timer.stop();
    showFrame(lastFrame());
    emit stopped();
}

void AnimPlayer::advance()
{
    if (!m_open || !active())
        return;
    if (m_frame < lastFrame()) {
        showFrame(m_frame + 1);
        return;
    }
    // the end of one pass through the range
    if (m_passesLeft > 0 && --m_passesLeft == 0) {
        stopPlaying();
        return;
    }
    showFrame(firstFrame());
}

void AnimPlayer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_color);
    if (m_image.isNull())
        return;
    const QPoint at((width() - m_image.width()) / 2, (height() - m_image.height()) / 2);
    p.drawImage(at, m_image);
}
