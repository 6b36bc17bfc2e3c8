/*
 * Drives a ScanState through short event strings and checks where each one ends. A scan and a
 * delete are tracked side by side: a delete may begin inside a scan, but a scan may not begin
 * inside a delete. The stop flag is separate from the phase, and outlives the scan it stopped
 * until the next one begins.
 */
#include "core/scanstate.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Phase = ScanState::Phase;
using Click = ScanState::ScanClick;

// One letter per event: s beginScan, x requestStop, e endScan, d beginDelete,
// f endDelete. Each event's return value (true for those that return none)
// is written as 1 or 0.
std::string play(ScanState &state, const std::string &events)
{
    // Gets one digit per event, so a refused begin shows at its position: "ds" gives "10".
    std::string took;
    for (char c : events) {
        bool ok = true;
        switch (c) {
        case 's':
            ok = state.beginScan();
            break;
        case 'x':
            state.requestStop();
            break;
        case 'e':
            state.endScan();
            break;
        case 'd':
            ok = state.beginDelete();
            break;
        case 'f':
            state.endDelete();
            break;
        default:
            ADD_FAILURE() << "no event " << c;
        }
        took += ok ? '1' : '0';
    }
    return took;
}

struct Case
{
    const char *what;
    const char *events;
    const char *took;
    Phase phase;
    bool stop;
    bool deleting;
    Click click;
};

// What a click does follows from two questions in order. A phase other than Idle gives Stop, even
// with a delete running inside the scan; otherwise a running delete gives Ignore, and only with
// neither is it Start.
TEST(ScanState, EventsLeadToPhaseFlagsAndWhatAClickDoes)
{
    const Case cases[] = {
        {"a new window", "", "", Phase::Idle, false, false, Click::Start},
        {"a run", "s", "1", Phase::Scanning, false, false, Click::Stop},
        {"a run that is asked to stop", "sx", "11", Phase::Stopping, true, false, Click::Stop},
        {"a stopped run has ended: the flag stays", "sxe", "111", Phase::Idle, true, false,
         Click::Start},
        {"the next run takes the flag down", "sxes", "1111", Phase::Scanning, false, false,
         Click::Stop},
        {"a run that ends by itself", "se", "11", Phase::Idle, false, false, Click::Start},
        {"a second start inside a run is refused", "ss", "10", Phase::Scanning, false, false,
         Click::Stop},
        {"an exit route while idle raises the flag", "x", "1", Phase::Idle, true, false,
         Click::Start},
        {"a delete", "d", "1", Phase::Idle, false, true, Click::Ignore},
        {"no run starts inside a delete", "ds", "10", Phase::Idle, false, true, Click::Ignore},
        {"no delete inside a delete", "dd", "10", Phase::Idle, false, true, Click::Ignore},
        {"a delete inside a run", "sd", "11", Phase::Scanning, false, true, Click::Stop},
        {"a stop from inside that delete", "sdx", "111", Phase::Stopping, true, true, Click::Stop},
        {"the delete ends, then the run", "sdxfe", "11111", Phase::Idle, true, false, Click::Start},
        {"a run after a delete", "dfs", "111", Phase::Scanning, false, false, Click::Stop},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh state for each row, since a stop flag left by one would show in the next.
        ScanState state;
        EXPECT_EQ(play(state, c.events), c.took);
        EXPECT_EQ(state.phase(), c.phase);
        EXPECT_EQ(state.scanning(), c.phase != Phase::Idle);
        // The options stay locked while a scan is stopping, until endScan. A delete alone does not
        // lock them.
        EXPECT_EQ(state.scanOptionsLocked(), c.phase != Phase::Idle);
        // Has its own column because the phase does not tell it: "se" and "sxe" both end in Idle,
        // but only the second leaves the flag up.
        EXPECT_EQ(state.stopRequested(), c.stop);
        EXPECT_EQ(state.deleting(), c.deleting);
        EXPECT_EQ(state.scanClick(), c.click);
    }
}

} // namespace
