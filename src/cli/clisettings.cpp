#include "cli/clisettings.h"

#include "core/settingsdefaults.h"
#include "platform/reginifile.h"

namespace {

const QString &kSection = SettingsDefaults::Section;

} // namespace

CliSettings CliSettings::load()
{
    TRegIniFile reg(SettingsDefaults::KeyPath);
    CliSettings s;
    for (int i = 0; i < 5; ++i)
        s.filterNames[i] = reg.ReadString(kSection, QStringLiteral("Filter%1").arg(i + 1),
                                          SettingsDefaults::NotSet);
    s.directoryMask =
        reg.ReadString(kSection, QStringLiteral("DirectoryMask"), SettingsDefaults::DirectoryMask);
    s.ignoreHidden = reg.ReadBool(kSection, QStringLiteral("IgnoreHiddenFiles"), true);
    s.ignoreReadOnly = reg.ReadBool(kSection, QStringLiteral("IgnoreReadOnlyFiles"), true);
    s.ignoreSystem = reg.ReadBool(kSection, QStringLiteral("IgnoreSystemFiles"), true);
    s.ignoreZeroLength = reg.ReadBool(kSection, QStringLiteral("IgnoreZeroLengthFiles"), true);
    s.useRecycleBin = reg.ReadBool(kSection, QStringLiteral("UseRecycleBin"), true);
    s.normalList =
        reg.ReadString(kSection, QStringLiteral("FilesToFind"), SettingsDefaults::NormalPatterns);
    s.extraList = reg.ReadString(kSection, QStringLiteral("ExtraFilesToFind"),
                                 SettingsDefaults::ExtraPatterns);
    for (int i = 0; i < 5; ++i)
        s.userLists[i] =
            reg.ReadString(kSection, QStringLiteral("UserFilesToFind%1").arg(i + 1), QString());
    return s;
}
