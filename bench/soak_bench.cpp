// A soak of the whole core under churn and faulty slaves: 100 channels on 4 devices against
// in-process simulated slaves (spoiled checksums, dropped requests, split replies, replies
// later than the time-out), with starts, stops, restarts, removals and log-directory changes
// at random every few hundred milliseconds. At the end every sample the program reported must
// be in exactly one data log file of its own channel, with the slave's value for that
// register, record numbers without gaps and no record dated outside the run; memory and open
// files must be flat. First a logger is killed with SIGKILL and the records it lost are
// counted; last, slaves that answer later than the time-out (late_slaves.h) are read through
// several channels each and the records holding another register's value are counted.
//
//   bench_soak_bench [--minutes M] [--seed S] [--kill-after SECONDS] [--seconds LATE_S]
//                    [--late-only]
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/date_time.h"
#include "acquisition/node_address.h"
#include "channels/channel_manager.h"
#include "kill_loss.h"
#include "late_slaves.h"
#include "sim/sim_server.h"

using namespace tessarin;
using tessarin::bench::KillLoss;
using tessarin::bench::MeasureKillLoss;
using tessarin::bench::SampleCounter;
namespace fs = std::filesystem;
using SteadyTime = std::chrono::steady_clock::time_point;

namespace {

// Keeps two separate accounts of the samples and compares them: what the manager's queue
// delivered, spooled to a file by Recorder, and what readLogs finds on disk. runSoak adds the
// channels, lets dice choose the actions and drains the queue on the same thread; only when the
// manager is gone does verify match the accounts by time and value, in both directions. runKill
// uses the same kind of channels for a logger that is killed and compares counts only. main runs
// the kill, the soak and the late slaves in that order and fails if one of them failed.
constexpr int kDevices = 4;
constexpr int kChannelsPerDevice = 25;
// Each channel reads register 9 (the slave id) of an id of its own, so a record in the wrong
// channel's file shows by its value; ids are used again only when all have been used.
constexpr int kSlaveIds = 247;
constexpr uint32_t kIdRegister = 9;
constexpr const char* kLateTimeOutMs = "100";  // the delayed slave answers after 150 ms...
constexpr const char* kFairTimeOutMs = "300";  // ...within this one

class YesPrompts final : public Prompts {
public:
    // A yes to every question lets stops, removals and restarts go through without a user.
    bool askYesNo(const std::string&, const std::string&, Destroys) override { return true; }
    void showMessage(const std::string& text, const std::string& title) override {
        // Every message counts as a refusal, but only the first five are printed, so a long run
        // does not flood the output.
        ++refusals;
        if (refusals <= 5) std::fprintf(stderr, "  refused: %s: %s\n", title.c_str(), text.c_str());
    }
    int refusals = 0;
};

class CountingViews final : public ChannelViews {
public:
    void messageShown(const std::string& text) override {
        if (!text.empty()) ++messages;
    }
    int messages = 0;
};

// Both parts stay text, so they can be matched with the files character by character, without
// rounding.
struct Reported {
    std::string time;  // as the files write it
    std::string value;
};

// Pairs each sample with the value that names its channel. Devices interleave in the queue,
// but each device delivers its sample and then its value. The samples go to a spool file, so
// that the process's memory is the logger's own; load() reads them back at the end.
class Recorder final : public AcquisitionViews {
public:
    // The map is held by reference: runSoak passes it empty and fills it as channels are added. It
    // must outlive the recorder.
    explicit Recorder(const std::map<std::string, int>& deviceOf, const std::string& spool = {})
        : deviceOf_(deviceOf), spoolPath_(spool) {
        if (!spool.empty()) spool_.open(spool, std::ios::binary | std::ios::trunc);
    }
    void appendSample(int d, int, double t, const std::string& text) override {
        // One sample waits per device, under the manager's device number, until the value that
        // names its channel arrives.
        pending_[d] = {formatDays(t, '.'), text};
    }
    void setChannelValue(const std::string& name, const std::string& text) override {
        const auto it = deviceOf_.find(name);
        const auto p = it == deviceOf_.end() ? pending_.end() : pending_.find(it->second);
        // A value counts only if its channel is known, a sample is waiting on that device and both
        // carry the same text. Anything else goes to unpaired and never reaches the spool.
        if (p == pending_.end() || p->second.value != text) {
            ++unpaired;
            return;
        }
        if (spool_.is_open()) spool_ << name << ';' << p->second.time << ';' << text << '\n';
        // Once paired, the sample is gone, so a second value without a new sample cannot be
        // counted twice.
        pending_.erase(p);
        ++total;
    }
    void setMessage(const std::string&) override { ++messages; }

