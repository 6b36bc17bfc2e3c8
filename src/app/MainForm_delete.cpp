// Selection and deletion of the listed files: select all, the list's click,
// and the delete command with its two methods (trash or plain delete).
#include "app/MainForm.h"

#include "components/AnimPlayer.h"
#include "components/FileList.h"
#include "components/FileListModel.h"
#include "components/SpeedButton.h"
#include "components/VclControls.h"
#include "platform/filedelete.h"
#include "platform/fileidentity.h"
#include "platform/safeunlink.h"

#include <QAction>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProgressDialog>

#include <atomic>
#include <cerrno>

namespace {

const QString DeleteClip = QStringLiteral("prx98del.scn");
// The report of the last trash batch that left files behind.
const QString TrashReportName = QStringLiteral("trashFailureReport");

// A row's file is gone when its host path no longer holds the entry the scan
// saw. The lower-cased caption is never used to look: on a case-sensitive
// file system it may name another file, or none.
// A look that fails for another reason (a folder on the way that can no
// longer be searched, say) proves nothing: the row stays.
bool fileIsGone(const FoundEntry &entry)
{
    const std::optional<FileIdentity> now = FileIdentity::ofPath(entry.hostPath);
    if (!now)
        return errno == ENOENT || errno == ENOTDIR;
    return !now->sameFile(entry.dev, entry.ino);
}

QString plainDeleteFailureText(const QString &caption)
{
    return QStringLiteral("Unable to delete the file: \n\n") + caption +
           QStringLiteral("\n\nPerhaps this file is still in use, ") +
           QStringLiteral("or is write-protected ?");
}

// Shows a long batch's progress once it has taken half a second, repainted
// at most every 50 ms; its Cancel button skips the files not yet done.
class DeleteProgress
{
public:
    DeleteProgress(QWidget *form, qsizetype total)
        : m_dialog(QStringLiteral("Moving files to the Recycle Bin..."), QStringLiteral("Cancel"),
                   0, int(total), form)
    {
        m_dialog.setWindowTitle(QStringLiteral("Purlox 98"));
        m_dialog.setWindowModality(Qt::WindowModal);
        m_dialog.setMinimumDuration(500);
        m_dialog.setAutoReset(false);
        m_dialog.setAutoClose(false);
        QObject::connect(&m_dialog, &QProgressDialog::canceled, [this] { m_cancel = true; });
        m_clock.start();
    }

    const std::atomic_bool *cancelFlag() const { return &m_cancel; }

    void step(qsizetype done, qsizetype total)
    {
        if (done < total && m_shown && m_clock.elapsed() - m_lastPaint < 50)
            return;
        m_shown = true;
        m_lastPaint = m_clock.elapsed();
        m_dialog.setValue(int(done));
    }

private:
    QProgressDialog m_dialog;
    QElapsedTimer m_clock;
    qint64 m_lastPaint = 0;
    bool m_shown = false;
    std::atomic_bool m_cancel{false};
};

void deleteSelectedForGood(TfrmMain &form);
void moveSelectedToTrash(TfrmMain &form);

} // namespace

struct TfrmMain::DeleteParts
{
};

void TfrmMain::DeletePartsDeleter::operator()(DeleteParts *p) const
{
    delete p;
}

void TfrmMain::setupDeleteParts()
{
    m_delete.reset(new DeleteParts);
    anim_del->setFileName(DeleteClip);
    anim_del->setStartFrame(1);
    anim_del->setStopFrame(24);
    anim_del->setRepeat(-1);
    del_panel->hide();
    // Properties has no handler: choosing it does nothing.
}

void TfrmMain::btnSelectAll2Click()
{
    FileListView1->beginUpdate();
    // Every row at once, as one selection range: marking them one by one
    // costs a range per row and grows with the square of the list.
    FileListView1->fileModel()->flush();
    FileListView1->selectAll();
    FileListView1->endUpdate();
    const bool any = FileListView1->selectedCount() > 0;
    btnDelete->setEnabled(any);
    mnu_Delete->setEnabled(any);
}

void TfrmMain::FileListView1Click()
{
    const int selected = FileListView1->selectedCount();
    btnDelete->setEnabled(selected > 0);
    mnu_Delete->setEnabled(selected > 0);
    mnu_Prop->setEnabled(selected == 1);
}

