#pragma once

#include <QString>
#include <QtGlobal>

// The operating-system version as the program has always looked at it: a
// platform identifier and the kernel's version numbers.
struct OsVersionInfo
{
    enum Platform : quint32
    {
        Win32s = 0,  // a 16-bit host with the 32-bit extension
        Windows = 1, // the 95/98 family
        NT = 2,      // the NT family; a Linux kernel reports itself as this
    };

    quint32 platformId = NT;
    quint32 majorVersion = 0;
    quint32 minorVersion = 0;
    quint32 buildNumber = 0;
    QString csdVersion;
};

// The running system: NT with the kernel's major and minor version from
// uname(2) (release "6.1.0-13-amd64" gives 6.1, build 0).
OsVersionInfo queryOsVersion();

// Reads a kernel release string such as "6.1.0-13-amd64" into the version
// numbers; unparsable parts stay 0.
OsVersionInfo osVersionFromRelease(const QString &release);

// The program runs on the 95/98 family (any version) and on NT 4 or later.
bool meetsMinimumVersion(const OsVersionInfo &version);
