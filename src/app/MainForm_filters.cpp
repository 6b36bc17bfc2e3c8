// The seven filter sets: the radios that pick the active one, the label that
// names it, and the exchange with the filter settings dialog.
#include "app/MainForm.h"

#include "components/vclcontrols.h"
#include "components/winfont.h"
#include "core/settingsdefaults.h"
#include "dialogs/filtersettings.h"

void TfrmMain::connectFilterHandlers()
{
    connectWhenChecked(btnMostFiles, [this] { btnMostFilesClick(); });
    connectWhenChecked(btnExtraFiles, [this] { btnExtraFilesClick(); });
    connectWhenChecked(chk_user1, [this] { chk_user1Click(); });
    connectWhenChecked(chk_user2, [this] { chk_user2Click(); });
    connectWhenChecked(chk_user3, [this] { chk_user3Click(); });
    connectWhenChecked(chk_user4, [this] { chk_user4Click(); });
    connectWhenChecked(chk_user5, [this] { chk_user5Click(); });
}

QRadioButton *TfrmMain::userFilterRadio(int n) const
{
    QRadioButton *const radios[] = {chk_user1, chk_user2, chk_user3, chk_user4, chk_user5};
    return radios[n - 1];
}

namespace {

// A long name is cut to the radio's box with an ellipsis; the whole name
// stays in FilterName, where the active-filter label takes it from.
void showUserFilterNames(TfrmMain &form)
{
    for (int n = 1; n <= 5; ++n) {
        winfont::setFittedText(form.userFilterRadio(n), form.filterName(n));
        form.userFilterRadio(n)->setToolTip(form.userList(n).commaText());
    }
}

} // namespace

void TfrmMain::setupFilterControls()
{
    showUserFilterNames(*this);
    UpdateUserFilterRadios();
}

void TfrmMain::UpdateUserFilterRadios()
{
    for (int n = 1; n <= 5; ++n) {
        QRadioButton *radio = userFilterRadio(n);
        if (!UserList[n - 1].commaText().isEmpty()) {
            radio->setEnabled(true);
            continue;
        }
        radio->setEnabled(false);
        if (radio->isChecked()) {
            // An exclusive group keeps one radio checked; lift that for the
            // moment of unchecking. Only becoming checked runs a handler, so
            // the active filter set stays as it is.
            radio->setAutoExclusive(false);
            radio->setChecked(false);
            radio->setAutoExclusive(true);
        }
    }
}

// The radios' marks move even during a scan; the active set does not change
// while one runs.
void TfrmMain::btnMostFilesClick()
{
    if (m_run.scanOptionsLocked())
        return;
    AltFilterActive = false;
    lbl_active_filter->setCaption(btnMostFiles->text());
}

void TfrmMain::btnExtraFilesClick()
{
    if (m_run.scanOptionsLocked())
        return;
    AltFilterActive = true;
    ExtraList.setCommaText(SettingsDefaults::ExtraPatterns);
    AltList = &ExtraList;
    lbl_active_filter->setCaption(btnExtraFiles->text());
}

void TfrmMain::chooseUserFilter(int n)
{
    if (m_run.scanOptionsLocked())
        return;
    AltFilterActive = true;
    AltList = &UserList[n - 1];
    lbl_active_filter->setCaption(FilterName[n - 1]);
}

void TfrmMain::chk_user1Click()
{
    chooseUserFilter(1);
}

void TfrmMain::chk_user2Click()
{
    chooseUserFilter(2);
}

void TfrmMain::chk_user3Click()
{
    chooseUserFilter(3);
}

void TfrmMain::chk_user4Click()
{
    chooseUserFilter(4);
}

void TfrmMain::chk_user5Click()
{
    chooseUserFilter(5);
}

void TfrmMain::Filtersettings1Click()
{
    if (!filter_settings)
        filter_settings = new Tfilter_settings(this);
    Tfilter_settings *dialog = filter_settings;
    for (int n = 1; n <= 5; ++n) {
        dialog->nameEdit(n)->setText(FilterName[n - 1]);
        dialog->patternEdit(n)->setText(UserList[n - 1].commaText());
    }
    dialog->ShowModal(this);
    if (!dialog->accepted())
        return;
    for (int n = 1; n <= 5; ++n)
        FilterName[n - 1] = dialog->nameEdit(n)->text();
    for (int n = 1; n <= 5; ++n)
        UserList[n - 1].setCommaText(dialog->patternEdit(n)->text());
    showUserFilterNames(*this);
    UpdateUserFilterRadios();
}
