/*
 * Covers lists stored as one value, with a ";" after each item, first as plain text and then
 * through a settings file. Splitting keeps empty items, while joining drops or keeps them
 * according to its flag. Reading returns 0 on success, 1 when the file is missing and 2 when the
 * key is absent or empty, and it changes the caller's list only on success. Writing to an existing
 * file replaces the key's line and leaves the others alone; otherwise it creates the file.
 */
#include "config/list_value.h"

#include <gtest/gtest.h>

#include "support/support.h"

namespace tessarin {
namespace {

using Items = std::vector<std::string>;

TEST(ListValue, SplitsSemicolonTerminatedItems) {
    const std::string long49(49, 'n');
    struct Case {
        std::string text;
        Items items;
    } cases[] = {
        {"A;B;C", {"A", "B"}},  // text after the last ";" is dropped
        {"A;B;C;", {"A", "B", "C"}},
        {"X;;Y;", {"X", "", "Y"}},
        {";", {""}},
        {"no separator", {}},
        {"", {}},
        {"Short;" + long49 + ";Next;", {"Short", long49, "Next"}},
    };
    // The separator ends an item instead of standing between two, so ";" alone gives one empty
    // item and text without a separator gives none.
    for (const auto& c : cases) EXPECT_EQ(splitListValue(c.text), c.items) << c.text;
    EXPECT_EQ(joinListValue({"X", "", "Y"}, false), "X;Y;");
    EXPECT_EQ(joinListValue({"X", "", "Y"}, true), "X;;Y;");
    EXPECT_EQ(joinListValue({"", ""}, false), "");
}

TEST(ListValue, ReadReportsMissingFileAndEmptyKeyWithoutTouchingItems) {
    test::TempDir dir;
    const std::string file = (dir.path() / "conf.ini").string();
    Items items = {"untouched"};
    EXPECT_EQ(ReadListValue(file, "DEVICES", items), 1);
    EXPECT_EQ(items, Items{"untouched"});

    test::writeFile(file, "COM1=\r\nOther=1;\r\n");
    EXPECT_EQ(ReadListValue(file, "COM1", items), 2);
    // An absent key gives the same 2 as COM1, which is present but has no value.
    EXPECT_EQ(ReadListValue(file, "DEVICES", items), 2);
    EXPECT_EQ(items, Items{"untouched"});
}

TEST(ListValue, ReadsEveryItemWhateverItsLength) {
    test::TempDir dir;
    const std::string file = (dir.path() / "conf.ini").string();
    const std::string longName(60, 'L');
    test::writeFile(file, "devices=COM1;\r\nCOM1=Short;" + longName + ";Next;Tail\r\n");
    // Success replaces the old contents, so "stale" must be gone and not be followed by the new
    // items.
    Items items = {"stale"};
    ASSERT_EQ(ReadListValue(file, "COM1", items), 0);
    EXPECT_EQ(items, (Items{"Short", longName, "Next"}));
    ASSERT_EQ(ReadListValue(file, "DEVICES", items), 0);
    EXPECT_EQ(items, Items{"COM1"});
}

TEST(ListValue, WriteLeavesEmptyItemsOutOfAnExistingFileOnly) {
    test::TempDir dir;
    const std::string existing = (dir.path() / "conf.ini").string();
    test::writeFile(existing, "DEVICES=COM1;\r\nSetCOM1=0;9600;8;0;0;0;\r\n");
    ASSERT_TRUE(WriteListValue(existing, "devices", {"X", "", "Y"}));
    EXPECT_EQ(test::readFile(existing), "devices=X;Y;\r\nSetCOM1=0;9600;8;0;0;0;\r\n");
    // With the empty items left out nothing remains to store, so the whole line goes and no
    // "DEVICES=" stays behind.
    ASSERT_TRUE(WriteListValue(existing, "DEVICES", {"", ""}));
    EXPECT_EQ(test::readFile(existing), "SetCOM1=0;9600;8;0;0;0;\r\n");

    const std::string fresh = (dir.path() / "fresh.ini").string();
    ASSERT_TRUE(WriteListValue(fresh, "COM1", {"X", "", "Y"}));
    EXPECT_EQ(test::readFile(fresh), "COM1=X;;Y;\r\n");
    const std::string empty = (dir.path() / "empty.chn").string();
    // In a new file even an empty list leaves its key, as "Series=" with no value.
    ASSERT_TRUE(WriteListValue(empty, "Series", {}));
    EXPECT_EQ(test::readFile(empty), "Series=\r\n");

    EXPECT_FALSE(WriteListValue((dir.path() / "missing" / "conf.ini").string(), "K", {"A"}));
}

}  // namespace
}  // namespace tessarin
