#include "cli/clisettings.h"

#include "core/settingsdefaults.h"
#include "platform/settings/reginifile.h"

#include <variant>

namespace {

using SettingsDefaults::Holds;

// Where a stored value lands in the tool's settings; nothing for the sound
// option, which the tool has no use for and leaves unread.
std::variant<std::monostate, QString *, bool *> fieldOf(CliSettings &s,
                                                        const SettingsDefaults::Value &v)
{
    switch (v.holds) {
    case Holds::FilterName:
        return &s.filterNames[v.filter];
    case Holds::DirectoryMask:
        return &s.directoryMask;
    case Holds::IgnoreHidden:
        return &s.ignoreHidden;
    case Holds::IgnoreReadOnly:
        return &s.ignoreReadOnly;
    case Holds::IgnoreSystem:
        return &s.ignoreSystem;
    case Holds::IgnoreZeroLength:
        return &s.ignoreZeroLength;
    case Holds::UseRecycleBin:
        return &s.useRecycleBin;
    case Holds::PlaySounds:
        return std::monostate();
    case Holds::NormalPatterns:
        return &s.normalList;
    case Holds::ExtraPatterns:
        return &s.extraList;
    case Holds::UserPatterns:
        return &s.userLists[v.filter];
    }
    Q_UNREACHABLE();
}

// Fills the settings in the window's read order, so a damaged hive fails on
// the same value, from a reader that gives each row's text.
template <typename Read> CliSettings readSettings(Read read)
{
    CliSettings s;
    for (const SettingsDefaults::Value &v : SettingsDefaults::Values) {
        const auto field = fieldOf(s, v);
        if (QString *const *text = std::get_if<QString *>(&field))
            **text = read(v);
        else if (bool *const *flag = std::get_if<bool *>(&field))
            **flag = read(v) == u"1";
    }
    return s;
}

} // namespace

CliSettings CliSettings::load()
{
    TRegIniFile reg(SettingsDefaults::KeyPath);
    return readSettings(
        [&](const SettingsDefaults::Value &v) { return SettingsDefaults::read(reg, v); });
}

// The built-in settings are the rows' own defaults, those of a first run.
CliSettings CliSettings::builtIn()
{
    return readSettings([](const SettingsDefaults::Value &v) { return v.defaultString(); });
}
