// The scan run: the two-state scan button, the walk over the selected drives
// and the one road into the result list (AddFoundFile and its tally).
#include "app/MainForm.h"

#include "components/animplayer.h"
#include "components/DiskList.h"
#include "components/FileList.h"
#include "components/speedbutton.h"
#include "components/TrayIcon.h"
#include "components/vclcontrols.h"
#include "core/attrmask.h"
#include "core/drivecaption.h"
#include "core/foldermask.h"
#include "core/walksink.h"
#include "platform/paths/hostpath.h"
#include "platform/walk/walker.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

const QString ScanClip = QStringLiteral("prx98.scn");
const QString StopHint = QStringLiteral(" Click here to stop the scanning-process ");
const QString SearchHint = QStringLiteral(" Click here to search the disk ");

// Folders are read on a few threads; the results still arrive in walk order.
int walkJobs()
{
    return std::clamp(QThread::idealThreadCount(), 1, 4);
}

// What the walk changed in the labels since they were last shown. Setting a
// label's text lays it out again; done per folder and per file that costs
// more than the walk itself, so during a walk the texts are set when events
// are processed (the only time they can be painted) and once at its end.
struct PendingLabels
{
    bool deferred = false;
    bool folderChanged = false;
    bool tallyChanged = false;
    QString folder;
};

void showTally(TfrmMain &form)
{
    // The size label first, then the count, as the user has always seen it.
    form.s_lbl_size->setFigure(form.tally().sizeSpellings());
    form.s_lbl_found->setFigure({form.tally().foundText()});
}

void showPendingLabels(TfrmMain &form, PendingLabels &pending)
{
    if (pending.folderChanged) {
        form.status_label->setText(QStringLiteral("Scanning ") + pending.folder +
                                   QStringLiteral("..."));
        form.s_lbl_scdirs->setFigure({QString::number(form.scannedFolders())});
    }
    if (pending.tallyChanged)
        showTally(form);
    pending.folderChanged = false;
    pending.tallyChanged = false;
}

void setScanCaptions(TfrmMain &form, const QString &caption)
{
    form.Find1->setText(caption);
    if (form.Scan1)
        form.Scan1->setText(caption);
}

// The files named by "-delete=" open every run's results. Each is looked at
// again now: one that went since start-up is not listed, and the row keeps
// the identity the file has at this scan, as a walked file's row does.
void listForcedDeleteFiles(TfrmMain &form)
{
    // -ignore= wins, as it does for purlox98-cli: a protected file is never
    // listed, whatever else names it.
    const Protections protections = form.protectionsNow();
    for (const FoundEntry &named : form.forcedDeleteList().entries()) {
        FoundEntry now;
        if (!statHostPath(named.hostPath, now) || protections.covers(now.hostPath))
            continue;
        now.path = named.path;
        form.AddFoundFile(now);
    }
}

// The controls at the end of every run, stopped or not.
void endScanRun(TfrmMain &form)
{
    form.DiskListView1->setEnabled(true);
    form.btnFind->assignGlyph(form.img_search);
    form.btnFind->setToolTip(SearchHint);
    setScanCaptions(form, QStringLiteral("&Scan"));
    form.btnSelectAll->setEnabled(true);
    form.mnu_SelectAll->setEnabled(true);
    form.scan_anim->setActive(false);
    if (form.tally().foundCount() != 0) {
        form.status_label->setText(QString());
    } else {
        form.status_label->setText(QStringLiteral("No files found"));
        form.btnSelectAll->setEnabled(false);
        form.mnu_SelectAll->setEnabled(false);
    }
}

void countFoundFile(TfrmMain &form, ResultTally &tally, PendingLabels &pending, qint64 size)
{
    tally.add(size);
    if (pending.deferred)
        pending.tallyChanged = true;
    else
        showTally(form);
}

} // namespace

// The walk of one drive talks to the window through this; it never holds a
// widget of its own. Events are let in at the pump only: that is where every
// nested handler runs, and where a stop asked for there is seen.
class TfrmMain::FormSink : public WalkSink
{
public:
    FormSink(TfrmMain &form, PendingLabels &pending) : m_form(form), m_pending(pending) {}

    bool stopRequested() const override { return m_form.m_run.stopRequested(); }
    void folderEntered(const QString &folder) override
    {
        ++m_form.ScannedFolders;
        m_pending.folder = folder;
        m_pending.folderChanged = true;
    }
    void fileFound(const FoundEntry &entry) override { m_form.AddFoundFile(entry); }
    void folderUnreadable(const QString &, const QByteArray &hostPath, int error) override
    {
        m_form.reportUnreadable(hostPath, error);
    }
    // A folder mask that leads into a trash folder finds nothing there; the
    // reason goes to stderr, where an unattended run's log keeps it.
    void rootRefused(const QString &, const QString &why) override
    {
        std::fputs(("purlox98: " + why.toLocal8Bit() + '\n').constData(), stderr);
    }
    void pump() override
    {
        showPendingLabels(m_form, m_pending);
        QCoreApplication::processEvents();
    }

private:
    TfrmMain &m_form;
    PendingLabels &m_pending;
};

struct TfrmMain::ScanParts
{
    PendingLabels labels;
    // The control that had the focus when the run disabled it (the drive
    // list); it gets it back at the end of the run.
    QPointer<QWidget> focusBeforeRun;
};