    void load() {
        // Closing writes out what is still buffered; without it the last samples would be absent
        // from the account. Call load() only after the last drain.
        spool_.close();
        std::ifstream in(spoolPath_, std::ios::binary);
        for (std::string line; std::getline(in, line);) {
            const size_t a = line.find(';'), b = line.find(';', a + 1);
            samples[line.substr(0, a)].push_back(
                {line.substr(a + 1, b - a - 1), line.substr(b + 1)});
        }
    }

    std::map<std::string, std::vector<Reported>> samples;  // after load()
    long total = 0, unpaired = 0, messages = 0;

private:
    const std::map<std::string, int>& deviceOf_;
    std::string spoolPath_;
    std::ofstream spool_;
    std::map<int, Reported> pending_;
};

struct Resources {
    long rssKb = 0;
    int fds = 0;
};

Resources resources() {
    Resources r;
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    // statm counts in pages. With pages of 4096 bytes the factor is 4, so 2500 resident pages are
    // 10000 kB.
    r.rssKb = resident * (sysconf(_SC_PAGESIZE) / 1024);
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
        (void)e;
        // The count includes the open statm stream and the directory being listed. Both are there
        // in every reading, so they do not look like growth.
        ++r.fds;
    }
    return r;
}

struct SoakChannel {
    std::string name;
    int device = 0;
    int slaveId = 0;
    // The complete wizard input of the channel, kept because the wizard is filled again before
    // every click. A directory change is stored here too, so later actions use the new place.
    WizardFields fields;
    enum State { Running, Stopped, Removed } state = Running;
    std::string history = "started";  // what was done to it, for the examples of faults
};

WizardFields channelFields(const std::string& name, int device, int slaveId, uint16_t port,
                           const std::string& dir) {
    WizardFields f;
    f.channelName = name;
    f.groupName = "Soak" + std::to_string(device);
    f.readInterval = "0.1";
    f.responseTime = "5";
    // On device 3 an even slave id such as 4 gives up after 100 ms, before the reply at 150 ms,
    // while an odd one such as 5 waits 300 ms and gets it. Time-outs and good replies are thus
    // mixed on one connection.
    f.timeOut = device == 3 && slaveId % 2 == 0 ? kLateTimeOutMs : kFairTimeOutMs;
    f.commType = 1;
    f.node = "127.0.0.1:" + std::to_string(port);
    f.slaveId = std::to_string(slaveId);
    f.function = slaveId % 3 == 0 ? 2 : 1;  // input or holding registers
    f.offset = std::to_string(kIdRegister);
    f.ioType = 1;  // U16
    f.directory = dir;
    f.valueFormat = 0;
    f.newFileInterval = "1";  // new files during the run, too
    f.newFolderInterval = "24";
    f.title = name;
    return f;
}

struct Record {
    long number = 0;
    std::string time, value;
    std::string file;
};

// Every record of every data log file under root, by the channel name of its header;
// files whose header names another channel than their folder are counted as misfiled.
std::map<std::string, std::vector<Record>> readLogs(const fs::path& root, long& misfiled) {
    std::map<std::string, std::vector<Record>> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file() || e.path().extension() != ".txt") continue;
        const std::string stem = e.path().stem().string();
        // Error logs are not data. The length test comes first because size() - 6 would wrap round
        // for a shorter name.
        if (stem.size() > 6 && stem.compare(stem.size() - 6, 6, "_error") == 0) continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::string name, title, format, line;
        std::getline(in, name);
        std::getline(in, title);
        std::getline(in, format);
        if (!name.empty() && name.back() == '\r') name.pop_back();
        const std::string folder = e.path().parent_path().filename().string();
        // rfind(..., 0) == 0 means "starts with". The underscore is part of the test, or a folder
        // of D0N12 would pass for channel D0N1.
        if (folder.rfind(name + "_", 0) != 0 || stem.rfind(name + "_", 0) != 0) ++misfiled;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            // When there is no semicolon at all, a + 1 wraps to 0 and the second search is still
            // valid; the next line then drops the text. A reported sample whose record was cut
            // short like this turns up as missing.
            const size_t a = line.find(';'), b = line.find(';', a + 1);
            if (a == std::string::npos || b == std::string::npos) continue;
            out[name].push_back({std::atol(line.substr(0, a).c_str()),
                                 line.substr(a + 1, b - a - 1), line.substr(b + 1),
                                 e.path().string()});
        }
    }
    return out;
}