void TfrmMain::btnDelete2Click()
{
    // A second delete (or a scan) started from a nested event would change
    // the rows this one is working through.
    if (Deleting)
        return;
    Deleting = true;
    struct EndOfDelete
    {
        TfrmMain &form;
        ~EndOfDelete()
        {
            form.del_panel->hide();
            form.anim_del->setActive(false);
            form.Deleting = false;
        }
    } endOfDelete{*this};

    del_panel->move((FileListView1->width() - del_panel->width()) / 2,
                    (FileListView1->height() - del_panel->height()) / 3);
    del_panel->show();
    del_panel->raise();
    anim_del->setActive(true);

    if (UseRecycleBin)
        moveSelectedToTrash(*this);
    else
        deleteSelectedForGood(*this);

    if (FileListView1->count() == 0) {
        btnDelete->setEnabled(false);
        btnSelectAll->setEnabled(false);
        mnu_Delete->setEnabled(false);
        mnu_SelectAll->setEnabled(false);
    }
}

namespace {

void deleteSelectedForGood(TfrmMain &form)
{
    TFileListView *list = form.FileListView1;
    const QList<int> selected = list->selectedRows();
    // Rows leave in one removal per run of neighbours, not one by one: going
    // from the last row up, a removal never moves a row still to be visited.
    QList<int> leaving;
    auto dropLeavingRows = [&] {
        list->deleteRows(leaving);
        leaving.clear();
    };
    for (auto it = selected.crbegin(); it != selected.crend(); ++it) {
        const int row = *it;
        const FoundEntry entry = list->rowEntry(row);
        // The identity check is the engine's; a refusal is looked at again only
        // to tell a file that is still there from one that went or was swapped.
        if (safeUnlink(FileIdentity::ofFound(entry)).fileLeft() || fileIsGone(entry)) {
            leaving << row;
            continue;
        }
        dropLeavingRows(); // the list behind the box shows what is done so far
        vcl::showMessageBox({QMessageBox::Warning,
                             QStringLiteral("Warning"),
                             plainDeleteFailureText(list->caption(row)),
                             {QStringLiteral("&Ignore")},
                             &form});
    }
    dropLeavingRows();
}

void showTrashReport(TfrmMain &form, const QStringList &lines)
{
    // One box for the whole batch, and not modal: an unattended run goes on
    // to its end, and the files stay where they are.
    if (QMessageBox *old = form.findChild<QMessageBox *>(TrashReportName)) {
        old->setObjectName(QString());
        old->close();
    }
    const QString text =
        lines.size() == 1
            ? QStringLiteral("1 file could not be moved to the Recycle Bin. It was left where "
                             "it is:")
            : QStringLiteral("%1 files could not be moved to the Recycle Bin. They were left "
                             "where they are:")
                  .arg(lines.size());
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Purlox 98"), text,
                                QMessageBox::Ok, &form);
    box->setObjectName(TrashReportName);
    box->setDetailedText(lines.join(u'\n'));
    box->setInformativeText(lines.mid(0, 10).join(u'\n') +
                            (lines.size() > 10 ? QStringLiteral("\n...") : QString()));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

void moveSelectedToTrash(TfrmMain &form)
{
    // The rows are taken once, last first, as one batch handed to the trash.
    const QList<int> rows = form.FileListView1->selectedRows();
    QList<FoundEntry> entries;
    QList<FileIdentity> targets;
    for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
        entries << form.FileListView1->rowEntry(*it);
        targets << FileIdentity::ofFound(entries.back());
    }

    FileDeleter deleter(FileDeleter::MoveToTrash);
    DeleteProgress progress(&form, targets.size());
    deleter.setCancelFlag(progress.cancelFlag());
    deleter.setProgress([&progress](qsizetype done, qsizetype total, const FileIdentity &) {
        progress.step(done, total);
    });
    const DeleteBatchResult result = deleter.run(targets);

    // Only rows whose file is gone leave; the others stay selected.
    QList<int> leaving;
    for (const int row : form.FileListView1->selectedRows()) {
        if (fileIsGone(form.FileListView1->rowEntry(row)))
            leaving << row;
    }
    form.FileListView1->deleteRows(leaving);

    QStringList left;
    for (qsizetype i = 0; i < result.outcomes.size(); ++i) {
        if (result.outcomes[i].status == DeleteOutcome::Failed)
            left << entries[i].path + QStringLiteral(": ") + result.outcomes[i].reason;
    }
    if (!left.isEmpty())
        showTrashReport(form, left);
}

} // namespace
