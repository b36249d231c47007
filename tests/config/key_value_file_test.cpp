/*
 * Exercises a store of "name=value" lines that is parsed from text or loaded from a file, edited
 * in memory and saved again. It keeps the lines themselves, including those that are no pair, so a
 * file edited by hand survives a load and save with its order intact. Lookup and editing both act
 * on the first line whose name matches, ignoring ASCII case. Input may end its lines with LF or CR
 * LF, but output uses CR LF. The last test makes a save fail midway and demands that the earlier
 * file remain whole.
 */
#include "config/key_value_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>

#include "support/support.h"

namespace tessarin {
namespace {

KeyValueFile parsed(const std::string& text) {
    KeyValueFile kv;
    kv.parse(text);
    return kv;
}

TEST(KeyValueFile, LooksUpFirstMatchIgnoringCase) {
    KeyValueFile kv = parsed(
        "; hand-written note\r\n"
        "devices=COM1;COM2;\r\n"
        "Formula=a=b+c\r\n"
        "DEVICES=second;\r\n"
        "Empty=\r\n"
        "Gr\xC3\xBC\xC3\x9F=\xC3\xA4\r\n"
        "NoEqualsHere\r\n");
    // An empty value here can mean an empty entry, a missing name or a line that is no pair.
    struct Case {
        const char* name;
        const char* value;
    } cases[] = {
        {"DEVICES", "COM1;COM2;"},  // first of two spellings wins
        {"formula", "a=b+c"},       // only the first "=" splits
        {"Empty", ""},
        {"Missing", ""},
        {"NoEqualsHere", ""},                // a line without "=" is no key
        {"Gr\xC3\xBC\xC3\x9F", "\xC3\xA4"},  // UTF-8 passes through
        {"GR\xC3\x9C\xC3\x9F", ""},          // only ASCII letters fold
        {"; hand-written note", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(kv.get(c.name), c.value) << c.name;
    // get returns "" for both Empty and Missing; contains is what separates them.
    EXPECT_TRUE(kv.contains("Empty"));
    EXPECT_FALSE(kv.contains("Missing"));
    EXPECT_FALSE(kv.contains("NoEqualsHere"));
}

TEST(KeyValueFile, ReadsLfOnlyAndCrLfAlike) {
    KeyValueFile crlf = parsed("A=1\r\n\r\nB=2=3\r\nlast");
    KeyValueFile lf = parsed("A=1\n\nB=2=3\nlast");
    // The blank line stays as an item of its own, and the final line counts although no line end
    // follows it.
    std::vector<std::string> expected = {"A=1", "", "B=2=3", "last"};
    EXPECT_EQ(crlf.lines(), expected);
    EXPECT_EQ(lf.lines(), expected);
    EXPECT_TRUE(parsed("").lines().empty());
}

TEST(KeyValueFile, EditsInPlaceAndKeepsForeignLines) {
    KeyValueFile kv = parsed(
        "[not a section]\n"
        "series=A;\n"
        "Keep=me\n"
        "Title=old\n"
        "Series=shadowed;\n");
    kv.set("SERIES", "B;C;");  // first match, respelled, same place
    kv.set("Title", "");       // empty value deletes the line
    kv.set("NewKey", "x=y");   // appended last
    kv.remove("Absent");       // no effect
    // The input had bare LF, yet the text comes out with CR LF. The shadowed Series line stays, so
    // deleting the first one later would bring its value to light.
    EXPECT_EQ(kv.text(),
              "[not a section]\r\n"
              "SERIES=B;C;\r\n"
              "Keep=me\r\n"
              "Series=shadowed;\r\n"
              "NewKey=x=y\r\n");
}

TEST(KeyValueFile, SavesWithCrLfAndLoadsBack) {
    test::TempDir dir;
    const std::string path = (dir.path() / "conf.ini").string();
    KeyValueFile missing;
    EXPECT_FALSE(missing.load(path));
    EXPECT_FALSE(KeyValueFile::fileExists(path));
    EXPECT_FALSE(KeyValueFile::fileExists(dir.str()));  // a folder is no file

    test::writeFile(path, "DEVICES=COM1;\nother line\n");
    KeyValueFile kv;
    ASSERT_TRUE(kv.load(path));
    kv.set("COM1", "A;B;");
    ASSERT_TRUE(kv.save(path));
    EXPECT_EQ(test::readFile(path), "DEVICES=COM1;\r\nother line\r\nCOM1=A;B;\r\n");
    // Nothing left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

    // Saving does not create the folder; a missing one makes it return false.
    EXPECT_FALSE(kv.save((dir.path() / "no-such-folder" / "x.ini").string()));
}

TEST(KeyValueFile, FailedSaveKeepsTheOldFile) {
    test::TempDir dir;
    const std::string path = (dir.path() / "conf.ini").string();
    test::writeFile(path, "DEVICES=COM1;\r\n");
    KeyValueFile kv;
    ASSERT_TRUE(kv.load(path));
    // 64 KiB is far above the 1024-byte limit set below, so the save cannot finish.
    kv.set("Big", std::string(64 * 1024, 'x'));

    // A file size limit makes the write stop half way, as a full disk would.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default SIGXFSZ ends the process. Once it is ignored, the write past the limit fails with
    // an error that save can report.
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered, because an unprivileged process could not raise the hard one
    // again.
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked after the limit and handler are restored, so the test's own
    // output is not subject to them.
    const bool saved = kv.save(path);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved);
    // Writing straight over the file would have truncated it before the failure, losing the old
    // line.
    EXPECT_EQ(test::readFile(path), "DEVICES=COM1;\r\n");
    // One entry means that no partly written file was left behind either.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

}  // namespace
}  // namespace tessarin