struct Verdict {
    long reported = 0, records = 0, missing = 0, duplicated = 0, unreported = 0;
    long wrongValue = 0, numberGaps = 0, outsideRun = 0, misfiled = 0;
    std::vector<std::string> examples;  // a few of each kind of fault, to start looking
    void example(const std::string& kind, const std::string& text) {
        // Keeps at most three examples of a kind, recognised by the kind at the start of the text,
        // so one frequent fault does not crowd out the others.
        if (std::count_if(examples.begin(), examples.end(),
                          [&](const std::string& e) { return e.rfind(kind, 0) == 0; }) < 3)
            examples.push_back(kind + ": " + text);
    }
};

Verdict verify(const fs::path& logRoot, const std::vector<SoakChannel>& channels,
               const Recorder& rec, double runStart, double runEnd) {
    Verdict v;
    const auto logs = readLogs(logRoot, v.misfiled);
    std::map<std::string, int> slaveOf;
    for (const SoakChannel& c : channels) slaveOf[c.name] = c.slaveId;
    for (const auto& [name, records] : logs) {
        v.records += long(records.size());
        // Records under a name the run never used cannot be checked against a slave, so all of
        // them count as misfiled and skip the other tests.
        if (!slaveOf.count(name)) {
            v.misfiled += long(records.size());
            continue;
        }
        // The register read holds the slave's own id, so a channel on slave 17 must have "17" in
        // every record; an "18" came from elsewhere.
        const std::string expected = std::to_string(slaveOf[name]);
        std::map<std::string, int> onDisk;
        for (const Record& r : records) {
            const std::string where = name + " " + r.time + ";" + r.value + " in " + r.file;
            if (r.value != expected) {
                ++v.wrongValue;
                v.example("wrong value", where + " (slave " + expected + ")");
            }
            const double t = std::atof(r.time.c_str());
            if (t < runStart || t > runEnd) {
                ++v.outsideRun;
                v.example("outside the run", where);
            }
            // Counted rather than just noted, so that two samples with the same time and value
            // need two records.
            ++onDisk[r.time + ";" + r.value];
        }
        // Records are numbered in sampling order; a new folder (never within this run) would
        // start again at 1.
        std::vector<Record> byTime = records;
        // Times are compared as text, which is time order as long as they have the same number of
        // digits before the point.
        std::sort(byTime.begin(), byTime.end(),
                  [](const Record& a, const Record& b) { return a.time < b.time; });
        // Neighbours must differ by exactly 1. 7 followed by 9 is one gap, 7 followed by 12 is
        // also one, and 7 followed by 7 counts as well. The first number is not tested.
        for (size_t k = 1; k < byTime.size(); ++k)
            if (byTime[k].number != byTime[k - 1].number + 1) {
                ++v.numberGaps;
                v.example("number gap", name + " " + std::to_string(byTime[k - 1].number) +
                                            " then " + std::to_string(byTime[k].number) + " in " +
                                            byTime[k].file);
            }
        const auto it = rec.samples.find(name);
        std::map<std::string, int> reported;
        if (it != rec.samples.end())
            for (const Reported& r : it->second) ++reported[r.time + ";" + r.value];
        for (const auto& [key, n] : onDisk) {
            // Three records for one reported sample add 2 to duplicated; three records for none
            // add 3 to unreported.
            const int want = reported.count(key) ? reported[key] : 0;
            if (n > want) {
                (want == 0 ? v.unreported : v.duplicated) += n - want;
                v.example(want == 0 ? "never reported" : "duplicated", name + " " + key);
            }
        }
    }
    std::map<std::string, std::string> historyOf;
    for (const SoakChannel& c : channels) historyOf[c.name] = c.history;
    // The second pass starts from the reported samples, because a channel without any file does
    // not appear in the logs and the first pass cannot notice it. Here its whole list counts as
    // missing.
    for (const auto& [name, samples] : rec.samples) {
        v.reported += long(samples.size());
        std::map<std::string, int> onDisk;
        if (const auto it = logs.find(name); it != logs.end())
            for (const Record& r : it->second) ++onDisk[r.time + ";" + r.value];
        std::map<std::string, int> wanted;
        for (const Reported& r : samples) ++wanted[r.time + ";" + r.value];
        for (const auto& [key, n] : wanted) {
            const int have = onDisk.count(key) ? onDisk[key] : 0;
            if (have < n) {
                v.missing += n - have;
                v.example("missing", name + " " + key + " (" + historyOf[name] + ")");
            }
        }
    }
    return v;
}