namespace {

// A disabled control hands the focus on to the next one in the tab order,
// the folder-mask box, with its text selected: a key pressed during the run
// would replace the mask the next drive is walked with. The focus waits on
// the window itself, which takes no text, until the run ends.
void parkFocusOutOf(TfrmMain &form, QWidget *control, QPointer<QWidget> &parkedFrom)
{
    QWidget *focus = QApplication::focusWidget();
    parkedFrom = nullptr;
    if (!focus || (focus != control && !control->isAncestorOf(focus)))
        return;
    parkedFrom = focus;
    form.setFocus(Qt::OtherFocusReason);
}

// The controls at the start of every run: the scan button and both menus
// become the stop command, the commands that need rows go off, the list
// empties and the drive list is disabled.
void showRunStarted(TfrmMain &form, QPointer<QWidget> &parkedFrom)
{
    form.btnFind->assignGlyph(form.img_stop);
    form.btnFind->setToolTip(StopHint);
    setScanCaptions(form, QStringLiteral("&Stop"));
    form.btnDelete->setEnabled(false);
    form.btnSelectAll->setEnabled(false);
    form.mnu_Delete->setEnabled(false);
    form.mnu_SelectAll->setEnabled(false);
    form.mnu_Prop->setEnabled(false);
    form.FileListView1->clear();
    parkFocusOutOf(form, form.DiskListView1, parkedFrom);
    form.DiskListView1->setEnabled(false);
}

void giveFocusBack(TfrmMain &form, QPointer<QWidget> &parkedFrom)
{
    QWidget *back = parkedFrom;
    parkedFrom = nullptr;
    // Only when nobody has moved it meanwhile.
    if (back && back->isEnabled() && QApplication::focusWidget() == &form)
        back->setFocus(Qt::OtherFocusReason);
}

} // namespace

void TfrmMain::ScanPartsDeleter::operator()(ScanParts *p) const
{
    delete p;
}

void TfrmMain::setupScanParts()
{
    m_scan.reset(new ScanParts);
    scan_anim->setFileName(ScanClip);
    scan_anim->setStartFrame(1);
    scan_anim->setStopFrame(20);
    scan_anim->setRepeat(-1);
}

void TfrmMain::btnFind2Click()
{
    switch (m_run.scanClick()) {
    case ScanState::ScanClick::Stop:
        m_run.requestStop();
        return;
    case ScanState::ScanClick::Ignore:
        // A scan would empty the list under a deletion working through it.
        return;
    case ScanState::ScanClick::Start:
        m_run.beginScan();
        break;
    }
    // However the run ends, the window leaves its scanning state.
    struct EndOfRun
    {
        TfrmMain &form;
        QPointer<QWidget> &parkedFrom;
        ~EndOfRun()
        {
            form.m_run.endScan();
            endScanRun(form);
            giveFocusBack(form, parkedFrom);
        }
    } endOfRun{*this, m_scan->focusBeforeRun};

    showRunStarted(*this, m_scan->focusBeforeRun);
    ScannedFolders = 0;
    ResetTally();

    listForcedDeleteFiles(*this);
    FileListView1->sortPass();

    AttrMask = 0;
    // A clip that cannot be opened costs the animation and nothing else: no
    // box, so an unattended run never waits on it.
    scan_anim->setActive(true);

    const QString mask = normaliseFolderMask(edtDirectory->text());
    if (mask != edtDirectory->text())
        edtDirectory->setText(mask);
    AttrMask = buildAttrMask(IgnoreReadOnlyFiles, IgnoreSystemFiles, IgnoreHiddenFiles);

    const QString letters = DiskListView1->GetSelectedDrives();
    for (const QChar letter : letters) {
        // The mask is read again for every drive: it may be edited meanwhile.
        ScanFolder(driveRoot(letter, edtDirectory->text()),
                   AltFilterActive ? *AltList : NormalList);
        FileListView1->sortPass();
    }
}

void TfrmMain::ScanFolder(const QString &folder, const PatternList &patterns)
{
    WalkOptions options;
    options.attrMask = AttrMask;
    options.ignoreZeroLength = IgnoreZeroLengthFiles;
    options.ignoreList = IgnoreList.paths();
    options.protections = std::make_shared<const Protections>(protectionsNow());
    options.jobs = walkJobs();
    PendingLabels &labels = m_scan->labels;
    FormSink sink(*this, labels);
    labels.deferred = true;
    struct ShowAtEnd
    {
        TfrmMain &form;
        PendingLabels &labels;
        ~ShowAtEnd()
        {
            labels.deferred = false;
            showPendingLabels(form, labels);
        }
    } showAtEnd{*this, labels};
    Walker(patterns, options).walk(folder, sink);
}

void TfrmMain::AddFoundFile(const FoundEntry &entry)
{
    qint64 size = 0;
    if (FileListView1->AddFile(entry, size))
        countFoundFile(*this, Tally, m_scan->labels, size);
}

void TfrmMain::reportUnreadable(const QByteArray &hostPath, int error)
{
    // A folder mask that names no folder on a drive finds nothing there, as
    // a folder gone since it was listed holds nothing to clean.
    if (error == ENOENT || !unattendedRun())
        return;
    const QByteArray line =
        "purlox98: cannot read '" + hostPath + "': " + std::strerror(error) + '\n';
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stderr);
    std::fflush(stderr);
    raiseExitStatus(1);
}

void TfrmMain::ResetTally()
{
    Tally.reset();
    s_lbl_found->setFigure({Tally.foundText()});
    s_lbl_size->setFigure(Tally.sizeSpellings());
}

void TfrmMain::DiskListView1Change()
{
    const QString caption = driveCaptionText(DiskListView1->GetSelectedDrives());
    main_caption->setText(caption);
    if (Main_Tray)
        Main_Tray->setToolTip(caption);
}
