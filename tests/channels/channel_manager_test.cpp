/*
 * Drives the channel manager the way its window does: the tests fill the wizard fields, call the
 * click handlers, advance the polling with poll() and then look at the outcome. They compare three
 * places that have to agree: the slots and channel lists in memory, the files on disk
 * (configuration, channel files, data logs), and what the views and prompts recorded.
 * ManagerFixture supplies the manager, the folders, the scripted answers and the set of busy
 * ports. Tests about a program start write the stored files first, or leave them from an earlier
 * run, and then call FormCreate(). Slots are addressed as (device, slot), both from 0 in the order
 * of registration.
 */
#include "channels/channel_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>

#include "acquisition/word_order.h"
#include "channels/channel_file.h"
#include "channels/wizard_reading.h"
#include "config/key_value_file.h"
#include "config/list_value.h"
#include "support/manager_fixture.h"

namespace tessarin {
namespace {

namespace fs = std::filesystem;
using test::readFile;

using test::kPort;
using test::ManagerFixture;

TEST_F(ManagerFixture, DiscreteInputAndSixtyFourBitChannelsFillTheirSlots) {
    WizardFields inputs = fields("Inputs");
    // The wizard's function is a list position, not the Modbus function code: position 3 ends up
    // as code 2 in the slot, the code for reading discrete inputs.
    inputs.function = 3;
    start(inputs);
    WizardFields wide = fields("Wide", "Boiler", 10, kF64);
    wide.wordOrder = kWordsCDAB;
    start(wide);
    // The streamed operand is evaluated only when the assertion fails, so shown[0] is never read
    // from an empty list here.
    ASSERT_TRUE(prompts.shown.empty()) << prompts.shown[0];
    EXPECT_EQ(slot(0, 0).functionCode, 2);
    EXPECT_EQ(slot(0, 0).replyLength, 6);  // one byte of bits
    EXPECT_EQ(slot(0, 1).functionCode, 3);
    // A 64-bit value spans four 16-bit registers. The RTU reply is then address, function and byte
    // count (3 bytes), 8 data bytes and 2 CRC bytes, which makes 13.
    EXPECT_EQ(slot(0, 1).quantity, 4u);
    EXPECT_EQ(slot(0, 1).replyLength, 13);
    EXPECT_EQ(slot(0, 1).ioType, kF64);
    EXPECT_EQ(slot(0, 1).wordOrder, kWordsCDAB);
}

TEST_F(ManagerFixture, NewChannelIsRegisteredStoredPolledAndLogged) {
    // One start is followed through each place it leaves a trace: the slot, the tree, the list
    // row, the chart, the configuration and the channel file. A change that updates just some of
    // them should fail here.
    start(fields("A"));
    ASSERT_TRUE(prompts.shown.empty()) << prompts.shown[0];
    ASSERT_EQ(mgr->deviceCount(), 1);
    EXPECT_EQ(mgr->channelList(0), std::vector<std::string>{"A"});
    EXPECT_TRUE(slot(0, 0).active.load());
    EXPECT_EQ(slot(0, 0).folderNumber, 1);
    // The slot holds milliseconds while the wizard field holds seconds, so 500 is half a second.
    EXPECT_EQ(slot(0, 0).readInterval, 500u);
    // One 16-bit register: 3 leading bytes, 2 data bytes and 2 CRC bytes.
    EXPECT_EQ(slot(0, 0).replyLength, 7);
    // Node ids are handed out in sequence: the group gets 2 and the channel 3. The channels
    // started further down therefore expect 4 and 5.
    EXPECT_TRUE(views.has("tree+ 2 under 1 Boiler"));
    EXPECT_TRUE(views.has("tree+ 3 under 2 A"));
    EXPECT_TRUE(views.has("row+ A"));
    EXPECT_TRUE(views.has("chart+ 0,0 A"));
    EXPECT_FALSE(views.state.visible);
    EXPECT_FALSE(views.state.editable);  // the port opened: pages locked
    EXPECT_NE(conf().find("DEVICES=/dev/ttyFAKE0;\r\n"), std::string::npos);
    EXPECT_NE(conf().find("/dev/ttyFAKE0=A;\r\n"), std::string::npos);
    const std::string file = chn("A");
    // Searching backwards from position 0 can match only at the start of the text, so this tests
    // for a prefix, not for a line somewhere in the file.
    EXPECT_EQ(file.rfind("ChannelName=A\r\n", 0), 0u);
    EXPECT_NE(file.find("LeftMin=0\r\nLeftMax=0\r\nBottomMin=0\r\nBottomMax=0\r\n"),
              std::string::npos);

    // At 500 ms per visit, 1200 ms has room for at least the two samples asked for below.
    poll(1200);
    ASSERT_EQ(mgr->mainList().rows().size(), 1u);
    EXPECT_EQ(mgr->mainList().rows()[0].value, "42");
    const ChartSeries* own = mgr->charts().findSeries(0, 0, "A");
    ASSERT_NE(own, nullptr);
    EXPECT_GE(own->size(), 2u);
    EXPECT_DOUBLE_EQ(own->y(0), 42);
    const std::string log = readFile(logs() + "/A_1/A_1.txt");
    // A data log opens with three header lines, and its first record is number 0. Later tests
    // subtract these 3 lines from the newline count to get the number of records.
    EXPECT_EQ(log.rfind("A\r\nTitle of A\r\n0\r\n0;", 0), 0u);

    // Same group: same group node. A group named like a channel node: under that node.
    start(fields("B"));
    EXPECT_TRUE(views.has("tree+ 4 under 2 B"));
    EXPECT_EQ(slot(0, 1).treeItemId, 4);
    start(fields("C", "A"));
    EXPECT_TRUE(views.has("tree+ 5 under 3 C"));
    EXPECT_NE(conf().find("/dev/ttyFAKE0=A;B;C;\r\n"), std::string::npos);
}

// Every refusal names the field it is about (by its channel file key), for the window to
// take the user there; of several empty fields, the first in the window's order.
TEST_F(ManagerFixture, RefusedStartsChangeNothingAndNameTheirField) {
    // A function that was not selected (-1) is treated like an empty required field and gets this
    // text, whereas an unselected value format or I/O type has a message of its own.
    const char* kFill = "Warning: Please fill required parameters!";
    const char* kIntervals =
        "Warning: Please enter the new file interval (min.) and the new folder interval (hr.) as "
        "whole numbers!";
    // The text in "shown" is searched for inside the message, so it may be just a part of it. The
    // text in "field" must equal the key that AddChannelClick() returns.
    struct Case {
        std::function<void(WizardFields&)> change;
        std::string shown;
        std::string field;
    } cases[] = {
        {[](auto& f) { f.channelName.clear(); }, kFill, "ChannelName"},
        {[](auto& f) { f.function = -1; }, kFill, "Function"},
        {[](auto& f) { f.comPort.clear(); }, kFill, "ComPort"},
        {[](auto& f) {
             // Two fields are emptied to pin the order: the time-out is reported, so it comes
             // before the offset, whatever order they are cleared in here.
             f.offset.clear();
             f.timeOut.clear();
         },
         kFill, "TimeOut"},
        {[](auto& f) {
             f.comPort.clear();
             f.groupName.clear();
         },
         kFill, "GroupName"},
        {[](auto& f) {
             f.slaveId.clear();
             f.readInterval.clear();
             f.channelName.clear();
         },
         kFill, "ChannelName"},
        {[](auto& f) {
             // With TCP/IP the address comes from the node field, yet the refusal still returns
             // "ComPort", so both kinds of address share one key.
             f.commType = 1;
             f.node.clear();
         },
         kFill, "ComPort"},
        {[](auto& f) { f.readInterval = "0.009"; }, "Warning: Min interval time is 10 msec!",
         "ReadInterval"},
        // An empty field later in the window is not what a refusal is about.
        {[](auto& f) {
             // A comma is taken as the decimal mark, so this reads as 0.009 s, or 9 ms, and falls
             // below the 10 ms minimum. The cleared file interval must not win over it.
             f.readInterval = "0,009";
             f.newFileInterval.clear();
         },
         "Warning: Min interval time is 10 msec!", "ReadInterval"},
        {[](auto& f) { f.readInterval = "0,5.5"; },
         "Error: '0,5.5' is not a valid floating point value", "ReadInterval"},
        {[](auto& f) { f.newFileInterval.clear(); }, kIntervals, "NewFileInterval"},
        {[](auto& f) { f.newFolderInterval = "x"; }, kIntervals, "NewFolderInterval"},
        {[](auto& f) { f.readInterval = "nan"; }, "Warning: The read interval must be",
         "ReadInterval"},
        {[](auto& f) { f.readInterval = "inf"; }, "Warning: The read interval must be",
         "ReadInterval"},
        {[](auto& f) { f.readInterval = "1e300"; }, "Warning: The read interval must be",
         "ReadInterval"},
        {[](auto& f) { f.readInterval = "-1"; }, "Warning: Min interval time is 10 msec!",
         "ReadInterval"},
        {[](auto& f) { f.responseTime = "-1"; }, "Warning: The response time must be from 1",
         "ResponseTime"},
        {[](auto& f) { f.responseTime = "0.5"; }, "Warning: The response time must be from 1",
         "ResponseTime"},
        {[](auto& f) { f.responseTime = "1000"; }, "Warning: The response time must be from 1",
         "ResponseTime"},
        {[](auto& f) { f.responseTime = "4000000000"; }, "Warning: The response time must be",
         "ResponseTime"},
        {[](auto& f) { f.timeOut = "0"; }, "Warning: The time-out must be from 1 to 9999 ms!",
         "TimeOut"},
        {[](auto& f) { f.timeOut = "10000"; }, "Warning: The time-out must be from 1 to 9999",
         "TimeOut"},
        {[](auto& f) { f.timeOut = "nan"; }, "Warning: The time-out must be from 1 to 9999",
         "TimeOut"},
        {[](auto& f) { f.slaveId = "0"; }, "Warning: The slave id must be from 1 to 255",
         "SlaveId"},
        {[](auto& f) { f.slaveId = "256"; }, "Warning: The slave id must be from 1 to 255",
         "SlaveId"},
        {[](auto& f) { f.slaveId = "99999999999"; }, "Warning: The slave id must be from 1",
         "SlaveId"},
        {[](auto& f) { f.valueFormat = -1; }, "Warning: Please select a value format!",
         "FormatFloat"},
        {[](auto& f) { f.ioType = -1; }, "Warning: Please select an I/O type!", "IOType"},
        {[](auto& f) { f.channelName = "a;b"; }, "channel name", "ChannelName"},
        {[](auto& f) { f.channelName = "../x"; }, "channel name", "ChannelName"},
        {[](auto& f) { f.channelName = ".."; }, "channel name", "ChannelName"},
        {[](auto& f) { f.channelName = "tab\there"; }, "channel name", "ChannelName"},
        {[](auto& f) { f.groupName = "g;h"; }, "group name", "GroupName"},
        {[](auto& f) { f.scaleFactor = "x2"; }, "Error: 'x2' is not a valid floating point value",
         "ScaleFactor"},
        {[](auto& f) { f.scaleOffset = "1,2.5"; },
         "Error: '1,2.5' is not a valid floating point value", "ScaleOffset"},
        {[](auto& f) { f.scaleOffset = "1e999"; }, "Error: '1e999' is not a valid floating point",
         "ScaleOffset"},
        {[](auto& f) { f.scaleFactor = "inf"; },
         "Warning: The scale factor and the scale offset must be finite numbers!", "ScaleFactor"},
        // 16 bits of register address: beyond them the request would read another register.
        {[](auto& f) { f.offset = "65536"; }, "Warning: The offset must be from 0 to 65535!",
         "Offset"},
        {[](auto& f) { f.offset = "70000"; }, "Warning: The offset must be from 0 to 65535!",
         "Offset"},
        {[](auto& f) { f.offset = "-1"; }, "Warning: The offset must be from 0 to 65535!",
         "Offset"},
        {[](auto& f) { f.offset = "1e300"; }, "Warning: The offset must be from 0 to 65535!",
         "Offset"},
        {[](auto& f) { f.offset = "nan"; }, "Warning: The offset must be from 0 to 65535!",
         "Offset"},
        {[](auto& f) { f.slaveId = "abc"; }, "Warning: The slave id must be from 1 to 255",
         "SlaveId"},
        {[](auto& f) { f.wordOrder = -1; }, "Warning: Please select a word order!", "WordOrder"},
        {[](auto& f) { f.wordOrder = 4; }, "Warning: Please select a word order!", "WordOrder"},
        {[](auto& f) { f.commType = 2; }, "Warning: Please select \"Serial\" or \"TCP/IP\"!",
         "CommType"},
        {[](auto& f) {
             f.commType = 1;
             // A TCP port has 16 bits, so 70000 is past the highest one, 65535.
             f.node = "127.0.0.1:70000";
         },
         "Warning: The Ethernet node 127.0.0.1:70000 is not valid", "ComPort"},
        {[](auto& f) {
             f.commType = 1;
             // Here the port is fine and the address is wrong: a part of an IPv4 address ends at
             // 255.
             f.node = "300.0.0.1:502";
         },
         "Warning: The Ethernet node 300.0.0.1:502 is not valid", "ComPort"},
        // Longer names than a file name takes: the start path asked the file system about
        // them and its exception ended the program.
        {[](auto& f) { f.channelName = std::string(201, 'n'); },
         "Warning: The channel name is too long: a channel name may be at most 200 characters",
         "ChannelName"},
        {[](auto& f) { f.channelName = std::string(250, 'n'); },
         "Warning: The channel name is too long", "ChannelName"},
    };
    for (const auto& c : cases) {
        prompts.shown.clear();
        // Each case starts from a full set of fields and spoils it, so the message can come only
        // from the change. The same manager serves all cases, which works because a refusal must
        // leave nothing behind for the next one.
        WizardFields f = fields("A");
        c.change(f);
        mgr->wizard() = f;
        EXPECT_EQ(mgr->AddChannelClick(), c.field) << c.shown;
        ASSERT_EQ(prompts.shown.size(), 1u) << c.shown;
        EXPECT_NE(prompts.shown[0].find(c.shown), std::string::npos) << prompts.shown[0];
        EXPECT_EQ(mgr->deviceCount(), 0);
        // Neither the configuration nor even the channel folder may exist yet, so the field checks
        // have to run before the first write to disk.
        EXPECT_FALSE(fs::exists(paths().confFile));
        EXPECT_FALSE(fs::exists(paths().channelFolder));
    }
    // These fields are in order and the refusal comes from opening the port. The device must not
    // stay registered after that, hence the count of 0 below.
    busyPorts.insert(kPort);
    prompts.shown.clear();
    mgr->wizard() = fields("A");
    EXPECT_EQ(mgr->AddChannelClick(), "ComPort");
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0], "Error: /dev/ttyFAKE0 is using by another application!");
    EXPECT_EQ(mgr->deviceCount(), 0);
    // The 10 ms minimum is allowed, and a fraction of a millisecond is cut off; slave ids
    // above the standard 247 still fit the byte.
    busyPorts.clear();
    WizardFields f = fields("A");
    // 0.0155 s is 15.5 ms, and the slot holds whole milliseconds, so 15 is expected rather than a
    // rounded 16.
    f.readInterval = "0.0155";
    f.slaveId = "255";
    start(f);
    EXPECT_EQ(slot(0, 0).readInterval, 15u);
    EXPECT_EQ(slot(0, 0).slaveId, 255);
    // The longest name and the highest register are taken.
    WizardFields longest = fields(std::string(kMaxChannelNameBytes, 'n'));
    longest.offset = "65535";
    prompts.shown.clear();
    start(longest);
    EXPECT_TRUE(prompts.shown.empty()) << prompts.shown[0];
    // This channel joins the port that "A" opened, so it lands in slot 1 of device 0.
    EXPECT_EQ(slot(0, 1).offset, 65535u);
    EXPECT_TRUE(fs::exists(paths().channelFolder + longest.channelName + ".chn"));
    // Another channel's name in other letters, on another port.
    WizardFields other = fields("a");
    // The other port matters: names are compared across devices, not just among the channels of
    // one port. The message quotes the existing spelling, "A", and not the one typed.
    other.comPort = "/dev/ttyFAKE1";
    mgr->wizard() = other;
    prompts.shown.clear();
    EXPECT_EQ(mgr->AddChannelClick(), "ChannelName");
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_NE(prompts.shown[0].find("is already used by the channel \"A\""), std::string::npos)
        << prompts.shown[0];
}