// Device 0 spoils checksums, 1 (ASCII) drops requests, 2 splits its replies, 3 answers late;
// any other number has no faults.
std::unique_ptr<SimServer> startSlave(int device) {
    SimConfig config;
    config.framing = device == 1 ? SimFraming::Ascii : SimFraming::Rtu;
    // The default ids go first, so that exactly 1 to 247 are served.
    config.slaveIds.clear();
    for (int id = 1; id <= kSlaveIds; ++id) config.slaveIds.push_back(uint8_t(id));
    // Each slave has a seed of its own that does not depend on --seed, which steers only the
    // actions.
    config.seed = uint64_t(device) + 7;
    switch (device) {
        case 0:
            config.faults.badCrcPercent = 5;
            break;
        case 1:
            config.faults.noReplyPercent = 5;
            break;
        case 2:
            config.faults.split = true;
            break;
        case 3:
            config.faults.delayMs = 150;
            break;
        default:
            break;
    }
    auto sim = std::make_unique<SimServer>(config);
    // The caller gets null on failure and must test for it before asking for the port.
    if (!sim->start()) {
        std::fprintf(stderr, "cannot start a simulated slave: %s\n", sim->error().c_str());
        return nullptr;
    }
    return sim;
}

int runSoak(double minutes, uint64_t seed) {
    const fs::path home = fs::temp_directory_path() / ("tessarin-soak-" + std::to_string(getpid()));
    // An earlier process may have had the same pid. Files it left behind would be read as records
    // of this run.
    fs::remove_all(home);
    fs::create_directories(home);
    const fs::path logRoot = home / "Log";

    std::vector<std::unique_ptr<SimServer>> slaves;
    for (int d = 0; d < kDevices; ++d) {
        slaves.push_back(startSlave(d));
        if (!slaves.back()) return 1;
    }

    CountingViews views;
    YesPrompts prompts;
    ChannelManagerOptions options;
    // Chart points would grow with every sample and hide what the logger itself uses.
    options.keepChartPoints = false;
    // An empty list keeps the run independent of the serial ports of the machine.
    options.listPorts = [] { return std::vector<std::string>{}; };
    auto manager = std::make_unique<ChannelManager>(ProgramPaths::under(home.string() + "/"), views,
                                                    prompts, options);
    manager->FormCreate();
    // Slave 1 alone speaks ASCII, and the manager has to know this before the first channel with
    // that address is added.
    manager->AddNodeDevice("127.0.0.1:" + std::to_string(slaves[1]->boundPort()), kProtocolAscii);

    std::vector<SoakChannel> channels;
    std::map<std::string, int> deviceOf;
    Recorder recorder(deviceOf, (home / "reported.txt").string());
    int nextName = 0, nextDir = 0;
    std::vector<std::set<int>> freeIds(kDevices);
    std::vector<int> nextId(kDevices, 1);
    for (int d = 0; d < kDevices; ++d)
        for (int id = 1; id <= kSlaveIds; ++id) freeIds[size_t(d)].insert(id);

    const auto drain = [&] { manager->deliveries().drainTo(recorder); };
    const auto apply = [&](const WizardFields& f) { manager->wizard() = f; };
    const auto addChannel = [&](int d) {
        auto& ids = freeIds[size_t(d)];
        if (ids.empty()) return false;
        int& fresh = nextId[size_t(d)];
        // Ids never used come first, from 1 to 247; after that the lowest id given back by a
        // removed channel is taken. With no id free the channel is not added.
        const int id = fresh <= kSlaveIds ? fresh++ : *ids.begin();
        ids.erase(id);
        SoakChannel c;
        c.name = "D" + std::to_string(d) + "N" + std::to_string(nextName++);
        c.device = d;
        c.slaveId = id;
        c.fields = channelFields(c.name, d, id, slaves[size_t(d)]->boundPort(),
                                 (logRoot / "Main").string());
        apply(c.fields);
        manager->AddChannelClick(true);
        int device = -1, slot = -1;
        // The manager chooses its own device number, which need not be d, and Recorder is called
        // with the manager's. The entry is made before the next drain, so the channel's first
        // samples already find it.
        if (manager->FindChannel(c.name, device, slot)) deviceOf[c.name] = device;
        channels.push_back(c);
        return true;
    };

    // Taken before the first channel starts, as runEnd is taken after the last has stopped, so
    // every proper record lies between the two.
    const double runStart = nowDateTime();
    for (int d = 0; d < kDevices; ++d)
        for (int k = 0; k < kChannelsPerDevice; ++k) addChannel(d);

    // The same seed repeats the sequence of draws, but how many actions fit into the run still
    // depends on timing.
    std::mt19937_64 dice(seed);
    // The pointer leads into the channels vector and is good only until addChannel appends to it,
    // so use it within one action and do not keep it.
    const auto pick = [&](SoakChannel::State state) -> SoakChannel* {
        std::vector<SoakChannel*> some;
        for (SoakChannel& c : channels)
            if (c.state == state) some.push_back(&c);
        if (some.empty()) return nullptr;
        return some[dice() % some.size()];
    };
    std::map<std::string, long> actions;
    const auto started = std::chrono::steady_clock::now();
    const auto end = started + std::chrono::duration<double>(minutes * 60);
    auto nextAction = started;
    auto lastReport = started;
    // Taken about once a second; a socket being reconnected counts for a moment, so the
    // medians of the second tenth and of the last tenth of the run are compared.
    std::vector<std::pair<double, Resources>> taken;
    auto nextTaken = started;
    while (std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        drain();
        const auto now = std::chrono::steady_clock::now();
        if (now >= nextTaken) {
            nextTaken = now + std::chrono::seconds(1);
            // The moment is stored as a fraction of the run, 0 at the start and about 1 at the
            // end, so the windows below suit any length.
            taken.emplace_back((now - started) / (end - started), resources());
        }
        if (now - lastReport > std::chrono::seconds(15)) {
            lastReport = now;
            std::printf("  %.0f s: %ld samples reported\n",
                        std::chrono::duration<double>(now - started).count(), recorder.total);
            std::fflush(stdout);
        }
        if (now < nextAction) continue;
        // Between 150 and 499 ms until the next action.
        nextAction = now + std::chrono::milliseconds(150 + dice() % 350);
        // The five actions are equally likely. One that finds no channel in the state it needs
        // does nothing and is not counted.
        switch (dice() % 5) {
            case 0:
                if (SoakChannel* c = pick(SoakChannel::Running)) {
                    apply(c->fields);
                    manager->StopChannelClick();
                    c->state = SoakChannel::Stopped;
                    c->history += ", stopped";
                    ++actions["stop"];
                }
                break;
            case 1:
                if (SoakChannel* c = pick(SoakChannel::Stopped)) {
                    apply(c->fields);
                    manager->AddChannelClick(true);
                    c->state = SoakChannel::Running;
                    c->history += ", restarted";
                    ++actions["restart"];
                }
                break;
            case 2:
                if (SoakChannel* c =
                        dice() % 2 ? pick(SoakChannel::Running) : pick(SoakChannel::Stopped)) {
                    apply(c->fields);
                    manager->DeleteChannelClick();
                    // The entry stays in the list after removal: verify still needs its slave id
                    // and history for the files it left behind.
                    c->state = SoakChannel::Removed;
                    c->history += ", removed";
                    // Giving the id back lets a later channel of the same device read this slave
                    // again, under a new name.
                    freeIds[size_t(c->device)].insert(c->slaveId);
                    ++actions["remove"];
                }
                break;
            case 3:
                if (addChannel(int(dice() % kDevices))) ++actions["new"];
                break;
            default:
                if (SoakChannel* c = pick(SoakChannel::Running)) {
                    // The stop goes out with the old directory and the restart with the new one,
                    // so the wizard has to be filled twice. The number in the folder name only
                    // rises, so no directory is used again.
                    apply(c->fields);
                    manager->StopChannelClick();
                    c->fields.directory =
                        (logRoot / ("Moved" + std::to_string(nextDir++))).string();
                    apply(c->fields);
                    manager->AddChannelClick(true);
                    c->history += ", moved to " + c->fields.directory;
                    ++actions["directory change"];
                }
                break;
        }
    }
    drain();
    const auto median = [&](double from, double to) {
        std::vector<long> rss;
        std::vector<int> fds;
        for (const auto& [at, r] : taken)
            if (at >= from && at < to) {
                rss.push_back(r.rssKb);
                fds.push_back(r.fds);
            }
        if (rss.empty()) return Resources{};
        // Memory and open files get their medians separately, so the two figures may come from
        // different readings. For an even count the upper of the two middle values is taken.
        std::nth_element(rss.begin(), rss.begin() + rss.size() / 2, rss.end());
        std::nth_element(fds.begin(), fds.begin() + fds.size() / 2, fds.end());
        return Resources{rss[rss.size() / 2], fds[fds.size() / 2]};
    };
    // In a run of one minute the first window covers seconds 6 to 12, about six readings. The
    // upper limit is 1.01 because the last reading can fall just after the planned end.
    const Resources early = median(0.1, 0.2), late = median(0.9, 1.01);
    // The order matters. Stopping comes first, then a drain for what was still queued, since those
    // samples would otherwise look never reported. The manager is destroyed before the files are
    // read, and the slaves go only when nobody is polling them.
    manager->StopAllChannels();
    drain();
    manager.reset();
    const double runEnd = nowDateTime();
    slaves.clear();
    recorder.load();

    std::printf("\nsoak: %.1f min, seed %llu, %zu channels over the run\n", minutes,
                (unsigned long long)seed, channels.size());
    for (const auto& [what, n] : actions) std::printf("  %-17s %ld\n", what.c_str(), n);
    std::printf("  refused actions   %d\n", prompts.refusals);
    std::printf("  panel messages    %ld (error texts and reports)\n", recorder.messages);
    long perDevice[kDevices] = {};
    for (const auto& [name, samples] : recorder.samples)
        perDevice[name[1] - '0'] += long(samples.size());
    std::printf(
        "  samples by device %ld (bad CRC), %ld (ASCII, dropped requests), %ld (split "
        "replies), %ld (late replies)\n",
        perDevice[0], perDevice[1], perDevice[2], perDevice[3]);
    if (recorder.unpaired)
        std::printf("  samples without their channel's value: %ld\n", recorder.unpaired);

    const Verdict v = verify(logRoot, channels, recorder, runStart, runEnd);
    // Hands the result back for pass &=, which does not stop at the first failure, so every row is
    // printed.
    const auto row = [](const char* what, long n, bool good) {
        std::printf("  %-44s %10ld  %s\n", what, n, good ? "ok" : "FAIL");
        return good;
    };
    std::printf("\nrecords\n");
    bool pass = true;
    std::printf("  %-44s %10ld\n", "samples reported", v.reported);
    std::printf("  %-44s %10ld\n", "records on disk", v.records);
    pass &= row("reported samples not on disk", v.missing, v.missing == 0);
    pass &= row("samples on disk more than once", v.duplicated, v.duplicated == 0);
    pass &= row("records never reported", v.unreported, v.unreported == 0);
    pass &= row("records in another channel's file", v.misfiled, v.misfiled == 0);
    pass &= row("records with another register's value", v.wrongValue, v.wrongValue == 0);
    pass &= row("gaps in record numbers", v.numberGaps, v.numberGaps == 0);
    pass &= row("records dated outside the run", v.outsideRun, v.outsideRun == 0);
    for (const std::string& e : v.examples) std::printf("    e.g. %s\n", e.c_str());
    std::printf("\nresources (medians over the second tenth and the last tenth of the run)\n");
    std::printf("  RSS            %8ld kB  %8ld kB\n", early.rssKb, late.rssKb);
    std::printf("  open files     %8d     %8d\n", early.fds, late.fds);
    // One more open file is enough to fail; fewer are fine.
    pass &= row("open files grown", late.fds - early.fds, late.fds <= early.fds);
    std::printf("\nsoak: %s\n", pass ? "PASS" : "FAIL");
    fs::remove_all(home);
    return pass ? 0 : 1;
}

