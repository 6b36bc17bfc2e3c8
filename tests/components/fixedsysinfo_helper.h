#pragma once

#include "platform/system/sysinfosource.h"

#include <utility>

// A system-information source that reports the figures it was given, for
// the system info component and the About box that shows them.
class FixedSource : public SystemInfoSource
{
public:
    explicit FixedSource(SystemFigures f) : m_f(std::move(f)) {}
    SystemFigures figures() const override { return m_f; }

private:
    SystemFigures m_f;
};
