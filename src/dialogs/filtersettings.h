#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class Tfilter_settings;
}
class QLineEdit;
class SpeedButton;

// The filter settings dialog: names and pattern texts of the five user
// filters. It is made once and shown again for every edit; the main window
// fills the edits before showing it and reads them back when it was closed
// with OK. Nothing typed is checked.
class Tfilter_settings : public QDialog
{
    Q_OBJECT

public:
    explicit Tfilter_settings(QWidget *parent = nullptr);
    ~Tfilter_settings() override;

    // The edits of user filter n (1..5).
    QLineEdit *nameEdit(int n) const;
    QLineEdit *patternEdit(int n) const;
    SpeedButton *okButton() const;
    SpeedButton *cancelButton() const;

    // Shows the dialog modal to owner's window and returns when it has
    // closed. Showing it clears the accepted flag; only OK sets it.
    void ShowModal(QWidget *owner);
    bool accepted() const { return Accepted; }

    void FormCreate();
    void SpeedButton1Click(); // OK
    void SpeedButton2Click(); // Cancel

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::Tfilter_settings> ui;
    bool Accepted = false;
};
