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

    QLabel *picture() const;
    QLabel *notice() const;

protected:
    void hideEvent(QHideEvent *event) override;

private:
    std::unique_ptr<Ui::TfrmSplash> ui;
};
