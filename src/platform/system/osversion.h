#pragma once

#include "core/sysresult.h"

#include <QString>
#include <QtGlobal>

// The operating-system version as the start-up test looks at it: a platform
// identifier and version numbers.
struct OsVersionInfo
{
    enum Platform : quint32
    {
        Win32s = 0,  // a 16-bit host with the 32-bit extension
        Windows = 1, // the 95/98 family
        NT = 2,      // the NT family
        // The host this program is built for. Its kernel's numbers are no
        // NT version (a 3.x kernel is no NT 3.51), so they are kept for
        // information only.
        Linux = 0x100,
    };

    quint32 platformId = Win32s;
    quint32 majorVersion = 0;
    quint32 minorVersion = 0;
    quint32 buildNumber = 0;
    QString csdVersion;
};

// The running system: Linux with the kernel's version numbers from uname(2)
// (release "6.1.0-13-amd64" gives 6.1, build 0), or the call's failure.
Result<OsVersionInfo> queryOsVersion();

// A Linux kernel release string such as "6.1.0-13-amd64" read into the
// version numbers; unparsable parts stay 0.
OsVersionInfo osVersionFromRelease(const QString &release);

// The answer when the system could not be asked (errno of the failed call).
Result<OsVersionInfo> osVersionQueryFailed(int error);

// The program runs on the 95/98 family (any version), on NT 4 or later and
// on any Linux; a version that could not be read fails.
bool meetsMinimumVersion(const Result<OsVersionInfo> &version);
