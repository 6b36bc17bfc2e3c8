/*
 * Checks how FileTypes names a file by its extension, with a fallback built from the upper-cased
 * extension, and how it gives each extension one index whatever its letter case.
 */
#include "platform/filetypes/filetypes.h"

#include <gtest/gtest.h>

namespace {

TEST(FileTypes, NamesByExtension)
{
    EXPECT_EQ(FileTypes::typeName(u"readme"), u"File"_qs);
    EXPECT_EQ(FileTypes::typeName(u"x.zqxj"), u"ZQXJ File"_qs);
    // The dot in the folder "a.b" must not be taken for the start of an extension.
    EXPECT_EQ(FileTypes::typeName(u"c:\\a.b\\noext"), u"File"_qs);
    // A known extension gives the type's description, in any letter case.
    const QString text = FileTypes::typeName(u"notes.txt");
    EXPECT_FALSE(text.isEmpty());
    EXPECT_NE(text, u"TXT File"_qs);
    EXPECT_EQ(FileTypes::typeName(u"NOTES.TXT"), text);
}

TEST(FileTypes, InternedPerExtension)
{
    const int a = FileTypes::typeIndex(u"a.zzyy");
    EXPECT_EQ(FileTypes::typeIndex(u"b.ZZYY"), a);
    EXPECT_EQ(FileTypes::typeNameAt(a), u"ZZYY File"_qs);
    EXPECT_NE(FileTypes::typeIndex(u"a.yyzz"), a);
    EXPECT_TRUE(FileTypes::typeNameAt(-1).isEmpty());
    // typeCount() is one past the last valid index, so it gives empty text just as -1 does.
    EXPECT_TRUE(FileTypes::typeNameAt(FileTypes::typeCount()).isEmpty());
}

} // namespace
