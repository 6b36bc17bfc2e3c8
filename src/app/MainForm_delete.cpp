// Selection and deletion of the listed files: select all, the list's click,
// and the delete command with its two methods (trash or plain delete).
#include "app/MainForm.h"

#include "components/animplayer.h"
#include "components/DiskList.h"
#include "components/FileList.h"
#include "components/filelistmodel.h"
#include "components/speedbutton.h"
#include "components/vclcontrols.h"
#include "core/foldermask.h"
#include "platform/deletion/filedelete.h"
#include "platform/deletion/fileidentity.h"
#include "platform/deletion/runjournal.h"

#include <algorithm>
#include <QAction>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProgressDialog>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace {

const QString DeleteClip = QStringLiteral("prx98del.scn");
// The report of a trash batch that left files behind.
const QString TrashReportName = QStringLiteral("trashFailureReport");

// What a row's host path holds now, looked at without following a last link.
// The lower-cased caption is never used to look: on a case-sensitive file
// system it may name another file, or none.
enum class AtPath
{
    Nothing,    // no entry: the file went (a folder on the way may be gone too)
    ListedFile, // the entry the scan saw, as it saw it
    OtherEntry, // an entry, but not that one: replaced or rewritten since
    Unknown,    // the look itself failed (a folder that can no longer be searched)
};

AtPath lookAtPath(const FoundEntry &entry)
{
    const Result<FileIdentity> now = FileIdentity::ofPath(entry.hostPath);
    if (!now) {
        const int err = now.error().code;
        return err == ENOENT || err == ENOTDIR ? AtPath::Nothing : AtPath::Unknown;
    }
    return FileIdentity::ofFound(entry).matches(*now) ? AtPath::ListedFile : AtPath::OtherEntry;
}

// A row leaves the list when its file was deleted (or trashed), or when
// nothing is at its path any more. A file that is there but is not the one
// the scan listed keeps its row: dropping it would hide a file that is
// still on disk.
bool rowLeaves(const DeleteOutcome &outcome, AtPath now)
{
    if (outcome.status == DeleteOutcome::Deleted || now == AtPath::Nothing)
        return true;
    // Gone by the engine's look, and ours can say nothing against it.
    return outcome.status == DeleteOutcome::Gone && now == AtPath::Unknown;
}

bool changedSinceScan(const DeleteOutcome &outcome, AtPath now)
{
    return outcome.isChanged() || now == AtPath::OtherEntry;
}

// Why a file whose row stays is still there, in the words of a report line:
// the engine's reason, unless the entry at the path is another one than the
// engine looked at (or the engine, finding nothing, gave none).
QString reasonLeft(const DeleteOutcome &outcome, AtPath now)
{
    if (outcome.reason.isEmpty() || (now == AtPath::OtherEntry && !outcome.isChanged()))
        return deletereason::changed();
    return outcome.reason;
}

// An unattended run has no one to read a box before the window closes: each
// file it leaves is also named on standard error, one line per file.
void reportOnStderr(const QString &line)
{
    const QByteArray text = QStringLiteral("purlox98: %1\n").arg(line).toLocal8Bit();
    std::fwrite(text.constData(), 1, std::size_t(text.size()), stderr);
    std::fflush(stderr);
}

QString quotedHostPath(const FoundEntry &entry)
{
    return QLatin1Char('\'') + QString::fromLocal8Bit(entry.hostPath) + QLatin1Char('\'');
}

