#pragma once

#include "platform/trayshell.h"

#include <QStringList>

#include <vector>

// A notification area that records what it is told, for tests. Each call is
// kept as "add", "modify" or "remove" with the record it came with; click()
// plays mouse activity back to the owner.
class FakeTrayShell : public TrayShell
{
public:
    struct Call
    {
        QString op;
        TrayIconRecord record;
    };

    void add(const TrayIconRecord &r) override { calls.push_back({QStringLiteral("add"), r}); }
    void modify(const TrayIconRecord &r) override { calls.push_back({QStringLiteral("modify"), r}); }
    void remove(const TrayIconRecord &r) override { calls.push_back({QStringLiteral("remove"), r}); }
    bool isAvailable() const override { return available; }

    void click(TrayMouseEvent e) { deliver(e); }
    QStringList ops() const
    {
        QStringList list;
        for (const Call &c : calls)
            list << c.op;
        return list;
    }

    std::vector<Call> calls;
    bool available = true;
};
