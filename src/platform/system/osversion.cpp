/*
 * Turns the kernel release from uname into an OsVersionInfo and decides whether a version is
 * sufficient to run on. A failed call travels as the error side of Result, which
 * meetsMinimumVersion answers with false.
 */
#include "platform/system/osversion.h"

#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <sys/utsname.h>

OsVersionInfo osVersionFromRelease(const QString &release)
{
    OsVersionInfo info;
    info.platformId = OsVersionInfo::Linux;
    // "6.1.0-13-amd64": major.minor.patch, then the distribution's suffix.
    static const QRegularExpression numbers(QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?"));
    const QRegularExpressionMatch m = numbers.match(release);
    if (m.hasMatch()) {
        // A group that took no part in the match gives an empty string, which toUInt() turns into
        // 0.
        info.majorVersion = m.captured(1).toUInt();
        info.minorVersion = m.captured(2).toUInt();
        info.buildNumber = m.captured(3).toUInt();
    }
    // The text after the matched numbers is kept: "6.1.0-13-amd64" leaves "-13-amd64". Without a
    // match the whole string is stored and the numbers stay 0.
    info.csdVersion = release.mid(m.hasMatch() ? m.capturedLength(0) : 0);
    return info;
}

Result<OsVersionInfo> osVersionQueryFailed(int error)
{
    return SysError{error, QStringLiteral("The system's version could not be read (uname: %1)")
                               .arg(QString::fromLocal8Bit(std::strerror(error)))};
}

Result<OsVersionInfo> queryOsVersion()
{
    struct utsname names
    {
    };
    if (uname(&names) != 0)
        return osVersionQueryFailed(errno);
    return osVersionFromRelease(QString::fromLocal8Bit(names.release));
}

bool meetsMinimumVersion(const Result<OsVersionInfo> &version)
{
    if (!version)
        return false;
    switch (version->platformId) {
    case OsVersionInfo::Windows:
    case OsVersionInfo::Linux:
        return true;
    case OsVersionInfo::NT:
        return version->majorVersion >= 4;
    // Win32s and unknown identifiers end up here.
    default:
        return false;
    }
}
