#pragma once

#include "ui_about.h"

#include <QDialog>

class SystemInfoSource;
class TSysInfoComp;

// The About box: product name, version and copyright line (filled by the
// main window at each opening), links to the maker, and a page of system
// figures taken once, when the box is created at start-up.
class TfrmAbout : public QDialog, public Ui::TfrmAbout
{
    Q_OBJECT

public:
    // Takes the system figures from the running machine.
    explicit TfrmAbout(QWidget *parent = nullptr);
    // Takes them from the given source (tests).
    TfrmAbout(const SystemInfoSource &source, QWidget *parent = nullptr);
    ~TfrmAbout() override;

    TSysInfoComp *sys_info = nullptr;

    void FormCreate();
    void SpeedButton1Click();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void setupLook();
    bool m_centred = false;
};