// "Open From File" fills the fields of a hand-edited file as it always did, and names the
// value the start would refuse, with the file and the key.
TEST_F(ManagerFixture, OpenFromFileNamesAValueNoChannelRunsWith) {
    fs::create_directories(paths().channelFolder);
    ASSERT_TRUE(SaveChannelFile(paths().channelFolder, fields("A"), kPort));
    const std::string file = paths().channelFolder + "A.chn";
    // The first pair changes nothing and expects no message. It shows that the stored file is
    // accepted as it is, so the warnings of the other pairs come from the one line they replace.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"Offset=70000", "\"Offset\" is '70000': The offset must be from 0 to 65535!"},
        {"Function=9", "\"Function\" is '9', not 0 to 3"},
        {"WordOrder=zzzz", "\"WordOrder\" is 'zzzz', not ABCD, CDAB, BADC or DCBA."},
    };
    for (const auto& [line, said] : cases) {
        KeyValueFile kv;
        ASSERT_TRUE(kv.load(file));
        // Splits "Key=value" at the first '=' and overwrites that one key in the loaded file.
        if (!line.empty()) kv.set(line.substr(0, line.find('=')), line.substr(line.find('=') + 1));
        ASSERT_TRUE(kv.save(file));
        prompts.shown.clear();
        // A value that cannot be started is no reason to fail the opening: the call returns true
        // and the wizard is filled, and the warning comes in addition.
        EXPECT_TRUE(mgr->OpenChannelFile(file)) << line;
        EXPECT_EQ(mgr->wizard().channelName, "A");
        if (said.empty()) {
            EXPECT_TRUE(prompts.shown.empty()) << prompts.shown[0];
        } else {
            ASSERT_EQ(prompts.shown.size(), 1u) << line;
            EXPECT_EQ(prompts.shown[0].rfind("Warning: " + file + ": " + said, 0), 0u)
                << prompts.shown[0];
        }
        // Puts the good file back, otherwise the bad value would still be there in the next round
        // and two keys would be wrong at once.
        ASSERT_TRUE(SaveChannelFile(paths().channelFolder, fields("A"), kPort));
    }
}