// --- records lost at a kill -9 ---

constexpr int kKillChannels = 20;

// The logger that is killed: one simulated slave and 20 channels at 10 Hz through the channel
// manager, each sample counted as the user-interface thread takes it from the queue.
[[noreturn]] void logUntilKilled(SampleCounter& counter, const std::string& dir) {
    // kDevices is one past the faulty devices and selects the slave without faults, so slave
    // errors do not mix with the loss from the kill.
    auto sim = startSlave(kDevices);
    // _exit leaves at once, without exit handlers and without writing out stdio buffers copied
    // from the parent by the fork.
    if (!sim) _exit(1);
    CountingViews views;
    YesPrompts prompts;
    ChannelManagerOptions options;
    options.keepChartPoints = false;
    options.listPorts = [] { return std::vector<std::string>{}; };
    ChannelManager manager(ProgramPaths::under(dir + "/"), views, prompts, options);
    manager.FormCreate();
    for (int k = 0; k < kKillChannels; ++k) {
        // Slave ids 1 to 20, one per channel. Passing 0 as the device gives them all the longer
        // time-out.
        manager.wizard() =
            channelFields("K" + std::to_string(k), 0, k + 1, sim->boundPort(), dir + "/Log");
        manager.AddChannelClick(true);
    }
    // The qualified name matters: this is the counting class of the bench namespace, not the one
    // of the same name above, and it adds to the shared counter.
    bench::CountingViews counting(counter);
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        manager.deliveries().drainTo(counting);
    }
}

