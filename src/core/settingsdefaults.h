#pragma once

#include <QString>

// Where the settings live and what they hold on a first run; the window and
// purlox98-cli read the same values.
namespace SettingsDefaults {

inline const QString KeyPath = QStringLiteral("\\Software\\Norvale\\");
inline const QString Section = QStringLiteral("Purlox 98");
inline const QString NotSet = QStringLiteral("<not set>");
inline const QString DirectoryMask = QStringLiteral("\\");

// The built-in patterns of "Normal search" and "Extra files".
inline const QString NormalPatterns = QStringLiteral(
    "*.tmp,~*.*,*.~*,*.?~?,*.aps,*.bak,*.bk?,*.bsc,*.dmp,*.ilk,*.pch,*.rws,*.sbr,backup*.wbk,"
    "*.$$$,*.ncb");
inline const QString ExtraPatterns = QStringLiteral("*.fts,*.gid");

} // namespace SettingsDefaults
