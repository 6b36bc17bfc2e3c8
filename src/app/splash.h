#pragma once

#include "core/ticks.h"

#include <QWidget>

#include <memory>

namespace Ui {
class TfrmSplash;
}
class QLabel;

// Blocks for ms milliseconds without processing events: a busy wait on the
// tick source installed with setDelayTickSource (the system's by default).
void Delay(qint32 ms);
// Installs the clock Delay reads (tests use a fake one); an empty source
// restores the system's. Returns the source installed before.
TickSource setDelayTickSource(TickSource source);

// The splash window shown while the program starts: borderless, kept on top,
// centred, taking no input. Hiding it waits two seconds first (FormHide), so
// it stays on screen, unrepainted, for that long after start-up is done.
class TfrmSplash : public QWidget
{
    Q_OBJECT

public:
    explicit TfrmSplash(QWidget *parent = nullptr);
    ~TfrmSplash() override;

    void FormHide();
    // Shows the splash and returns once it is on screen and painted, so the
    // start-up that follows (which lets no events in) shows it whole.
    void showAndPaint();

    QLabel *picture() const;
    QLabel *notice() const;

    // Hiding runs FormHide first, while the splash is still on screen, as a
    // hide handler of the old class library ran before the window went.
    void setVisible(bool visible) override;

private:
    std::unique_ptr<Ui::TfrmSplash> ui;
};
