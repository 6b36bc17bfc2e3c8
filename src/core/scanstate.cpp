/*
 * Guards the start and end of scans and deletes, with the scan phase and the delete flag held
 * separately. A scan can't begin during a delete.
 */
#include "core/scanstate.h"

ScanState::ScanClick ScanState::scanClick() const
{
    if (scanning())
        return ScanClick::Stop;
    return m_deleting ? ScanClick::Ignore : ScanClick::Start;
}

bool ScanState::beginScan()
{
    if (scanClick() != ScanClick::Start)
        return false;
    m_phase = Phase::Scanning;
    m_stopRequested = false;
    return true;
}

void ScanState::requestStop()
{
    // Set in any phase; beginScan clears it, so an idle request never stops the next scan.
    m_stopRequested = true;
    if (m_phase == Phase::Scanning)
        m_phase = Phase::Stopping;
}

void ScanState::endScan()
{
    m_phase = Phase::Idle;
}

bool ScanState::beginDelete()
{
    if (m_deleting)
        return false;
    m_deleting = true;
    return true;
}

void ScanState::endDelete()
{
    m_deleting = false;
}