// Paths the file system refuses (a name longer than it takes) are never an exception out of
// the window's button handler. A name too long for its data logs is refused, also when its
// log folder is there already (asking about that folder's data logs threw); a log directory
// the file system refuses is no folder to reuse, and the data-log writes report it.
TEST_F(ManagerFixture, StartsThatTheFileSystemRefusesThrowNothing) {
    // The length is chosen so that the folder fits and the file does not, where a file name may
    // take 255 bytes: "_1" makes 252, but "_1.txt" makes 256.
    const std::string name(250, 'n');
    fs::create_directories(logs() + "/" + name + "_1");
    // The answer is Yes, so if the start got as far as asking about the existing folder it would
    // go on. The channel must be turned down by its name instead.
    prompts.answers = {true};
    EXPECT_NO_THROW(start(fields(name)));
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_NE(prompts.shown[0].find("The channel name is too long"), std::string::npos);
    EXPECT_EQ(mgr->deviceCount(), 0);

    WizardFields f = fields("A");
    // A path component of 300 characters is over the usual limit of 255, so this log directory
    // cannot be created. The channel is registered all the same, since a log that cannot be
    // written does not prevent polling.
    f.directory = home.str() + "/" + std::string(300, 'd');
    EXPECT_NO_THROW(start(f));
    ASSERT_EQ(mgr->deviceCount(), 1);
    EXPECT_EQ(mgr->channelList(0), std::vector<std::string>{"A"});
}

