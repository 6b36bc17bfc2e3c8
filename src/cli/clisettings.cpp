#include "cli/clisettings.h"

#include "core/settingsdefaults.h"
#include "platform/reginifile.h"

namespace {

const QString &kSection = SettingsDefaults::Section;

// Fills the settings through a reader that returns the stored value or the
// default it is given; the built-in settings are the defaults themselves.
template <typename ReadString, typename ReadBool>
CliSettings readSettings(ReadString readString, ReadBool readBool)
{
    CliSettings s;
    for (int i = 0; i < 5; ++i)
        s.filterNames[i] =
            readString(QStringLiteral("Filter%1").arg(i + 1), SettingsDefaults::NotSet);
    s.directoryMask = readString(QStringLiteral("DirectoryMask"), SettingsDefaults::DirectoryMask);
    s.ignoreHidden = readBool(QStringLiteral("IgnoreHiddenFiles"), true);
    s.ignoreReadOnly = readBool(QStringLiteral("IgnoreReadOnlyFiles"), true);
    s.ignoreSystem = readBool(QStringLiteral("IgnoreSystemFiles"), true);
    s.ignoreZeroLength = readBool(QStringLiteral("IgnoreZeroLengthFiles"), true);
    s.useRecycleBin = readBool(QStringLiteral("UseRecycleBin"), true);
    s.normalList = readString(QStringLiteral("FilesToFind"), SettingsDefaults::NormalPatterns);
    s.extraList = readString(QStringLiteral("ExtraFilesToFind"), SettingsDefaults::ExtraPatterns);
    for (int i = 0; i < 5; ++i)
        s.userLists[i] = readString(QStringLiteral("UserFilesToFind%1").arg(i + 1), QString());
    return s;
}

} // namespace

CliSettings CliSettings::load()
{
    TRegIniFile reg(SettingsDefaults::KeyPath);
    return readSettings(
        [&](const QString &name, const QString &def) { return reg.ReadString(kSection, name, def); },
        [&](const QString &name, bool def) { return reg.ReadBool(kSection, name, def); });
}

CliSettings CliSettings::builtIn()
{
    return readSettings([](const QString &, const QString &def) { return def; },
                        [](const QString &, bool def) { return def; });
}