QString plainDeleteFailureText(const QString &caption, bool changed)
{
    QString text = QStringLiteral("Unable to delete the file: \n\n") + caption +
                   QStringLiteral("\n\nPerhaps this file is still in use, ") +
                   QStringLiteral("or is write-protected ?");
    // The box's own words name a lock or a protection; a file replaced or
    // rewritten since the scan is left for another reason, so it says so.
    if (changed)
        text += QStringLiteral("\n\nThe file has changed since the scan and was left as it is; "
                               "please scan again.");
    return text;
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

// The selected rows, last row first (a removal from the bottom up never
// moves a row still to be visited), handed out in chunks: only one chunk's
// paths are made at a time, so deleting a million rows costs no second copy
// of every path beside the list.
class SelectedBatch
{
public:
    // Rows, entries and identities of one chunk, in step.
    struct Chunk
    {
        QList<int> rows;
        QList<FoundEntry> entries;
        QList<FileIdentity> targets;
    };
    static constexpr qsizetype ChunkSize = 4096;

    // What -ignore= protects is read again here, just before the delete: a
    // selected file it protects now is left where it is, row and all.
    explicit SelectedBatch(const TfrmMain &form)
        : m_list(*form.FileListView1), m_rows(m_list.selectedRows()),
          m_protections(form.protectionsNow()), m_autoDelete(form.autoDelete())
    {
        std::reverse(m_rows.begin(), m_rows.end());
    }

    qsizetype size() const { return m_rows.size(); }
    qsizetype taken() const { return m_next; }
    // The next chunk; false when every row has been handed out.
    bool next(Chunk &chunk)
    {
        chunk.rows.clear();
        chunk.entries.clear();
        chunk.targets.clear();
        const qsizetype end = std::min(m_rows.size(), m_next + ChunkSize);
        for (; m_next < end; ++m_next) {
            const FoundEntry entry = m_list.rowEntry(m_rows[m_next]);
            if (m_protections.covers(entry.hostPath)) {
                if (m_autoDelete)
                    reportOnStderr(
                        QStringLiteral("left %1: -ignore= protects it").arg(quotedHostPath(entry)));
                continue;
            }
            chunk.rows << m_rows[m_next];
            chunk.entries << entry;
            chunk.targets << FileIdentity::ofFound(entry);
        }
        return m_next < m_rows.size() || !chunk.rows.isEmpty();
    }

private:
    const TFileListView &m_list;
    QList<int> m_rows;
    const Protections m_protections;
    const bool m_autoDelete;
    qsizetype m_next = 0;
};

// What became of the selected files: how many there were, how many were left
// where they were, and of those how many were never tried (the progress
// box's Cancel, or a close that came during the batch).
struct DeleteCounts
{
    int selected = 0;
    int left = 0;
    int notTried = 0;
    int moved = 0; // into the trash
    // A trash run that moved files but could not record them for undoing
    // (why, in the record's words); empty when it was recorded.
    QString unrecorded;
};

DeleteCounts deleteSelectedForGood(TfrmMain &form);
DeleteCounts moveSelectedToTrash(TfrmMain &form);

} // namespace

void TfrmMain::setupDeleteParts()
{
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
    if (!m_run.beginDelete())
        return;
    struct EndOfDelete
    {
        TfrmMain &form;
        ~EndOfDelete()
        {
            form.del_panel->hide();
            form.anim_del->setActive(false);
            form.m_run.endDelete();
        }
    } endOfDelete{*this};

    del_panel->move((FileListView1->width() - del_panel->width()) / 2,
                    (FileListView1->height() - del_panel->height()) / 3);
    del_panel->show();
    del_panel->raise();
    anim_del->setActive(true);

    const DeleteCounts counts =
        UseRecycleBin ? moveSelectedToTrash(*this) : deleteSelectedForGood(*this);
    // A script that runs the program unattended learns from the status that
    // files it asked to have deleted are still there, or that files moved to
    // the trash could not be recorded for undoing (a system error the run
    // met, as purlox98-cli counts it).
    if (AutoDelete && (counts.left > 0 || !counts.unrecorded.isEmpty()))
        raiseExitStatus(1);
    if (AutoDelete && counts.notTried > 0)
        reportUnfinishedRun(counts.selected - counts.left, counts.left - counts.notTried,
                            counts.notTried);

    if (FileListView1->count() == 0) {
        btnDelete->setEnabled(false);
        btnSelectAll->setEnabled(false);
        mnu_Delete->setEnabled(false);
        mnu_SelectAll->setEnabled(false);
    }
}