TEST_F(ManagerFixture, ReusedLogFolderIsAskedForThenItsDataLogsGo) {
    const std::string dir = logs() + "/A_2";
    // Number 3 is left out on purpose. The clean-up counts up from 1 and ends at the first missing
    // file: it removes A_1.txt and A_2.txt, finds no A_3.txt and never gets to A_4.txt.
    for (const char* n : {"A_1.txt", "A_2.txt", "A_4.txt"}) test::writeFile(dir + "/" + n, "x");
    fs::create_directories(logs() + "/A_1");
    // With No as the answer the channel must not be added and the old data logs must still be
    // there, so the deletion has to come after the question.
    prompts.answers = {false};
    start(fields("A"));
    ASSERT_EQ(prompts.questions.size(), 1u);
    EXPECT_EQ(prompts.questions[0], "You will lost all data on the following directory: " + dir +
                                        "\n\n Are you sure that you want to add this channel ?");
    EXPECT_TRUE(mgr->channelList(0).empty());
    EXPECT_TRUE(fs::exists(dir + "/A_1.txt"));

    prompts.answers = {true};
    start(fields("A"));
    EXPECT_FALSE(fs::exists(dir + "/A_1.txt"));
    EXPECT_FALSE(fs::exists(dir + "/A_2.txt"));
    EXPECT_TRUE(fs::exists(dir + "/A_4.txt"));  // past the first gap
    // A_1 exists too but is not the folder taken: the slot logs into A_2, the one the question
    // named.
    EXPECT_EQ(slot(0, 0).folderNumber, 2);
}

