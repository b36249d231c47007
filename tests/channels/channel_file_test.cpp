/*
 * Checks how the wizard's fields are stored in a channel's .chn text file and how they are read
 * back. The tests mostly start from the fixture's complete `boiler` fields, save them into a
 * temporary folder and compare the exact text, or write the text themselves and compare the fields
 * it gives. Saving merges into a file that already exists, and reading fills a WizardFields the
 * caller owns, so many tests plant stale lines or values first to see which are replaced and which
 * survive. Reading also creates the log folder the file names, which is why folders are checked
 * along with fields.
 */
#include "channels/channel_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "config/list_value.h"
#include "support/support.h"

namespace tessarin {
namespace {

namespace fs = std::filesystem;

class ChannelFileTest : public ::testing::Test {
protected:
    // The closing slash matters to file(), which appends the name directly. Fields not set here,
    // such as three of the four colours, the scale and the word order, keep their WizardFields
    // defaults, and boilerLines() relies on those too.
    ChannelFileTest() : folder((dir.path() / "Channels").string() + "/") {
        fs::create_directory(folder);
        boiler.channelName = "Boiler";
        boiler.groupName = "Plant";
        // The comma is part of the text: the interval is stored as typed, not as a converted
        // number.
        boiler.readInterval = "0,5";
        boiler.responseTime = "100";
        boiler.timeOut = "1000";
        boiler.commType = 0;
        boiler.comPort = "COM3";
        boiler.slaveId = "1";
        boiler.function = 1;
        boiler.offset = "40";
        boiler.ioType = 4;
        boiler.directory = (dir.path() / "Log").string();
        // This colour is stored as "$" and eight hex digits, $00123456, while the three default
        // ones are stored by name, so a saved file covers both notations.
        boiler.gridColour = 0x00123456;
        boiler.valueFormat = 2;
        boiler.newFileInterval = "30";
        boiler.newFolderInterval = "12";
        boiler.title = "Boiler temperature";
    }

    std::string file(const std::string& name = "Boiler") const { return folder + name + ".chn"; }

    // The twenty lines of `boiler`, in table order.
    std::string boilerLines() const {
        // Must stay in step with the constructor: a field changed there changes a line here. The
        // directory is spliced in because the temporary path differs from run to run.
        return "ChannelName=Boiler\r\nGroupName=Plant\r\nReadInterval=0,5\r\n"
               "ResponseTime=100\r\nTimeOut=1000\r\nCommType=0\r\nComPort=COM3\r\n"
               "SlaveId=1\r\nFunction=1\r\nOffset=40\r\nIOType=4\r\nDirectory=" +
               boiler.directory +
               "\r\nPointColor=clRed\r\nBackgroundColor=clBlack\r\nGridColor=$00123456\r\n"
               "AxisColor=clYellow\r\nFormatFloat=2\r\nNewFileInterval=30\r\n"
               "NewFolderInterval=12\r\nTitleName=Boiler temperature\r\n";
    }