namespace {

DeleteCounts deleteSelectedForGood(TfrmMain &form)
{
    TFileListView *list = form.FileListView1;
    // The files go in chunks, last row first, on several threads; the rows
    // and the boxes for files left then follow in that order, as if they had
    // been taken one by one. A box has only "Ignore", so nothing a user
    // answers would have kept a later file.
    SelectedBatch batch(form);
    FileDeleter deleter(FileDeleter::DeleteForGood);
    // Rows leave in one removal per run of neighbours, not one by one: going
    // from the last row up, a removal never moves a row still to be visited.
    QList<int> leaving;
    auto dropLeavingRows = [&] {
        list->deleteRows(leaving);
        leaving.clear();
    };
    DeleteCounts counts;
    counts.selected = int(batch.size());
    SelectedBatch::Chunk chunk;
    while (batch.next(chunk)) {
        const DeleteBatchResult result = deleter.run(chunk.targets);
        for (qsizetype i = 0; i < chunk.entries.size(); ++i) {
            const int row = chunk.rows[i];
            const FoundEntry &entry = chunk.entries[i];
            // The identity check is the engine's; a refusal is looked at
            // again to tell a file that is still there from one that went or
            // was replaced.
            const DeleteOutcome &outcome = result.outcomes[i];
            const AtPath now =
                outcome.status == DeleteOutcome::Deleted ? AtPath::Nothing : lookAtPath(entry);
            if (rowLeaves(outcome, now)) {
                leaving << row;
                continue;
            }
            ++counts.left;
            if (form.autoDelete())
                reportOnStderr(QStringLiteral("could not delete %1: %2")
                                   .arg(quotedHostPath(entry), reasonLeft(outcome, now)));
            dropLeavingRows(); // the list behind the box shows the rows done so far
            // An unattended run has no one to click the box away: it is left
            // up and the run goes on to its end instead of waiting for ever.
            vcl::showMessageBox(
                {QMessageBox::Warning,
                 QStringLiteral("Warning"),
                 plainDeleteFailureText(list->caption(row), changedSinceScan(outcome, now)),
                 {QStringLiteral("&Ignore")},
                 &form,
                 !form.autoDelete()});
        }
    }
    dropLeavingRows();
    return counts;
}

struct FileLeft
{
    FoundEntry entry;
    QString reason;
    bool changed = false;
};

// The words for files that went into the trash without their record: the
// trash holds them, but purlox98-cli --undo does not know them.
QString unrecordedText(int moved)
{
    return moved == 1 ? QStringLiteral("1 file was moved to the Recycle Bin, but this delete "
                                       "could not be recorded:")
                      : QStringLiteral("%1 files were moved to the Recycle Bin, but this delete "
                                       "could not be recorded:")
                            .arg(moved);
}

QString unrecordedDetail(const QString &why)
{
    return why + QStringLiteral("\n\npurlox98-cli --undo cannot put these files back; they can "
                                "still be restored from the Recycle Bin.");
}

QMessageBox *makeTrashReport(TfrmMain &form, const QString &text, const QString &informative)
{
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Purlox 98"), text,
                                QMessageBox::Ok, &form);
    box->setObjectName(TrashReportName);
    box->setInformativeText(informative);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    return box;
}

// One box for the whole batch, and not modal: an unattended run goes on to
// its end, and the files stay where they are. It stays up until the user
// closes it; a later batch brings a box of its own. A record of the batch
// that could not be written is a failure of the batch too: the files are in
// the trash, but the undo the user may count on would not find them. The
// window tells a trash batch's failures in this one box and nowhere else (it
// has no report line of its own), so the record's failure is told here, once
// per batch: in the same box as the files left, or in one like it when every
// file went.
void showTrashReport(TfrmMain &form, const QList<FileLeft> &files, const DeleteCounts &counts)
{
    if (files.isEmpty()) {
        makeTrashReport(form, unrecordedText(counts.moved), unrecordedDetail(counts.unrecorded))
            ->show();
        return;
    }
    QStringList lines;
    bool anyChanged = false;
    for (const FileLeft &f : files) {
        lines << f.entry.path + QStringLiteral(": ") + f.reason;
        anyChanged = anyChanged || f.changed;
    }
    const QString text =
        lines.size() == 1
            ? QStringLiteral("1 file could not be moved to the Recycle Bin. It was left where "
                             "it is:")
            : QStringLiteral("%1 files could not be moved to the Recycle Bin. They were left "
                             "where they are:")
                  .arg(lines.size());
    QString informative =
        lines.mid(0, 10).join(u'\n') + (lines.size() > 10 ? QStringLiteral("\n...") : QString());
    if (anyChanged)
        informative += QStringLiteral("\n\nA file that has changed since the scan was left as "
                                      "it is; please scan again.");
    if (!counts.unrecorded.isEmpty())
        informative += QStringLiteral("\n\n") + unrecordedText(counts.moved) + u'\n' +
                       unrecordedDetail(counts.unrecorded);
    QMessageBox *box = makeTrashReport(form, text, informative);
    box->setDetailedText(lines.join(u'\n'));
    box->show();
}

