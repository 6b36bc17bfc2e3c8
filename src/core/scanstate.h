#pragma once

// Where the main window stands with its scan and its delete. Both run inside
// a handler and let events in while they work (the walk processes events at
// its pump, the delete shows progress), so any other handler may run nested
// inside them. Each handler asks this one object what it may do instead of
// reading loose flags:
//
//   idle --beginScan--> scanning --requestStop--> stopping --endScan--> idle
//                          \______________endScan___________________/
//
// requestStop also raises the stop flag while idle: the exit routes raise it
// before they close the window, whatever runs. The flag stays up until the
// next run starts. A delete may run nested inside a scan (the result rows can
// be deleted while the walk goes on), never inside another delete, and no
// scan starts inside a delete (it would empty the rows the delete works
// through).
class ScanState
{
public:
    enum class Phase
    {
        Idle,
        Scanning,
        Stopping
    };

    // What a click on the scan button (or either menu's Scan/Stop) does now.
    enum class ScanClick
    {
        Start,
        Stop,
        Ignore
    };

    Phase phase() const { return m_phase; }
    // A scan run is on the stack, stopping or not.
    bool scanning() const { return m_phase != Phase::Idle; }
    // The walk returns at its next check.
    bool stopRequested() const { return m_stopRequested; }
    bool deleting() const { return m_deleting; }
    // The filter radios and the ignore boxes change nothing while a run
    // walks with the options it started with.
    bool scanOptionsLocked() const { return scanning(); }

    ScanClick scanClick() const;
    // idle to scanning, the stop flag down; false (nothing changes) when a
    // run or a delete is on the stack.
    bool beginScan();
    void requestStop();
    // Back to idle at the end of a run, stopped or not; the stop flag stays.
    void endScan();
    // False (nothing changes) while a delete is on the stack already.
    bool beginDelete();
    void endDelete();

private:
    Phase m_phase = Phase::Idle;
    bool m_stopRequested = false;
    bool m_deleting = false;
};
