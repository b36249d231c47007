#include "charts/data_log_files.h"

#include <gtest/gtest.h>

#include "support/support.h"

namespace tessarin {
namespace {

TEST(DiskDataLogFiles, ReadsWholeFilesAndRefusesWhatIsNone) {
    test::TempDir dir;
    const std::string text = std::string(10000, 'x') + "\r\nend";
    test::writeFile(dir.path() / "a.txt", text);
    test::writeFile(dir.path() / "empty.txt", "");
    DiskDataLogFiles disk;
    FileBuffer buffer;
    ASSERT_TRUE(disk.readFile((dir.path() / "a.txt").string(), buffer));
    EXPECT_EQ(buffer.view(), text);

    // The same buffer for the next file, and after a failure it holds nothing.
    EXPECT_TRUE(disk.readFile((dir.path() / "empty.txt").string(), buffer));
    EXPECT_EQ(buffer.size(), 0u);
    ASSERT_TRUE(disk.readFile((dir.path() / "a.txt").string(), buffer));
    EXPECT_FALSE(disk.readFile((dir.path() / "missing.txt").string(), buffer));
    EXPECT_EQ(buffer.size(), 0u);
    EXPECT_FALSE(disk.readFile(dir.str(), buffer));  // a folder

    // A moved buffer keeps the file; the one moved from holds nothing.
    ASSERT_TRUE(disk.readFile((dir.path() / "a.txt").string(), buffer));
    FileBuffer moved = std::move(buffer);
    EXPECT_EQ(moved.view(), text);
    EXPECT_EQ(buffer.size(), 0u);
}

TEST(FileBuffer, OwnBlockIsKeptWhenTheNextFileFits) {
    FileBuffer buffer;
    char* first = buffer.room(100);
    buffer.setSize(100);
    EXPECT_EQ(buffer.room(50), first);
    buffer.setSize(50);
    EXPECT_EQ(buffer.view().data(), first);
    buffer.clear();
    EXPECT_EQ(buffer.size(), 0u);
}

}  // namespace
}  // namespace tessarin
