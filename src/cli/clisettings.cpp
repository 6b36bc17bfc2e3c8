#include "cli/clisettings.h"

#include "platform/reginifile.h"

namespace {

const QString kSection = QStringLiteral("Purlox 98");
const QString kNormalDefault =
    QStringLiteral("*.tmp,~*.*,*.~*,*.?~?,*.aps,*.bak,*.bk?,*.bsc,*.dmp,*.ilk,*.pch,*.rws,*.sbr,"
                   "backup*.wbk,*.$$$,*.ncb");
const QString kExtraDefault = QStringLiteral("*.fts,*.gid");

} // namespace

CliSettings CliSettings::load()
{
    TRegIniFile reg(QStringLiteral("\\Software\\Norvale\\"));
    CliSettings s;
    for (int i = 0; i < 5; ++i)
        s.filterNames[i] = reg.ReadString(kSection, QStringLiteral("Filter%1").arg(i + 1),
                                          QStringLiteral("<not set>"));
    s.directoryMask =
        reg.ReadString(kSection, QStringLiteral("DirectoryMask"), QStringLiteral("\\"));
    s.ignoreHidden = reg.ReadBool(kSection, QStringLiteral("IgnoreHiddenFiles"), true);
    s.ignoreReadOnly = reg.ReadBool(kSection, QStringLiteral("IgnoreReadOnlyFiles"), true);
    s.ignoreSystem = reg.ReadBool(kSection, QStringLiteral("IgnoreSystemFiles"), true);
    s.ignoreZeroLength = reg.ReadBool(kSection, QStringLiteral("IgnoreZeroLengthFiles"), true);
    s.useRecycleBin = reg.ReadBool(kSection, QStringLiteral("UseRecycleBin"), true);
    s.normalList = reg.ReadString(kSection, QStringLiteral("FilesToFind"), kNormalDefault);
    s.extraList = reg.ReadString(kSection, QStringLiteral("ExtraFilesToFind"), kExtraDefault);
    for (int i = 0; i < 5; ++i)
        s.userLists[i] =
            reg.ReadString(kSection, QStringLiteral("UserFilesToFind%1").arg(i + 1), QString());
    return s;
}
