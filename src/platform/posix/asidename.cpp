#include "platform/posix/asidename.h"

#include <QRandomGenerator>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

constexpr char Prefix[] = ".purlox-del-";
constexpr std::size_t PrefixLength = sizeof Prefix - 1;
constexpr std::size_t HexDigits = 16;
// The prefix, the digits and the dot before the file's own name.
constexpr std::size_t Overhead = PrefixLength + HexDigits + 1;
constexpr std::size_t NameMax = 255;

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

} // namespace

bool makeAsideName(const char *leaf, std::size_t length, std::string &out)
{
    if (length == 0 || length + Overhead > NameMax)
        return false;
    // The base is drawn once per program run; a counter makes each name of
    // the run new, without asking the kernel for randomness per file.
    static const quint64 base = QRandomGenerator::system()->generate64();
    static std::atomic<quint64> counter{0};
    char digits[HexDigits + 2];
    std::snprintf(digits, sizeof digits, "%016llx.",
                  static_cast<unsigned long long>(base + counter.fetch_add(1)));
    out.assign(Prefix, PrefixLength);
    out.append(digits, HexDigits + 1);
    out.append(leaf, length);
    return true;
}

const char *ownNameOfAside(const char *name, std::size_t length)
{
    if (length <= Overhead || std::memcmp(name, Prefix, PrefixLength) != 0 ||
        name[Overhead - 1] != '.')
        return nullptr;
    for (std::size_t i = PrefixLength; i < PrefixLength + HexDigits; ++i)
        if (!isHexDigit(name[i]))
            return nullptr;
    const char *own = name + Overhead;
    // "." and ".." are no file's own names.
    if (std::strcmp(own, ".") == 0 || std::strcmp(own, "..") == 0)
        return nullptr;
    return own;
}
