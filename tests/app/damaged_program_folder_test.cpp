// The headless logger started on hand-edited and damaged program folders: each damage sits
// beside two good channels, which must keep logging; the damage is named on standard error;
// the program ends by itself; and nothing is written outside the program folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "channels/channel_file.h"
#include "channels/program_paths.h"
#include "config/key_value_file.h"
#include "sim/sim_server.h"
#include "support/headless_process.h"
#include "support/log_records.h"
#include "support/support.h"

namespace tessarin {
namespace {

namespace fs = std::filesystem;

// Full paths of the folder's direct entries, without descending. A folder that cannot be opened
// gives an empty set instead of an exception.
std::set<std::string> entriesOf(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) names.insert(e.path().string());
    return names;
}

// A program folder whose device file lists the node `key` with the good channels G0 and G1.
struct Folder {
    std::string home;
    ProgramPaths paths;
    std::string key;
    std::string node;

    // A complete channel that can run, so that a case which changes one key has that key as its
    // only fault. `paths` must be set before, because the log directory is taken from it.
    WizardFields channel(const std::string& name, int offset) const {
        WizardFields f;
        f.channelName = name;
        f.groupName = "Plant";
        f.readInterval = "0.2";
        f.responseTime = "20";
        f.timeOut = "200";
        f.commType = 1;
        f.node = node;
        f.slaveId = "1";
        f.function = 1;
        f.offset = std::to_string(offset);
        f.ioType = 1;
        f.directory = paths.logFolder + "Good";
        f.valueFormat = 0;
        f.newFileInterval = "60";
        f.newFolderInterval = "24";
        f.title = name;
        return f;
    }
    // A failed assertion leaves only this method, not the caller, but still fails the test.
    void save(const WizardFields& f) const {
        ASSERT_TRUE(SaveChannelFile(paths.channelFolder, f, key)) << f.channelName;
    }
    std::string chn(const std::string& name) const { return paths.channelFolder + name + ".chn"; }
    void conf(const std::string& text) const { test::writeFile(paths.confFile, text); }
    // Writes the whole device file anew, so the last call wins. `names` needs a semicolon after
    // each channel, as in "G0;B;G1;".
    void list(const std::string& names) const {
        conf("DEVICES=" + key + ";\r\n" + key + "=" + names + "\r\nSet" + key + "=1;0;\r\n");
    }
    // The channel file of `name` with the line of `key` replaced or added (an empty line:
    // removed).
    void editKey(const std::string& name, const std::string& key, const std::string& line) const {
        // The file must exist already, so save() comes before editKey(). The parameter `key` hides
        // the member of the same name here.
        KeyValueFile kv;
        ASSERT_TRUE(kv.load(chn(name)));
        std::string text;
        bool replaced = false;
        // rfind from position 0 matches only at the start of a line, so editing "Offset" leaves a
        // "ScaleOffset=" line alone.
        for (const std::string& l : kv.lines())
            if (l.rfind(key + "=", 0) == 0) {
                if (!line.empty()) text += line + "\r\n";
                replaced = true;
            } else {
                text += l + "\r\n";
            }
        // A key the file does not hold is appended at the end; asking to remove such a key drops
        // no line.
        if (!replaced && !line.empty()) text += line + "\r\n";
        test::writeFile(chn(name), text);
    }
    // A third channel B on the same device, listed between the good ones; its register 10
    // holds 42.
    void addB(const std::string& key = {}, const std::string& line = {}) const {
        // The edit needs the file that save() has just written. Without a key B stays a good
        // channel; a key with an empty line takes that key out. Listing B between the others shows
        // that channels both before and after the damaged one go on.
        save(channel("B", 10));
        if (!key.empty()) editKey("B", key, line);
        list("G0;B;G1;");
    }
    // A channel S on a serial port that is not there, whose device has the record `set`.
    void addSerial(const std::string& set) const {
        // The device file then lists two devices: the node with G0 and G1, which must keep
        // logging, and the absent port with S alone. The port cannot be opened whatever `set`
        // says, so these cases check the messages and the node's channels, not readings of S.
        WizardFields s = channel("S", 0);
        s.commType = 0;
        s.comPort = kAbsentPort;
        save(s);
        conf("DEVICES=" + key + ";" + kAbsentPort + ";\r\n" + key + "=G0;G1;\r\nSet" + key +
             "=1;0;\r\n" + kAbsentPort + "=S;\r\nSet" + kAbsentPort + "=" + set + "\r\n");
    }
    static constexpr const char* kAbsentPort = "/dev/tessarin-absent-port";
};

// One damage with what must follow from it. The defaults fit the usual case, in which both good
// channels go on logging.
struct Case {
    std::string name;
    // Applied to a folder that already holds good files for G0 and G1 and a device file listing
    // them; it may add to these or overwrite them.
    std::function<void(const Folder&)> damage;
    std::vector<std::string> said;  // each on standard error
    // False where conf.ini itself cannot be read, since no channel is known then.
    bool goodChannelsLog = true;
    std::string alsoLogs = {};  // a further data log the run must write, under the program folder
    std::string logsNothing = {};  // a channel of the "Good" folder that must log no record
};

// A key of B set to a value that no channel can run with: B is skipped, naming its file,
// the key and the value.
Case badKey(const std::string& key, const std::string& value) {
    // badKey("Offset", "70000") puts the line Offset=70000 into B.chn and expects both "B.chn
    // skipped" and "Offset" is '70000', the key in its quotes. The lambda copies its strings, as
    // it runs long after this function has returned.
    return {"B with " + key + "=" + value,
            [=](const Folder& f) { f.addB(key, key + "=" + value); },
            {"B.chn skipped", "\"" + key + "\" is '" + value + "'"}};
}

// A "Set" record of the serial device that cannot work: named with the item and its value.
Case badSerialSet(const std::string& record, const std::string& said) {
    // Three texts are expected: the record's name, the faulty item, and that default settings are
    // used in its place.
    return {"serial record " + record,
            [=](const Folder& f) { f.addSerial(record); },
            {"\"Set" + std::string(Folder::kAbsentPort) + "\"", said, "default settings"}};
}

// Prepares all folders first, then runs the loggers side by side against one simulator and checks
// them one after another. The test thus takes about as long as one run of 3 s instead of that time
// for each case.
TEST(DamagedProgramFolder, EachDamageIsNamedAndTheGoodChannelsKeepLogging) {
    const std::string binary = test::headlessBinary();
    // The test runs a separate program, so it is skipped instead of failed where that program has
    // not been built.
    if (!fs::exists(binary)) GTEST_SKIP() << "tessarin-headless not built";
    // One server answers the loggers of all the cases, so it must stay alive until the last of
    // them has ended.
    SimServer sim(SimConfig{});
    ASSERT_TRUE(sim.start()) << sim.error();
    const int port = sim.boundPort();
    char keyText[32];
    // Five digits with leading zeros: port 5020 becomes 05020. The text takes at most 22 bytes
    // with its end mark, so 32 are enough.
    std::snprintf(keyText, sizeof keyText, "127.000.000.001:%05d", port);
    const std::string key = keyText;

    // With ".chn" this makes 254 bytes, just within the usual limit of 255 for a file name, so the
    // channel file can be created; with "_1.txt" it would be 256 and no longer fit.
    const std::string longName(250, 'x');
    std::vector<Case> cases = {
        {"node record with protocol 3",
         [](const Folder& f) {
             // The channel list stands before DEVICES here, unlike in the next case, so the record
             // must be found whatever the order of the lines.
             f.conf(f.key + "=G0;G1;\r\nDEVICES=" + f.key + ";\r\nSet" + f.key + "=1;3;\r\n");
         },
         {"item 2 (the protocol) is '3'", "used as a node with Modbus RTU"}},
        {"node record with protocol -1",
         [](const Folder& f) {
             f.conf("DEVICES=" + f.key + ";\r\n" + f.key + "=G0;G1;\r\nSet" + f.key + "=1;-1;\r\n");
         },
         {"item 2 (the protocol) is '-1'", "used as a node with Modbus RTU"}},
        badSerialSet("0;9600;8;0;0;3;", "item 6 (the protocol) is '3'"),
        badSerialSet("0;9600;8;0;0;-1;", "item 6 (the protocol) is '-1'"),
        badSerialSet("0;9601;8;0;0;0;", "item 2 (the baud rate) is '9601'"),
        badSerialSet("0;9600;9;0;0;0;", "item 3 (the data bits) is '9'"),
        badSerialSet("0;9600;8;5;0;0;", "item 4 (the parity) is '5'"),
        badSerialSet("0;9600;8;0;3;0;", "item 5 (the stop bits) is '3'"),
        badSerialSet("0;9600;8;0;0;", "item 6 (the protocol) is missing"),
        badSerialSet("0;9600;8;0;0;nan;", "item 6 (the protocol) is 'nan'"),
        badSerialSet("7;9600;8;0;0;0;", "item 1 (the kind of device) is '7'"),
        {"serial port missing at start",
         [](const Folder& f) { f.addSerial("0;9600;8;0;0;0;"); },
         {std::string(Folder::kAbsentPort) + " : CANNOT BE OPENED, TRYING AGAIN"}},
        badKey("Offset", "65545"),
        badKey("Offset", "70000"),
        badKey("Offset", "-1"),
        badKey("Offset", "1e300"),
        badKey("Offset", "nan"),
        badKey("SlaveId", "abc"),
        badKey("Function", "7"),
        badKey("Function", "abc"),
        badKey("IOType", "5"),
        badKey("IOType", "1e300"),
        badKey("CommType", "2"),
        badKey("FormatFloat", "-1"),
        badKey("NewFileInterval", "-5"),
        badKey("NewFolderInterval", "abc"),
        badKey("WordOrder", "zzzz"),
        badKey("ScaleOffset", "inf"),
        {"scale that makes 42 infinite",
         [](const Folder& f) { f.addB("ScaleFactor", "ScaleFactor=1e308"); },
         {"B : SCALED VALUE OUT OF RANGE (RAW VALUE 42)"},
         true,
         {},
         "B"},
        {"channel name longer than a file name may be",
         [longName](const Folder& f) {
             f.addB();
             std::string text = test::readFile(f.chn("B"));
             // 13 is the length of "ChannelName=B". The name inside is changed along with the
             // file's own name, so the two agree and only the length is wrong.
             text.replace(text.find("ChannelName=B"), 13, "ChannelName=" + longName);
             test::writeFile(f.chn(longName), text);
             f.list("G0;" + longName + ";G1;");
         },
         {"skipped: The channel name is too long", "at most 200 characters"}},
        {"the same channel on two devices",
         [](const Folder& f) {
             const std::string other = "127.000.000.001:00009";
             // The other device comes first and claims G0, whose file names the device `key`. That
             // listing must be refused while G0 still logs under its own device.
             f.conf("DEVICES=" + other + ";" + f.key + ";\r\n" + other + "=G0;\r\n" + f.key +
                    "=G0;G1;\r\nSet" + other + "=1;0;\r\nSet" + f.key + "=1;0;\r\n");
         },
         {"G0.chn skipped: its \"ComPort\" names the device " + key +
          ", but the device file lists the channel under 127.000.000.001:00009."}},
        {"negative response time",
         [](const Folder& f) { f.addB("ResponseTime", "ResponseTime=-1"); },
         {"B.chn skipped", "\"ResponseTime\""}},
        {"huge response time",
         [](const Folder& f) { f.addB("ResponseTime", "ResponseTime=4000000000"); },
         {"B.chn skipped", "\"ResponseTime\""}},
        {"zero time-out",
         [](const Folder& f) { f.addB("TimeOut", "TimeOut=0"); },
         {"B.chn skipped", "\"TimeOut\""}},
        {"huge time-out against a silent slave",
         [](const Folder& f) {
             f.addB("TimeOut", "TimeOut=4000000000");
             // A time-out is used up only when no reply comes, hence the slave that stays silent.
             // The value 4000000000 is also beyond a signed 32-bit integer, which ends at
             // 2147483647.
             f.editKey("B", "SlaveId", "SlaveId=9");
         },
         {"B.chn skipped", "\"TimeOut\""}},
        {"broadcast slave id",
         [](const Folder& f) { f.addB("SlaveId", "SlaveId=0"); },
         {"B.chn skipped", "\"SlaveId\" is '0'"}},
        {"slave id beyond one byte",
         [](const Folder& f) { f.addB("SlaveId", "SlaveId=300"); },
         {"B.chn skipped", "\"SlaveId\" is '300'"}},
        {"read interval nan",
         [](const Folder& f) { f.addB("ReadInterval", "ReadInterval=nan"); },
         {"B.chn skipped", "\"ReadInterval\""}},
        {"read interval inf",
         [](const Folder& f) { f.addB("ReadInterval", "ReadInterval=inf"); },
         {"B.chn skipped", "\"ReadInterval\""}},
        {"read interval 1e300",
         [](const Folder& f) { f.addB("ReadInterval", "ReadInterval=1e300"); },
         {"B.chn skipped", "\"ReadInterval\""}},
        {"FIFO as a channel file",
         [](const Folder& f) {
             f.list("G0;B;G1;");
             // Opening a FIFO for reading normally blocks until a writer comes, and none does
             // here, so a logger that simply opened the file would hang. B is not saved before, as
             // mkfifo() fails when the name exists.
             ASSERT_EQ(mkfifo(f.chn("B").c_str(), 0644), 0);
         },
         {"B.chn", "not a regular file"}},
        {"channel listed twice",
         [](const Folder& f) { f.list("G0;G0;G1;"); },
         {"Channel G0 is listed twice"}},
        {"device listed twice",
         [](const Folder& f) {
             f.conf("DEVICES=" + f.key + ";" + f.key + ";\r\n" + f.key + "=G0;G1;\r\nSet" + f.key +
                    "=1;0;\r\n");
         },
         {"Device " + key + " is listed twice"}},
        {"channel file naming another channel",
         [](const Folder& f) {
             f.save(f.channel("X", 3));
             f.editKey("X", "ChannelName", "ChannelName=G1");
             // X comes first in the list and its file calls itself G1, so the real G1 further on
             // must not lose its place to it.
             f.list("X;G0;G1;");
         },
         {"X.chn skipped", "G1.chn"}},
        {"no Directory",
         [](const Folder& f) { f.addB("Directory", ""); },
         {},
         true,
         "Log/B_1/B_1.txt"},
        {"empty channel file",
         [](const Folder& f) {
             f.list("G0;B;G1;");
             test::writeFile(f.chn("B"), "");
         },
         {"B.chn skipped", "empty"}},
        {"truncated channel file",
         [](const Folder& f) {
             f.addB();
             const std::string text = test::readFile(f.chn("B"));
             // Cutting after a third leaves readable lines at the start, so the file fails for a
             // key that is missing and not as unreadable data.
             test::writeFile(f.chn("B"), text.substr(0, text.size() / 3));
         },
         {"B.chn skipped", "required key \"PointColor\" is missing"}},
        {"binary channel file",
         [](const Folder& f) {
             f.list("G0;B;G1;");
             // The length is given because the text holds zero bytes, at the first of which a
             // plain C string would end. The literal is split after \x7f because the E that
             // follows is a hex digit and would become part of the escape.
             test::writeFile(f.chn("B"), std::string("\x7f"
                                                     "ELF\x02\x01\x01\0\0\0=\x01\0",
                                                     14));
         },
         {"B.chn skipped", "damaged"}},
        {"channel file without TimeOut",
         [](const Folder& f) { f.addB("TimeOut", ""); },
         {"B.chn skipped", "required key \"TimeOut\" is missing"}},
        {"node key without its Set record",
         [](const Folder& f) { f.conf("DEVICES=" + f.key + ";\r\n" + f.key + "=G0;G1;\r\n"); },
         {"\"Set" + key + "\" record is missing", "Ethernet node"}},
        {"node key whose Set record says serial port",
         [](const Folder& f) {
             f.conf("DEVICES=" + f.key + ";\r\n" + f.key + "=G0;G1;\r\nSet" + f.key +
                    "=0;9600;8;0;0;0;\r\n");
         },
         {"record describes a serial port", "Ethernet node"}},
        {"binary device file",
         [](const Folder& f) {
             // Eight bytes counted explicitly, again because of the zero byte after "DEV".
             test::writeFile(f.paths.confFile, std::string("DEV\0\x01\x02\xff\xfe", 8));
         },
         {"conf.ini could not be read", "damaged"},
         false},
        {"device file is a folder",
         [](const Folder& f) {
             // The file written by list() has to go first, since a folder cannot be created under
             // a name that a file holds.
             fs::remove(f.paths.confFile);
             fs::create_directories(f.paths.confFile);
         },
         {"conf.ini could not be read", "folder"},
         false},
    };

    test::TempDir tmp;
    // Taken before any logger starts, for comparison once they have all ended.
    const std::set<std::string> rootBefore = entriesOf("/");
    struct Run {
        Folder folder;
        // `cwd` is an empty folder of the run's own, so a file written to a relative path shows up
        // there. `output` is the file that receives what the logger prints.
        std::string cwd, output;
        pid_t pid = -1;
    };
    std::vector<Run> runs;
    // Run k belongs to case k: the checks below pair the two lists by index, so they must keep the
    // same order.
    for (size_t k = 0; k < cases.size(); ++k) {
        const std::string base = tmp.str() + "/case" + std::to_string(k);
        Run run;
        run.folder.home = base + "/home";
        run.folder.paths = ProgramPaths::under(run.folder.home);
        run.folder.key = key;
        run.folder.node = "127.0.0.1:" + std::to_string(port);
        run.cwd = base + "/cwd";
        run.output = base + "/output.txt";
        fs::create_directories(run.cwd);
        fs::create_directories(run.folder.paths.channelFolder);
        // The good channels and their list come before the damage, because some damages edit or
        // remove these files.
        run.folder.save(run.folder.channel("G0", 0));
        run.folder.save(run.folder.channel("G1", 1));
        run.folder.list("G0;G1;");
        cases[k].damage(run.folder);
        runs.push_back(run);
    }
    for (Run& run : runs)
        run.pid = test::spawnWithOutput({binary, "--home", run.folder.home, "--seconds", "3"},
                                        run.output, run.cwd);
    // A single limit for all the runs together: they started at about the same time, so a logger
    // that hangs uses up the time once and not once for each case.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (size_t k = 0; k < runs.size(); ++k) {
        const Case& c = cases[k];
        const Run& run = runs[k];
        ASSERT_GT(run.pid, 0) << c.name;
        EXPECT_EQ(test::waitExitUntil(run.pid, deadline), 0) << c.name;
        // Read only after the wait, when the logger has normally ended and its output is complete.
        const std::string out = test::readFile(run.output);
        for (const std::string& text : c.said)
            EXPECT_NE(out.find(text), std::string::npos) << c.name << ": " << text << "\n" << out;
        // Messages put a name before the colon, as in "B : SCALED VALUE OUT OF RANGE"; two spaces
        // there mean that the name was empty.
        EXPECT_EQ(out.find("  : "), std::string::npos) << c.name << ": a channel without name\n"
                                                       << out;
        if (c.goodChannelsLog)
            for (const char* g : {"G0", "G1"}) {
                // The channel's name occurs twice: G0 logs to Good/G0_1/G0_1.txt.
                const std::string file =
                    run.folder.paths.logFolder + "Good/" + g + "_1/" + g + "_1.txt";
                EXPECT_GE(test::readDataLogText(file).records.size(), 5u) << c.name << ": " << g << "\n"
                                                                      << out;
            }
        // Used for B with the factor 1e308: 42 times that is beyond the largest double, about
        // 1.8e308, so no reading can be written as a number.
        if (!c.logsNothing.empty()) {
            const std::string file = run.folder.paths.logFolder + "Good/" + c.logsNothing + "_1/" +
                                     c.logsNothing + "_1.txt";
            EXPECT_TRUE(test::readDataLogText(file).records.empty()) << c.name << "\n"
                                                                 << test::readFile(file);
        }
        if (!c.alsoLogs.empty()) {
            // The path starts at the home folder because a channel without a Directory logs
            // outside "Good".
            EXPECT_GE(test::readDataLogText(run.folder.home + "/" + c.alsoLogs).records.size(), 5u)
                << c.name;
        }
        EXPECT_TRUE(entriesOf(run.cwd).empty()) << c.name;
    }
    // An empty directory joined to a name by a slash would give a path such as /B_1, which shows
    // as a new entry here. The check comes after the last wait, so it covers all the runs.
    EXPECT_EQ(entriesOf("/"), rootBefore) << "written at the file system's root";
}

}  // namespace
}  // namespace tessarin