// The journal's account of a trash batch: the window, and the folders of
// the selected drives its mask names.
RunHeader trashRunHeader(const TfrmMain &form)
{
    RunHeader header;
    header.program = QStringLiteral("purlox98");
    const QString mask = normaliseFolderMask(form.edtDirectory->text());
    for (const QChar letter : form.DiskListView1->GetSelectedDrives())
        header.roots << driveRoot(letter, mask);
    return header;
}

// Only rows whose file went leave; the others stay selected, so the next
// delete tries them again. The rows are still the ones handed over (no scan,
// sort or second delete runs meanwhile), last row first. The files left are
// counted into counts.
void takeTrashOutcomes(const TFileListView &list, const SelectedBatch::Chunk &chunk,
                       const DeleteBatchResult &result, QList<int> &leaving,
                       QList<FileLeft> &leftFiles, DeleteCounts &counts)
{
    for (qsizetype i = 0; i < chunk.entries.size(); ++i) {
        const FoundEntry &entry = chunk.entries[i];
        const DeleteOutcome &outcome = result.outcomes.value(i);
        const AtPath now =
            outcome.status == DeleteOutcome::Deleted ? AtPath::Nothing : lookAtPath(entry);
        const int row = chunk.rows[i];
        if (outcome.status == DeleteOutcome::Deleted)
            ++counts.moved;
        if (rowLeaves(outcome, now)) {
            // Never drop a row that is not the one handed over.
            const FoundEntry still = list.rowEntry(row);
            if (still.hostPath == entry.hostPath && still.ino == entry.ino)
                leaving << row;
            continue;
        }
        ++counts.left;
        // Files the user's Cancel kept from being tried are no failures.
        if (outcome.status == DeleteOutcome::Skipped)
            ++counts.notTried;
        else
            leftFiles.append({entry, reasonLeft(outcome, now), changedSinceScan(outcome, now)});
    }
}

DeleteCounts moveSelectedToTrash(TfrmMain &form)
{
    TFileListView *list = form.FileListView1;
    // The rows are taken last first, in chunks, by one trash run: one
    // journal, one progress box and one Cancel for them all.
    SelectedBatch batch(form);
    FileDeleter deleter(FileDeleter::MoveToTrash);
    RunJournal journal(trashRunHeader(form));
    deleter.setJournal(&journal);
    DeleteProgress progress(&form, batch.size());
    deleter.setCancelFlag(progress.cancelFlag());
    qsizetype before = 0; // files of the chunks before this one
    deleter.setProgress([&](qsizetype done, qsizetype, const FileIdentity &) {
        progress.step(before + done, batch.size());
    });
    QList<int> leaving;
    QList<FileLeft> leftFiles;
    DeleteCounts counts;
    counts.selected = int(batch.size());
    SelectedBatch::Chunk chunk;
    while (batch.next(chunk)) {
        const DeleteBatchResult result = deleter.run(chunk.targets);
        takeTrashOutcomes(*list, chunk, result, leaving, leftFiles, counts);
        before = batch.taken();
    }
    journal.finish();
    list->deleteRows(leaving);
    // A run that moved nothing leaves no record, and needs none.
    if (const SysResult &recorded = journal.recording(); !recorded && counts.moved > 0)
        counts.unrecorded = recorded.error().message;

    if (form.autoDelete()) {
        for (const FileLeft &f : leftFiles)
            reportOnStderr(QStringLiteral("could not move %1 to the trash: %2")
                               .arg(quotedHostPath(f.entry), f.reason));
        if (!counts.unrecorded.isEmpty())
            reportOnStderr(QStringLiteral("this delete could not be recorded for "
                                          "purlox98-cli --undo (%1)")
                               .arg(counts.unrecorded));
    }
    if (!leftFiles.isEmpty() || !counts.unrecorded.isEmpty())
        showTrashReport(form, leftFiles, counts);
    return counts;
}

} // namespace
