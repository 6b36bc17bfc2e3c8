#pragma once

#include "core/avireader.h"

#include <QColor>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <vector>

// The animation control: plays frames StartFrame..StopFrame (1-based) of an
// AVI clip, centred on a background of Color, Repeat times (-1 or 0: until
// stopped). While Transparent is set (the default) the clip's own background,
// the colour of the first frame's top-left pixel, shows Color instead. The clip is opened the first
// time the control is activated; a clip that cannot be opened is reported through clipError and the
// result of setActive, and the control stays inactive. Playback is driven by a timer at the clip's
// frame rate, so it goes on while a long job pumps events. Stopped, the control shows the stop
// frame.
class AnimPlayer : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString FileName READ fileName WRITE setFileName)
    Q_PROPERTY(int StartFrame READ startFrame WRITE setStartFrame)
    Q_PROPERTY(int StopFrame READ stopFrame WRITE setStopFrame)
    Q_PROPERTY(int Repeat READ repeat WRITE setRepeat)
    Q_PROPERTY(QColor Color READ color WRITE setColor)
    Q_PROPERTY(bool Transparent READ transparent WRITE setTransparent)
    Q_PROPERTY(bool Active READ active WRITE setActive)

public:
    // clips larger than this are not clips for a control
    static constexpr qint64 kMaxFileSize = 64 * 1024 * 1024;

    explicit AnimPlayer(QWidget *parent = nullptr);

    QString fileName() const { return m_fileName; }
    // a new name closes the clip that is open (and stops it)
    void setFileName(const QString &name);

    int startFrame() const { return m_startFrame; }
    void setStartFrame(int frame);
    // 0 means the clip's last frame
    int stopFrame() const { return m_stopFrame; }
    void setStopFrame(int frame);
    int repeat() const { return m_repeat; }
    void setRepeat(int count) { m_repeat = count; }
    QColor color() const { return m_color; }
    void setColor(const QColor &c);
    bool transparent() const { return m_transparent; }
    void setTransparent(bool on);

    bool active() const { return m_timer.isActive(); }
    // true when the control plays (or was told to stop); false when it
    // should play but the clip cannot be opened
    bool setActive(bool on);

    bool open();
    bool isOpen() const { return m_open; }
    QString errorString() const { return m_error; }
    // the file the clip was read from
    QString openedPath() const { return m_openedPath; }
    int frameCount() const { return m_open ? m_reader.frameCount() : 0; }
    QSize frameSize() const;
    // the frame on show, 1-based; 0 before a clip is open
    int currentFrame() const { return m_frame; }
    // shows one frame without playing
    bool seek(int frame);

    // Where a relative clip name is looked for, in order: the working
    // folder, the executable's folder, and the installed data folder.
    static QStringList searchFolders();
    static QString locate(const QString &name, const QStringList &folders);

    QSize sizeHint() const override;

public slots:
    // one timer tick: the next frame, or the end of a pass
    void advance();

signals:
    void clipError(const QString &message);
    void frameChanged(int frame);
    void started();
    void stopped();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void closeClip();
    void stopPlaying();
    bool showFrame(int frame);
    bool reportFailure(const QString &message);
    int firstFrame() const;
    int lastFrame() const;

    QString m_fileName;
    int m_startFrame = 1;
    int m_stopFrame = 0;
    int m_repeat = -1;
    QColor m_color;
    bool m_transparent = true;
    // the clip's background colour, keyed out while transparent
    uint32_t m_key = 0;

    AviReader m_reader;
    bool m_open = false;
    QString m_error;
    QString m_openedPath;
    std::vector<QImage> m_cache;
    QImage m_image;
    int m_frame = 0;
    int m_passesLeft = 0;
    QTimer m_timer;
};