// Every question the channel manager asks deletes something on Yes, so Enter must answer No.
TEST_F(ManagerFixture, EveryQuestionSaysThatYesDestroys) {
    struct Case {
        const char* asks;
        std::function<void()> ask;
    };
    const Case cases[] = {
        {"You will lost all data",
         [&] {
             // An existing folder is enough to raise the question, even with no data log in it.
             fs::create_directories(logs() + "/Q_1");
             start(fields("Q"));
         }},
        {"remove the following channel",
         [&] {
             start(fields("R"));
             mgr->wizard() = fields("R");
             mgr->DeleteChannelClick();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asks);
        // Cleared before each action, so the counts below are those of this case alone. For the
        // second case it also means that starting "R", which has no log folder yet, must not ask
        // anything.
        prompts.questions.clear();
        prompts.destroys.clear();
        c.ask();
        ASSERT_EQ(prompts.questions.size(), 1u);
        EXPECT_NE(prompts.questions[0].find(c.asks), std::string::npos);
        ASSERT_EQ(prompts.destroys.size(), 1u);
        // The manager passes this flag along with the question. It tells the window which answer
        // deletes, which the question's text alone cannot do reliably.
        EXPECT_EQ(prompts.destroys[0], Destroys::kYes);
    }
}

TEST_F(ManagerFixture, StopAndRestartKeepTheSlotAndTheFiles) {
    start(fields("A"));
    poll(600);
    // Taken while the channel runs. The restart further down must leave the configuration exactly
    // like this, because a stopped channel stays listed under its device.
    const std::string before = conf();
    mgr->wizard() = fields("A");
    mgr->StopChannelClick();
    EXPECT_FALSE(slot(0, 0).active.load());
    EXPECT_EQ(mgr->thread(0).GetRunningCount(), 0);
    // No channel of the device is running any more, so the pages that were locked when the port
    // opened are released.
    EXPECT_TRUE(views.state.editable);
    const size_t points = mgr->charts().findSeries(0, 0, "A")->size();
    // Time goes on while the channel is stopped, and its series must not grow.
    poll(2000);
    EXPECT_EQ(mgr->charts().findSeries(0, 0, "A")->size(), points);

    WizardFields f = fields("A");
    // A restart takes the fields as they are now: one second becomes 1000 ms in the same slot, and
    // the new interval is written to the channel file.
    f.readInterval = "1";
    f.channelColour = 0x00FF00;
    start(f);
    EXPECT_TRUE(slot(0, 0).active.load());
    EXPECT_EQ(slot(0, 0).readInterval, 1000u);
    EXPECT_EQ(mgr->thread(0).GetRunningCount(), 1);
    EXPECT_EQ(mgr->charts().findSeries(0, 0, "A")->colour(), 0x00FF00u);
    EXPECT_EQ(conf(), before);
    EXPECT_NE(chn("A").find("ReadInterval=1\r\n"), std::string::npos);
    // A running channel started again is left alone.
    const size_t logSize = views.log.size();
    start(f);
    // An unchanged log of view calls shows that nothing was redrawn or added a second time, not
    // even for a moment.
    EXPECT_EQ(views.log.size(), logSize);
    EXPECT_TRUE(prompts.shown.empty());
}

// A and B on one device; B is drawn in A's window.
struct ObservedFixture : ManagerFixture {
    // "A" is stopped before the boxes are changed because starting a running channel does nothing,
    // so the new selection would be lost. After this, series "B" exists twice: in its own window
    // (0,1) and in A's window (0,0).
    void SetUp() override {
        ManagerFixture::SetUp();
        start(fields("A"));
        start(fields("B", "Boiler", 0, 0));
        mgr->wizard() = fields("A");
        mgr->StopChannelClick();
        for (ObserverItem& i : mgr->chartPageItems()) i.checked = i.caption == "B";
        start(fields("A"));  // the restart applies the selection
        poll(1500);
    }
};

TEST_F(ObservedFixture, SelectionDrawsTheObservedChannelAndIsStored) {
    // The link is stored with the channel that is drawn, not with the one whose window shows it:
    // B's file names "A".
    EXPECT_NE(chn("B").find("Series=A;\r\n"), std::string::npos);
    // The page shown for A checks A itself and B; shown for B, only B.
    mgr->wizard() = fields("A");
    mgr->TabSheetChartShow();
    for (const ObserverItem& i : mgr->chartPageItems()) EXPECT_TRUE(i.checked) << i.caption;
    mgr->wizard() = fields("B", "Boiler", 0, 0);
    mgr->TabSheetChartShow();
    for (const ObserverItem& i : mgr->chartPageItems()) EXPECT_EQ(i.checked, i.caption == "B");
    const ChartSeries* inA = mgr->charts().findSeries(0, 0, "B");
    ASSERT_NE(inA, nullptr);
    // No poll() comes between B's start and A's restart, so both copies of the series begin empty
    // and receive the same samples.
    EXPECT_EQ(inA->size(), mgr->charts().findSeries(0, 1, "B")->size());
}

TEST_F(ObservedFixture, RemovingTheObservedChannelCleansBothSides) {
    prompts.answers = {true};
    mgr->wizard() = fields("B", "Boiler", 0, 0);
    mgr->DeleteChannelClick();
    EXPECT_EQ(mgr->charts().findSeries(0, 0, "B"), nullptr);
    EXPECT_EQ(chn("B").find("Series="), std::string::npos);
    EXPECT_TRUE(fs::exists(logs() + "/B_1/B_1.txt"));  // data logs stay
    EXPECT_NE(conf().find("/dev/ttyFAKE0=A;\r\n"), std::string::npos);
    EXPECT_NE(conf().find("DEVICES=/dev/ttyFAKE0;"), std::string::npos);
    // The freed entry becomes an empty name instead of being erased. List positions are slot
    // numbers, so erasing one would move the channels behind it to other slots.
    EXPECT_EQ(mgr->channelList(0), (std::vector<std::string>{"A", ""}));
    EXPECT_TRUE(views.has("chart- 0,1"));
    // Removing a channel must not disturb its neighbour on the same port: "A" is still active and
    // is the one channel counted as running.
    EXPECT_TRUE(slot(0, 0).active.load());
    EXPECT_EQ(mgr->thread(0).GetRunningCount(), 1);
    // The freed slot is reused.
    start(fields("C"));
    EXPECT_EQ(mgr->channelList(0), (std::vector<std::string>{"A", "C"}));
}

TEST_F(ObservedFixture, RemovingTheObservingChannelCleansBothSides) {
    prompts.answers = {true};
    mgr->wizard() = fields("A");
    mgr->DeleteChannelClick();
    EXPECT_EQ(chn("B").find("Series="), std::string::npos);  // B no longer drawn in A's window
    // This list holds the windows that "B" is drawn in. With A's window gone, the single entry
    // left is B's own.
    const auto* list = mgr->charts().observers().find(0, 1);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->size(), 1u);
    poll(1000);  // B's samples reach only its own window
    EXPECT_EQ(mgr->charts().window(0, 0), nullptr);
    // The last channel leaves "DEVICES"; the device and its thread stay.
    prompts.answers = {true};
    mgr->wizard() = fields("B", "Boiler", 0, 0);
    mgr->DeleteChannelClick();
    // With no channel left the whole key disappears from the file; it is not left behind with an
    // empty value.
    EXPECT_EQ(conf().find("DEVICES="), std::string::npos);
    EXPECT_EQ(mgr->deviceCount(), 1);
    start(fields("D"));
    // The new channel takes slot 0, which the first removal freed, on the device that was kept.
    EXPECT_EQ(mgr->channelList(0)[0], "D");
}