    // Has to stay the first member: members are built in declaration order, and both the
    // initialiser of `folder` and the constructor body use dir.path().
    test::TempDir dir;
    std::string folder;
    WizardFields boiler;
};

TEST_F(ChannelFileTest, NewFileHoldsTheTwentyKeysInTableOrderAndReadsBack) {
    ASSERT_TRUE(SaveChannelFile(folder, boiler, "COM3"));
    EXPECT_EQ(test::readFile(file()), boilerLines());

    fs::create_directory(boiler.directory);
    WizardFields read;
    // A successful read must clear the message of an earlier failure.
    std::string error = "stale";
    ASSERT_EQ(ReadChannelFile(file(), read, error), ChannelFileRead::ok);
    EXPECT_EQ(read, boiler);
    EXPECT_EQ(error, "");
}

TEST_F(ChannelFileTest, ScaleKeysFollowTheTwentyAsTypedAndGoWhenCleared) {
    boiler.scaleFactor = "0,5";
    boiler.scaleOffset = "-3";
    ASSERT_TRUE(SaveChannelFile(folder, boiler, "COM3"));
    EXPECT_EQ(test::readFile(file()), boilerLines() + "ScaleFactor=0,5\r\nScaleOffset=-3\r\n");
    fs::create_directory(boiler.directory);
    WizardFields read;
    std::string error;
    ASSERT_EQ(ReadChannelFile(file(), read, error), ChannelFileRead::ok);
    EXPECT_EQ(read, boiler);

    // Cleared fields are the factor 1 and the offset 0: no lines, and nothing stays behind in
    // the fields of the channel read next.
    boiler.scaleFactor = "";
    boiler.scaleOffset = "";
    ASSERT_TRUE(SaveChannelFile(folder, boiler, "COM3"));
    EXPECT_EQ(test::readFile(file()), boilerLines());
    // `read` still holds "0,5" and "-3" from the first read, so the empty results show that an
    // absent line resets its field.
    ASSERT_EQ(ReadChannelFile(file(), read, error), ChannelFileRead::ok);
    EXPECT_EQ(read.scaleFactor, "");
    EXPECT_EQ(read.scaleOffset, "");
}

TEST_F(ChannelFileTest, EmptyValuesLoseTheirLineAndReadBackEmpty) {
    boiler.title = "";
    boiler.function = -1;  // none selected is stored, as "-1"
    boiler.offset = "";
    ASSERT_TRUE(SaveChannelFile(folder, boiler, "COM3"));
    const std::string text = test::readFile(file());
    EXPECT_EQ(text.find("TitleName"), std::string::npos);
    EXPECT_EQ(text.find("Offset"), std::string::npos);
    EXPECT_NE(text.find("\r\nFunction=-1\r\n"), std::string::npos);

    // The stale values would survive if absent lines were skipped. Function differs: its "-1" has
    // a line of its own and comes back as -1, whereas an absent Function reads as 0.
    WizardFields read;
    read.title = "stale title";
    read.offset = "7";
    std::string error;
    ASSERT_EQ(ReadChannelFile(file(), read, error), ChannelFileRead::ok);
    EXPECT_EQ(read.title, "");
    EXPECT_EQ(read.offset, "");
    EXPECT_EQ(read.function, -1);
}

TEST_F(ChannelFileTest, SaveKeepsSeriesZoomAndForeignLinesInPlace) {
    // The lower-case key must be recognised and rewritten where it stands, not added a second
    // time. The old title has to go because the new one is empty, and the lines the wizard does
    // not own must keep their places.
    test::writeFile(file(),
                    "channelname=Boiler\r\nSeries=Pump;Valve;\r\nLeftMin=0\r\nLeftMax=120,5\r\n"
                    "TitleName=Old title\r\nnote without equals\r\nBottomMin=0\r\nBottomMax=0\r\n");
    boiler.title = "";
    ASSERT_TRUE(SaveChannelFile(folder, boiler, "COM3"));
    // What gets appended is the table without its first line, which the file already had, and
    // without its last, the emptied title: eighteen lines, from GroupName to NewFolderInterval.
    std::string lines = boilerLines();
    const std::string firstLine = "ChannelName=Boiler\r\n";
    lines.erase(0, firstLine.size());
    lines.erase(lines.find("TitleName="));
    EXPECT_EQ(test::readFile(file()),
              "ChannelName=Boiler\r\nSeries=Pump;Valve;\r\nLeftMin=0\r\nLeftMax=120,5\r\n"
              "note without equals\r\nBottomMin=0\r\nBottomMax=0\r\n" +
                  lines);
}

TEST_F(ChannelFileTest, NodeChannelStoresTheNodeTextAndReadsItIntoTheNodeField) {
    boiler.commType = 1;
    boiler.node = "192.168.1.10:502";
    // The padded device key is passed in, yet the ComPort line must hold the node text as the user
    // typed it.
    ASSERT_TRUE(SaveChannelFile(folder, boiler, "192.168.001.010:00502"));
    EXPECT_NE(test::readFile(file()).find("\r\nCommType=1\r\nComPort=192.168.1.10:502\r\n"),
              std::string::npos);

    WizardFields read;
    // With CommType 1 the ComPort line belongs to the node field, so the serial port already
    // chosen in the wizard must stay as it was.
    read.comPort = "COM9";
    std::string error;
    ASSERT_EQ(ReadChannelFile(file(), read, error), ChannelFileRead::ok);
    EXPECT_EQ(read.commType, 1);
    EXPECT_EQ(read.node, "192.168.1.10:502");
    EXPECT_EQ(read.comPort, "COM9");
}

TEST_F(ChannelFileTest, WritesOnlyWhenOneOfTheTwoFieldSetsIsComplete) {
    WizardFields modbusOnly;
    modbusOnly.timeOut = "500";
    modbusOnly.slaveId = "2";
    modbusOnly.function = 0;
    modbusOnly.offset = "0";
    // One complete set is enough for a write, so the two refused variants of `boiler` each lose
    // something from both: the device key and the time-out in one, the function and the read
    // interval in the other.
    struct Case {
        const char* what;
        WizardFields fields;
        std::string deviceKey;
        bool written;
    } cases[] = {
        {"all fields", boiler, "COM3", true},
        {"modbus set only", modbusOnly, "", true},
        {"no device key, channel set incomplete",
         [&] {
             WizardFields f = boiler;
             f.timeOut = "";
             return f;
         }(),
         "", false},
        {"no function, modbus set incomplete",
         [&] {
             WizardFields f = boiler;
             f.function = -1;
             f.readInterval = "";
             return f;
         }(),
         "COM3", false},
        {"nothing", WizardFields{}, "", false},
    };
    for (const auto& c : cases) {
        // An empty channel name gives the path ".chn". Cases share paths, so the file of an
        // earlier case is removed first; otherwise a refused save would seem to have written it.
        const std::string path = file(c.fields.channelName);
        fs::remove(path);
        EXPECT_EQ(SaveChannelFile(folder, c.fields, c.deviceKey), c.written) << c.what;
        EXPECT_EQ(fs::exists(path), c.written) << c.what;
    }
}

TEST_F(ChannelFileTest, CreatesTheChannelFolderOneLevelOnly) {
    // No closing slash here, unlike `folder`: the save has to join folder and file name correctly
    // either way.
    const std::string fresh = (dir.path() / "Fresh").string();
    ASSERT_TRUE(SaveChannelFile(fresh, boiler, "COM3"));
    EXPECT_TRUE(fs::exists(fs::path(fresh) / "Boiler.chn"));

    // Two levels are missing, so the save must fail and leave not even the upper one behind.
    const std::string deep = (dir.path() / "no" / "Channels").string();
    EXPECT_FALSE(SaveChannelFile(deep, boiler, "COM3"));
    EXPECT_FALSE(fs::exists(dir.path() / "no"));
}

TEST_F(ChannelFileTest, WordOrderHasALineOnlyWhenItIsNotTheDefault) {
    boiler.function = 3;  // discrete inputs
    boiler.ioType = 7;    // U64
    boiler.wordOrder = 1;
    ASSERT_TRUE(SaveChannelFile(folder, boiler, "COM3"));
    // Order 1 is written as CDAB, after the twenty keys. The lengths 10 and 8 are those of
    // "Function=1" and "IOType=4", the two lines that differ from the fixture's.
    std::string expected = boilerLines() + "WordOrder=CDAB\r\n";
    expected.replace(expected.find("Function=1"), 10, "Function=3");
    expected.replace(expected.find("IOType=4"), 8, "IOType=7");
    EXPECT_EQ(test::readFile(file()), expected);
    fs::create_directory(boiler.directory);
    WizardFields read;
    std::string error;
    ASSERT_EQ(ReadChannelFile(file(), read, error), ChannelFileRead::ok);
    EXPECT_EQ(read, boiler);

    // The file still has its CDAB line from the save above, so going back to the default must
    // remove a line, not merely omit one.
    boiler.wordOrder = 0;
    ASSERT_TRUE(SaveChannelFile(folder, boiler, "COM3"));
    EXPECT_EQ(test::readFile(file()).find("WordOrder"), std::string::npos);

    // Letter case is ignored; no line is the default; a misspelt order is none at all, which
    // the start refuses instead of decoding wide values with a guess.
    const std::pair<const char*, int> lines[] = {
        {"wordorder=dcba", 3}, {"WordOrder=BADC", 2}, {"WordOrder=ABDC", -1}, {"WordOrder=", 0}};
    for (const auto& [line, order] : lines) {
        test::writeFile(file(), boilerLines() + line + "\r\n");
        // Preset before each read so that a leftover shows: "WordOrder=" must give 0 and "ABDC"
        // must give -1, not the 2 already there.
        read.wordOrder = 2;
        ASSERT_EQ(ReadChannelFile(file(), read, error), ChannelFileRead::ok) << line;
        EXPECT_EQ(read.wordOrder, order) << line;
    }
}

TEST_F(ChannelFileTest, ReadAppliesDefaults) {
    // Every case needs all four lines, since a file with a missing colour is refused. They cover a
    // name, a decimal number, a "$" hex number and a name in the wrong case.
    const std::string colours =
        "PointColor=clRed\r\nBackgroundColor=0\r\nGridColor=$8000\r\nAxisColor=clyellow\r\n";
    // Absent and malformed numbers get the same defaults: 0 for the choices, "60" and "24" for the
    // intervals. "1.0" and "12h" count as malformed because the whole text must be an integer. A
    // valid interval is rewritten in plain form, so "0030" becomes "30" and "+8" becomes "8".
    struct Case {
        const char* what;
        std::string body;
        int commType, function, ioType, valueFormat;
        const char *comPort, *node, *fileInterval, *folderInterval;
    } cases[] = {
        {"numbers absent", "ComPort=COM4\r\n", 0, 0, 0, 0, "COM4", "", "60", "24"},
        {"numbers malformed",
         "CommType=x\r\nComPort=COM4\r\nFunction=1.0\r\nIOType=abc\r\nFormatFloat=two\r\n"
         "NewFileInterval=abc\r\nNewFolderInterval=12h\r\n",
         0, 0, 0, 0, "COM4", "", "60", "24"},
        {"whole numbers rewritten",
         "CommType=1\r\nComPort=10.0.0.7:502\r\nFunction=2\r\nIOType=3\r\nFormatFloat=6\r\n"
         "NewFileInterval=0030\r\nNewFolderInterval=+8\r\n",
         1, 2, 3, 6, "keep", "10.0.0.7:502", "30", "8"},
        {"other comm type sets neither field", "CommType=2\r\nComPort=COM4\r\n", 2, 0, 0, 0, "keep",
         "", "60", "24"},
    };
    for (const auto& c : cases) {
        test::writeFile(file(), c.body + colours);
        WizardFields read;
        // Shows whether the read touched the port: only CommType 0 may replace it.
        read.comPort = "keep";
        std::string error;
        ASSERT_EQ(ReadChannelFile(file(), read, error), ChannelFileRead::ok) << c.what;
        EXPECT_EQ(read.commType, c.commType) << c.what;
        EXPECT_EQ(read.function, c.function) << c.what;
        EXPECT_EQ(read.ioType, c.ioType) << c.what;
        EXPECT_EQ(read.valueFormat, c.valueFormat) << c.what;
        EXPECT_EQ(read.comPort, c.comPort) << c.what;
        EXPECT_EQ(read.node, c.node) << c.what;
        EXPECT_EQ(read.newFileInterval, c.fileInterval) << c.what;
        EXPECT_EQ(read.newFolderInterval, c.folderInterval) << c.what;
        // Red is the low byte of a colour, so clRed is 0x0000FF and clYellow, red with green, is
        // 0x00FFFF.
        EXPECT_EQ(read.channelColour, 0x0000FFu);
        EXPECT_EQ(read.backgroundColour, 0u);
        EXPECT_EQ(read.gridColour, 0x8000u);
        EXPECT_EQ(read.axisColour, 0x00FFFFu);
    }
}

TEST_F(ChannelFileTest, BadColourFailsAndChangesNothing) {
    ASSERT_TRUE(SaveChannelFile(folder, boiler, "COM3"));
    const std::string good = test::readFile(file());
    struct Case {
        const char* line;  // replaces the key's line; empty: the line is removed
        const char* replacement;
        const char* key;
        const char* value;  // what the message says besides the key
        // The default suits a colour that is present but cannot be converted; the case with the
        // missing line overrides it with `damaged`. $FFFFFFFFF has nine hex digits, 36 bits, too
        // many for a 32-bit colour.
        ChannelFileRead result = ChannelFileRead::conversionError;
    } cases[] = {
        {"PointColor=clRed\r\n", "PointColor=Reddish\r\n", "PointColor", "Reddish"},
        {"GridColor=$00123456\r\n", "", "GridColor", "is missing", ChannelFileRead::damaged},
        {"AxisColor=clYellow\r\n", "AxisColor=$FFFFFFFFF\r\n", "AxisColor", "$FFFFFFFFF"},
    };
    for (const auto& c : cases) {
        // Each case starts from the good text again, so a file holds one fault at a time and the
        // message can be tied to its key.
        std::string broken = good;
        broken.replace(broken.find(c.line), std::string(c.line).size(), c.replacement);
        test::writeFile(file(), broken);
        WizardFields fields;
        fields.channelName = "before";
        // The other lines of the file are valid, so comparing with this copy catches a read that
        // stores some fields before it meets the bad colour.
        const WizardFields before = fields;
        std::string error;
        EXPECT_EQ(ReadChannelFile(file(), fields, error), c.result) << c.key;
        EXPECT_EQ(fields, before) << c.key;
        EXPECT_NE(error.find(c.key), std::string::npos) << error;
        EXPECT_NE(error.find(c.value), std::string::npos) << error;
        EXPECT_FALSE(fs::exists(boiler.directory)) << "log folder of a refused file";
    }
}

TEST_F(ChannelFileTest, UnreadableFileChangesNothing) {
    WizardFields fields = boiler;
    std::string error;
    EXPECT_EQ(ReadChannelFile(file("Missing"), fields, error), ChannelFileRead::unreadable);
    EXPECT_EQ(fields, boiler);
    EXPECT_NE(error.find("Missing.chn"), std::string::npos) << error;
    // This path exists but is no file; it must give the same result as a missing one.
    EXPECT_EQ(ReadChannelFile(folder, fields, error), ChannelFileRead::unreadable);  // a folder
    EXPECT_EQ(fields, boiler);
}

TEST_F(ChannelFileTest, DirectoryIsCreatedWithParentsOrTheOldOneKept) {
    const std::string nested = (dir.path() / "Log" / "a" / "b").string();
    boiler.directory = nested;
    ASSERT_TRUE(SaveChannelFile(folder, boiler, "COM3"));
    WizardFields read;
    read.directory = "old";
    std::string error;
    ASSERT_EQ(ReadChannelFile(file(), read, error), ChannelFileRead::ok);
    EXPECT_EQ(read.directory, nested);
    EXPECT_TRUE(fs::is_directory(nested));

    test::writeFile(dir.path() / "plain-file", "x");
    // A plain file stands where the parent folder would have to be, so creation fails whatever
    // rights the test runs with.
    boiler.directory = (dir.path() / "plain-file" / "sub").string();  // cannot be created
    ASSERT_TRUE(SaveChannelFile(folder, boiler, "COM3"));
    ASSERT_EQ(ReadChannelFile(file(), read, error), ChannelFileRead::ok);
    // `read` is reused, so the directory kept is the one from the previous successful read.
    EXPECT_EQ(read.directory, nested);
    EXPECT_EQ(read.title, boiler.title);  // the rest still applies

    // An empty directory without a fallback keeps the old one as well; only the call below, which
    // passes a fallback, replaces it.
    boiler.directory = "";
    ASSERT_TRUE(SaveChannelFile(folder, boiler, "COM3"));
    ASSERT_EQ(ReadChannelFile(file(), read, error), ChannelFileRead::ok);
    EXPECT_EQ(read.directory, nested);
    // No "Directory": the default folder, when one is given.
    const std::string fallback = (dir.path() / "Prog" / "Log").string();
    ASSERT_EQ(ReadChannelFile(file(), read, error, fallback), ChannelFileRead::ok);
    EXPECT_EQ(read.directory, fallback);
    EXPECT_TRUE(fs::is_directory(fallback));
}

TEST_F(ChannelFileTest, SingleKeysAndTheSeriesListSitBesideTheWizardKeys) {
    ASSERT_TRUE(SaveChannelFile(folder, boiler, "COM3"));
    // Keys new to the file are appended in the order given, after the wizard's lines, and the list
    // value ends with a semicolon after its last name.
    ASSERT_TRUE(writeChannelKeys(
        file(), {{"LeftMin", "0"}, {"LeftMax", "0"}, {"BottomMin", "0"}, {"BottomMax", "0"}}));
    ASSERT_TRUE(WriteListValue(file(), "Series", {"Pump", "Valve"}));
    EXPECT_EQ(test::readFile(file()), boilerLines() +
                                          "LeftMin=0\r\nLeftMax=0\r\nBottomMin=0\r\nBottomMax=0\r\n"
                                          "Series=Pump;Valve;\r\n");
    EXPECT_EQ(readChannelKey(file(), "leftmin"), "0");
    // A missing file and a missing key both read as "", so the result alone cannot tell a caller
    // which it was.
    EXPECT_EQ(readChannelKey(file("Missing"), "LeftMin"), "");

    // One call can clear a key and change another; the cleared one then reads like a key that was
    // never stored.
    ASSERT_TRUE(writeChannelKeys(file(), {{"Series", ""}, {"LeftMax", "99,5"}}));
    EXPECT_EQ(readChannelKey(file(), "Series"), "");
    EXPECT_EQ(readChannelKey(file(), "LeftMax"), "99,5");

    // Unlike SaveChannelFile, this needs no complete set of fields: it creates the file with just
    // the keys it is given.
    ASSERT_TRUE(writeChannelKeys(file("Fresh"), {{"LeftMin", "0"}}));
    EXPECT_EQ(test::readFile(file("Fresh")), "LeftMin=0\r\n");
}

}  // namespace
}  // namespace tessarin
