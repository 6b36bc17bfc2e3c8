#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>

// Where the settings live, the values they hold and what each holds on a
// first run. The window and purlox98-cli read the same values, both from the
// table below; the window writes them back from it. Adding a value is one row
// (and, for each program that uses it, the member it lands in: the compiler
// names every switch over Holds that lacks it).
namespace SettingsDefaults {

inline const QString KeyPath = QStringLiteral("\\Software\\Norvale\\");
inline const QString Section = QStringLiteral("Purlox 98");

inline constexpr QStringView NotSetText = u"<not set>";
inline constexpr QStringView DirectoryMaskText = u"\\";
// The built-in patterns of "Normal search" and "Extra files".
inline constexpr QStringView NormalPatternsText =
    u"*.tmp,~*.*,*.~*,*.?~?,*.aps,*.bak,*.bk?,*.bsc,*.dmp,*.ilk,*.pch,*.rws,*.sbr,backup*.wbk,"
    u"*.$$$,*.ncb";
inline constexpr QStringView ExtraPatternsText = u"*.fts,*.gid";

inline const QString NotSet = NotSetText.toString();
inline const QString DirectoryMask = DirectoryMaskText.toString();
inline const QString NormalPatterns = NormalPatternsText.toString();
inline const QString ExtraPatterns = ExtraPatternsText.toString();

// How a value is stored. Every value is a plain string: a flag "1" or "0",
// a pattern list its comma text.
enum class Kind
{
    Text,
    Flag,
    PatternList,
};

// What a value holds, and so where it lands in the program that reads it.
enum class Holds
{
    FilterName, // the name of user filter `filter`
    DirectoryMask,
    IgnoreHidden,
    IgnoreReadOnly,
    IgnoreSystem,
    IgnoreZeroLength,
    UseRecycleBin,
    PlaySounds,
    NormalPatterns,
    ExtraPatterns,
    UserPatterns, // the patterns of user filter `filter`
};

struct Value
{
    QStringView name;
    Kind kind;
    // What a missing value reads as, in its stored form. Null for the
    // empty lists: they read as a null text, as they always have.
    QStringView defaultText;
    Holds holds;
    int filter; // 0 to 4 for the values of a user filter, else 0
    // Its place in the close sequence's write order, which is not the read
    // order: the lists go first, each user filter's name with its patterns.
    int writeRank;

    QString defaultString() const { return defaultText.toString(); }
    bool defaultFlag() const { return defaultText == u"1"; }
};

// Every stored value, in the order the window's creation step reads them. A
// start-up that fails half-way has read the rows before the failing one; the
// close sequence then writes back those rows only.
inline constexpr Value Values[] = {
    {u"Filter1", Kind::Text, NotSetText, Holds::FilterName, 0, 2},
    {u"Filter2", Kind::Text, NotSetText, Holds::FilterName, 1, 4},
    {u"Filter3", Kind::Text, NotSetText, Holds::FilterName, 2, 6},
    {u"Filter4", Kind::Text, NotSetText, Holds::FilterName, 3, 8},
    {u"Filter5", Kind::Text, NotSetText, Holds::FilterName, 4, 10},
    {u"DirectoryMask", Kind::Text, DirectoryMaskText, Holds::DirectoryMask, 0, 12},
    {u"IgnoreHiddenFiles", Kind::Flag, u"1", Holds::IgnoreHidden, 0, 13},
    {u"IgnoreReadOnlyFiles", Kind::Flag, u"1", Holds::IgnoreReadOnly, 0, 14},
    {u"IgnoreSystemFiles", Kind::Flag, u"1", Holds::IgnoreSystem, 0, 15},
    {u"IgnoreZeroLengthFiles", Kind::Flag, u"1", Holds::IgnoreZeroLength, 0, 16},
    {u"UseRecycleBin", Kind::Flag, u"1", Holds::UseRecycleBin, 0, 17},
    {u"PlaySounds", Kind::Flag, u"1", Holds::PlaySounds, 0, 18},
    {u"FilesToFind", Kind::PatternList, NormalPatternsText, Holds::NormalPatterns, 0, 0},
    {u"ExtraFilesToFind", Kind::PatternList, ExtraPatternsText, Holds::ExtraPatterns, 0, 1},
    {u"UserFilesToFind1", Kind::PatternList, {}, Holds::UserPatterns, 0, 3},
    {u"UserFilesToFind2", Kind::PatternList, {}, Holds::UserPatterns, 1, 5},
    {u"UserFilesToFind3", Kind::PatternList, {}, Holds::UserPatterns, 2, 7},
    {u"UserFilesToFind4", Kind::PatternList, {}, Holds::UserPatterns, 3, 9},
    {u"UserFilesToFind5", Kind::PatternList, {}, Holds::UserPatterns, 4, 11},
};
inline constexpr std::size_t ValueCount = std::size(Values);

namespace detail {

constexpr bool sameText(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// Each rank once, names unique, a flag's default "0" or "1", a user
// filter's values numbered 0 to 4: a row that breaks one does not build.
constexpr bool wellFormed()
{
    bool rankTaken[ValueCount] = {};
    for (std::size_t i = 0; i < ValueCount; ++i) {
        const Value &v = Values[i];
        if (v.writeRank < 0 || std::size_t(v.writeRank) >= ValueCount || rankTaken[v.writeRank])
            return false;
        rankTaken[v.writeRank] = true;
        if (v.kind == Kind::Flag && !sameText(v.defaultText, u"0") &&
            !sameText(v.defaultText, u"1"))
            return false;
        if (v.filter < 0 || v.filter > 4)
            return false;
        for (std::size_t j = 0; j < i; ++j)
            if (sameText(Values[j].name, v.name))
                return false;
    }
    return true;
}
static_assert(wellFormed(), "every row needs its own name and write rank");

} // namespace detail

// The close sequence's write order, as places in Values.
inline constexpr std::array<std::size_t, ValueCount> WriteOrder = [] {
    std::array<std::size_t, ValueCount> order{};
    for (std::size_t i = 0; i < ValueCount; ++i)
        order[std::size_t(Values[i].writeRank)] = i;
    return order;
}();

// A flag in its stored form.
inline QString flagText(bool flag)
{
    return flag ? QStringLiteral("1") : QStringLiteral("0");
}

// Reads v through the settings object `store` in its stored form: a flag
// through ReadBool (so text that is no number reads as the default, and
// comes back as "1" or "0"), anything else through ReadString. Raises what
// the store raises.
template <typename Store> QString read(Store &store, const Value &v)
{
    const QString name = v.name.toString();
    if (v.kind == Kind::Flag)
        return flagText(store.ReadBool(Section, name, v.defaultFlag()));
    return store.ReadString(Section, name, v.defaultString());
}

// Writes v's stored form `text` through `store`: a flag through WriteBool.
template <typename Store> void write(Store &store, const Value &v, const QString &text)
{
    const QString name = v.name.toString();
    if (v.kind == Kind::Flag)
        store.WriteBool(Section, name, text == u"1");
    else
        store.WriteString(Section, name, text);
}

} // namespace SettingsDefaults