int runKill(double seconds) {
    const fs::path dir = fs::temp_directory_path() / ("tessarin-kill-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string dirText = dir.string();
    const KillLoss loss = MeasureKillLoss(seconds, dirText + "/Log", [&](SampleCounter& counter) {
        logUntilKilled(counter, dirText);
    });
    // 20 channels at 10 Hz make 200 samples a second, so the limit of one second is about 200 lost
    // records.
    const bool good = loss.lostSeconds() <= 1.0;
    std::printf("\nkill -9 after %.0f s (%d channels at 10 Hz)\n", seconds, kKillChannels);
    std::printf("  samples reported before the kill  %llu\n", (unsigned long long)loss.samples);
    std::printf("  records on disk after it          %llu\n", (unsigned long long)loss.records);
    std::printf(
        "  lost                              %llu = %.2f s of logging "
        "(target <= 1 s)  %s\n",
        (unsigned long long)loss.lost(), loss.lostSeconds(), good ? "ok" : "FAIL");
    fs::remove_all(dir);
    return good ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    double minutes = 1, killAfter = 20, lateSeconds = 45;
    bool lateOnly = false;
    uint64_t seed = 1;
    for (int i = 1; i < argc; ++i) {
        // An option at the very end without its value matches no branch and leads to the usage
        // message and status 2.
        const std::string a = argv[i];
        if (a == "--minutes" && i + 1 < argc) {
            minutes = std::atof(argv[++i]);
        } else if (a == "--seed" && i + 1 < argc) {
            seed = std::strtoull(argv[++i], nullptr, 10);
        } else if (a == "--kill-after" && i + 1 < argc) {
            killAfter = std::atof(argv[++i]);
        } else if (a == "--seconds" && i + 1 < argc) {
            lateSeconds = std::atof(argv[++i]);
        } else if (a == "--late-only") {
            lateOnly = true;
        } else {
            std::fprintf(stderr,
                         "usage: %s [--minutes M] [--seed S] [--kill-after SECONDS] "
                         "[--seconds LATE_SECONDS] [--late-only]\n",
                         argv[0]);
            return 2;
        }
    }
    // Writing to a connection the other side has closed would otherwise end the whole process;
    // ignored, it is an ordinary write error.
    std::signal(SIGPIPE, SIG_IGN);
    // The kill runs first: it forks, which wants a process without threads.
    const int killed = killAfter > 0 && !lateOnly ? runKill(killAfter) : 0;
    const int soak = lateOnly ? 0 : runSoak(minutes, seed);
    int late = 0;
    // A time of 0 skips this stage, as --kill-after 0 skips the kill, and does so even with
    // --late-only.
    if (lateSeconds > 0) {
        CountingViews views;
        YesPrompts prompts;
        const fs::path home =
            fs::temp_directory_path() / ("tessarin-late-" + std::to_string(getpid()));
        late = bench::runLateSlaves(lateSeconds, home, views, prompts) ? 0 : 1;
        std::printf("\nlate slaves: %s\n", late ? "FAIL" : "PASS");
    }
    // Each part is 0 or 1, so the status is 1 as soon as one stage failed, and the later stages
    // have still been run.
    return soak | killed | late;
}