TEST_F(ManagerFixture, StartUpLoadsWhatCanBeLoadedAndSaysWhatCannot) {
    const ProgramPaths p = paths();
    // Stored node names have each part of the address padded to three digits, while the wizard's
    // field holds the plain form. The padded form is the key in the device list and in the
    // settings line, so the two must match character for character.
    const std::string node = "127.000.000.001:15021";
    WizardFields n = fields("N", "Net", 10, 1);
    n.commType = 1;
    n.node = "127.0.0.1:15021";
    fs::create_directories(p.programFolder);
    for (const WizardFields& f : {fields("A"), fields("C"), n, fields("D")})
        ASSERT_TRUE(SaveChannelFile(p.channelFolder, f, f.commType ? node : kPort));
    KeyValueFile bad;
    bad.load(p.channelFolder + "D.chn");
    // D's file is there and can be read but has one bad value. "B", listed below, has no file at
    // all. The two cases are treated differently.
    bad.set("PointColor", "notacolour");
    bad.save(p.channelFolder + "D.chn");
    // The second number of a "Set" line selects the protocol: 1 gives Modbus ASCII here, and 2
    // gives Modbus TCP in the next test. The third device has an unreadable number there and no
    // channel list.
    test::writeFile(p.confFile, std::string("DEVICES=") + kPort + ";" + node +
                                    ";/dev/ttyFAKE1;\r\n" + kPort + "=A;B;C;D;\r\n" + node +
                                    "=N;\r\nSet" + node + "=1;1;\r\nSet/dev/ttyFAKE1=0;abc;\r\n");
    make();
    mgr->FormCreate();
    EXPECT_TRUE(mgr->IsLoaded());
    EXPECT_TRUE(views.has("splash hidden"));
    EXPECT_TRUE(views.has("splash closed"));
    ASSERT_EQ(mgr->deviceCount(), 3);
    EXPECT_EQ(mgr->channelList(0), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(mgr->channelList(1), std::vector<std::string>{"N"});
    // "D" was skipped but keeps its place in the list, so its file can be put right and loaded at
    // a later start. "B" is taken out.
    EXPECT_NE(conf().find(std::string(kPort) + "=A;C;D;\r\n"),
              std::string::npos);  // B's file is gone
    EXPECT_EQ(mgr->thread(1).GetProtocol(), kProtocolAscii);
    // In ASCII each byte is sent as two characters. Address, function, byte count, two data bytes
    // and the LRC are 6 bytes, so 12 characters, plus the colon and CR LF make 15.
    EXPECT_EQ(slot(1, 0).replyLength, 15);
    auto mentions = [&](const std::string& what) {
        for (const auto& m : views.messages)
            if (m.find(what) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(mentions("D.chn skipped"));
    EXPECT_TRUE(mentions("Set/dev/ttyFAKE1"));
    EXPECT_TRUE(mgr->thread(0).IsPortOpen());
    EXPECT_TRUE(mgr->thread(2).IsPortOpen());  // no channels, still started
    poll(1200);
    // Rows follow the loaded channels: A, C, then N at index 2. The skipped "D" has no row,
    // otherwise "N" would be one further down.
    EXPECT_EQ(mgr->mainList().rows()[2].caption, "N");
    EXPECT_EQ(mgr->mainList().rows()[2].value, "42");  // polled in Modbus ASCII
}

TEST_F(ManagerFixture, NodeStoredWithProtocolTwoIsPolledInModbusTcp) {
    const ProgramPaths p = paths();
    const std::string node = "127.000.000.001:15022";
    WizardFields n = fields("M", "Net", 10, 1);
    n.commType = 1;
    n.node = "127.0.0.1:15022";
    fs::create_directories(p.programFolder);
    ASSERT_TRUE(SaveChannelFile(p.channelFolder, n, node));
    // Apart from names and port this is the node of the test before with 2 in place of 1 in its
    // settings line, so the protocol difference comes from that number.
    test::writeFile(p.confFile,
                    "DEVICES=" + node + ";\r\n" + node + "=M;\r\nSet" + node + "=1;2;\r\n");
    make();
    mgr->FormCreate();
    ASSERT_EQ(mgr->deviceCount(), 1);
    EXPECT_EQ(mgr->thread(0).GetProtocol(), kProtocolModbusTcp);
    poll(1200);
    EXPECT_EQ(mgr->mainList().rows()[0].value, "42");
}

TEST_F(ManagerFixture, NoDeviceListLoadsNothing) {
    mgr->FormCreate();
    EXPECT_TRUE(mgr->IsLoaded());
    EXPECT_EQ(mgr->deviceCount(), 0);
    // With no stored devices the load still counts as finished, but the splash screen is not
    // hidden along the way, and no configuration file is created just by starting.
    EXPECT_FALSE(views.has("splash hidden"));
    EXPECT_FALSE(fs::exists(paths().confFile));
}

TEST_F(ManagerFixture, NextStartReloadsStoredDataAndLogsIntoTheNextFile) {
    start(fields("A"));
    start(fields("B", "Boiler", 0, 0));
    mgr->wizard() = fields("A");
    mgr->StopChannelClick();
    for (ObserverItem& i : mgr->chartPageItems()) i.checked = i.caption == "B";
    start(fields("A"));
    // 70 s at two samples a second is about 140 points, well over the 100 required below.
    poll(70'000);  // many one-second writes
    mgr->StopAllChannels();
    const size_t pointsA = mgr->charts().findSeries(0, 0, "A")->size();
    const size_t pointsB = mgr->charts().findSeries(0, 1, "B")->size();
    ASSERT_GT(pointsA, 100u);
    // Every sample reached the disk at the stop, none was added by it.
    std::string log = readFile(logs() + "/A_1/A_1.txt");
    size_t records = 0;
    for (char c : log) records += c == '\n';
    // The newline count includes the three header lines; the rest must equal the points in the
    // chart.
    EXPECT_EQ(records - 3, pointsA);

    // A new manager over the same folders plays the next program start. What it knows of "A" and
    // "B" has to come from the files.
    make();
    mgr->FormCreate();
    ASSERT_EQ(mgr->channelList(0), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(mgr->charts().findSeries(0, 0, "A")->size(), pointsA);
    EXPECT_EQ(mgr->charts().findSeries(0, 0, "B")->size(), pointsB);  // B is drawn in A's window
    // Records are numbered from 0, so after pointsA records the next free number is pointsA
    // itself.
    EXPECT_EQ(mgr->thread(0).RecordNumber(0), int(pointsA));
    EXPECT_EQ(slot(0, 0).fileNumber, 2);
    poll(1500);
    const std::string next = readFile(logs() + "/A_1/A_2.txt");
    // The new file repeats the three header lines, but its first record carries on from the old
    // numbering instead of going back to 0.
    EXPECT_EQ(next.rfind("A\r\nTitle of A\r\n0\r\n" + std::to_string(pointsA) + ";", 0), 0u)
        << next.substr(0, 80);
}

}  // namespace
}  // namespace tessarin

namespace tessarin {
namespace {

TEST_F(ManagerFixture, StopNamesTheRecordsItCouldNotWriteAndTheSharedBudgetDrops) {
    // The budget has to be set before make(), which builds the manager that uses it.
    pendingBudget = 2048;  // shared by both channels; each alone stays under its own bound
    make();
    start(fields("A"));
    start(fields("B", "Boiler", 0, 0));
    poll(1500);
    std::map<std::string, size_t> written;
    for (const std::string name : {"A", "B"}) {
        const fs::path folder = logs() + "/" + name + "_1";
        const std::string log = readFile(folder / (name + "_1.txt"));
        // Remembers how many records reached the disk before the folder is taken away. The test
        // later treats all samples beyond this number as unwritten.
        written[name] = size_t(std::count(log.begin(), log.end(), '\n')) - 3;
        fs::remove_all(folder);
        test::writeFile(folder, "x");  // no folder can be made there
    }
    // At 500 ms this adds about 120 samples per channel, which cannot be written and together
    // outgrow the 2048 bytes.
    poll(60'000);
    mgr->applyDeliveries();
    const std::vector<UnwrittenRecords> unwritten = mgr->StopAllChannels();
    // Delivered once more after the stop, so that messages posted while stopping are in
    // views.messages before they are counted.
    mgr->applyDeliveries();

    ASSERT_EQ(unwritten.size(), 2u);
    for (const UnwrittenRecords& u : unwritten) {
        SCOPED_TRACE(u.channelName);
        const auto* series =
            mgr->charts().findSeries(0, u.channelName == "A" ? 0 : 1, u.channelName);
        ASSERT_NE(series, nullptr);
        // The count covers both kinds of loss: records dropped earlier to stay within the budget
        // and records still waiting when the last write failed.
        EXPECT_EQ(u.count, series->size() - written[u.channelName]);  // every later sample
        // Counts the messages that begin with the text. The bracket and the comma at the end of
        // the two failure texts below keep one from matching the other.
        const auto shown = [&](const std::string& text) {
            return std::count_if(views.messages.begin(), views.messages.end(),
                                 [&](const std::string& m) { return m.find(text) == 0; });
        };
        // The write fails again and again during the minute, but the user is told once.
        EXPECT_EQ(shown(u.channelName + " : DATA LOG WRITE FAILED ("), 1);
        EXPECT_EQ(shown(u.channelName + " : DATA LOG WRITE FAILED, "), 1);  // the first drop
        EXPECT_EQ(shown(u.channelName + " : " + std::to_string(u.count) +
                        " RECORDS COULD NOT BE WRITTEN TO THE DATA LOG"),
                  1);
        // Checked for both channels, since a shared limit must not be met at the cost of one of
        // them alone.
        EXPECT_GT(slot(0, u.channelName == "A" ? 0 : 1).droppedRecords, 0u);
    }
}

TEST_F(ManagerFixture, StopWritesTheRecordsOfADeviceClosedBefore) {
    start(fields("A"));
    // Polls in steps of 100 ms, for 10 s at most, until a record is waiting in memory. The
    // assertion after the loop keeps the test from passing with nothing left to write.
    for (int k = 0; k < 100 && slot(0, 0).pendingLogText.empty(); ++k) poll(100);
    ASSERT_FALSE(slot(0, 0).pendingLogText.empty());
    mgr->thread(0).ClosePort();  // as when a changed port setting does not open again
    // An empty result means that no record was lost: writing the waiting text must not depend on
    // the port still being open.
    EXPECT_TRUE(mgr->StopAllChannels().empty());
    const std::string log = readFile(logs() + "/A_1/A_1.txt");
    EXPECT_EQ(size_t(std::count(log.begin(), log.end(), '\n')) - 3,
              mgr->charts().findSeries(0, 0, "A")->size());
}

// "Stop Logging" writes what the channel sampled, not only the exit: a stopped channel
// would otherwise keep its last records in memory until it runs again.
TEST_F(ManagerFixture, StopLoggingWritesEveryRecordAtOnce) {
    start(fields("A"));
    for (int k = 0; k < 100 && slot(0, 0).pendingLogText.empty(); ++k) poll(100);
    ASSERT_FALSE(slot(0, 0).pendingLogText.empty());
    mgr->wizard() = fields("A");
    mgr->StopChannelClick();
    // Checked directly after the click, with no further poll and no StopAllChannels(), so the
    // write has to be done by the time the handler returns.
    EXPECT_TRUE(slot(0, 0).pendingLogText.empty());
    const std::string log = readFile(logs() + "/A_1/A_1.txt");
    EXPECT_EQ(size_t(std::count(log.begin(), log.end(), '\n')) - 3,
              mgr->charts().findSeries(0, 0, "A")->size());
    // Restarted, it logs on in the same file.
    start(fields("A"));
    poll(2000);
    // A restart within one run goes on in the open file number. A new file is begun at the next
    // program start, as the reload test shows.
    EXPECT_FALSE(fs::exists(logs() + "/A_1/A_2.txt"));
    EXPECT_GT(readFile(logs() + "/A_1/A_1.txt").size(), log.size());
}

TEST_F(ManagerFixture, CapacitiesAreRefusedBeforeAnythingChanges) {
    // Fills each slot of one device. All these channels share the default port, so no second
    // device is created.
    for (int k = 0; k < kSlotCount; ++k) start(fields("C" + std::to_string(k)));
    ASSERT_TRUE(prompts.shown.empty()) << prompts.shown[0];
    ASSERT_EQ(mgr->channelList(0).size(), size_t(kSlotCount));
    const std::string before = conf();
    start(fields("OneTooMany"));
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_NE(prompts.shown[0].find("at most 247"), std::string::npos);
    EXPECT_EQ(mgr->channelList(0).size(), size_t(kSlotCount));
    EXPECT_EQ(conf(), before);
    // The missing channel file shows that the capacity is checked before anything is saved.
    EXPECT_FALSE(fs::exists(paths().channelFolder + "OneTooMany.chn"));

    prompts.shown.clear();
    // Counts from 1 because the channels above already occupy the first device, /dev/ttyFAKE0.
    // Adding ports 1 to kMaxRegularDevices - 1 reaches the limit exactly.
    for (int d = 1; d < kMaxRegularDevices; ++d) {
        WizardFields f = fields("D" + std::to_string(d));
        f.comPort = "/dev/ttyFAKE" + std::to_string(d);
        start(f);
    }
    ASSERT_TRUE(prompts.shown.empty()) << prompts.shown[0];
    ASSERT_EQ(mgr->deviceCount(), kMaxRegularDevices);
    WizardFields f = fields("Extra");
    f.comPort = "/dev/ttyEXTRA";
    start(f);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_NE(prompts.shown[0].find("at most 253"), std::string::npos);
    // The refused port must not be left registered, although the device would have been new.
    EXPECT_EQ(mgr->deviceCount(), kMaxRegularDevices);
}

}  // namespace
}  // namespace tessarin
