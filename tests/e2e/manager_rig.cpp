/*
 * Drives a channel manager on a temporary program folder from the test's own thread, and reads
 * back the log files it writes. A test first picks a device with useNode or useSerial, whose
 * settings channel() then copies into each set of wizard fields, and hands those fields to
 * start(). Samples from the polling threads show in the views only once applyDeliveries runs, so a
 * test has to wait through waitFor before it looks at a value or a series. Log files are parsed
 * separately, from disk.
 */
#include "manager_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "config/list_value.h"

namespace tessarin::test {

namespace {

// Clears `wellFormed` when the last line lacks its CR LF but never sets it, so the caller must
// start it as true. "a\r\nb" gives "a" and "b" with the flag cleared; "a\r\n" gives just "a", and
// empty text gives no lines.
std::vector<std::string> splitCrLf(const std::string& text, bool& wellFormed) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            wellFormed = false;
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

}  // namespace

std::vector<std::string> readLines(const std::string& path) {
    bool wellFormed = true;
    return splitCrLf(readFile(path), wellFormed);
}

DataLogFile readDataLog(const std::string& path) {
    DataLogFile log;
    const std::vector<std::string> lines = splitCrLf(readFile(path), log.wellFormed);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i < 3) {
            log.header.push_back(lines[i]);
            continue;
        }
        const std::string& line = lines[i];
        // For "12;0.5;42", a is 2 and b is 6, giving 12, 0.5 and "42". The value is the whole rest
        // of the line, so further semicolons stay in it. A line with fewer than two is dropped and
        // clears wellFormed.
        const size_t a = line.find(';');
        const size_t b = a == std::string::npos ? a : line.find(';', a + 1);
        if (b == std::string::npos) {
            log.wellFormed = false;
            continue;
        }
        log.records.push_back(DataLogFile::Record{std::stoi(line.substr(0, a)),
                                                  std::stod(line.substr(a + 1, b - a - 1)),
                                                  line.substr(b + 1)});
    }
    return log;
}

ManagerRig::ManagerRig(std::string home) : home_(std::move(home)) {
    make();
}

ManagerRig::~ManagerRig() {
    mgr_.reset();  // joins the polling threads before the views and prompts go
}

void ManagerRig::make() {
    // The old manager must be gone before the new one is built, because both use the same folder,
    // views and prompts.
    mgr_.reset();
    ChannelManagerOptions options;
    options.listPorts = [] { return std::vector<std::string>{}; };
    mgr_ = std::make_unique<ChannelManager>(ProgramPaths::under(home_ + "/prog"), views, prompts,
                                            options);
}

void ManagerRig::useNode(int port, Framing framing) {
    commType_ = 1;
    node_ = "127.0.0.1:" + std::to_string(port);
    ASSERT_GE(mgr_->AddNodeDevice(node_, int(framing)), 0) << node_;
}

void ManagerRig::useSerial(const std::string& path, Framing framing) {
    commType_ = 0;
    comPort_ = path;
    // No device exists yet on this path: the first start() creates it from the wizard fields, so
    // the manager has nothing to load here.
    if (framing == Framing::Rtu) return;
    const ProgramPaths& p = mgr_->paths();
    std::filesystem::create_directories(p.programFolder);
    ASSERT_TRUE(WriteListValue(p.confFile, "DEVICES", {path}));
    // Transport 0, 9600 baud, 8 data bits, no parity, one stop bit, Modbus ASCII.
    ASSERT_TRUE(WriteListValue(p.confFile, "Set" + path, {"0", "9600", "8", "0", "0", "1"}));
    mgr_->FormCreate();
    // The checks below use index 0, so the line just stored must be the only device.
    ASSERT_EQ(mgr_->deviceCount(), 1);
    ASSERT_EQ(mgr_->thread(0).GetProtocol(), kProtocolAscii);
    ASSERT_TRUE(mgr_->thread(0).IsPortOpen()) << path;
}

WizardFields ManagerRig::channel(const std::string& name, const Source& source) const {
    WizardFields f;
    f.channelName = name;
    f.groupName = "Plant";
    f.readInterval = "0.2";
    f.responseTime = responseTime;
    f.timeOut = timeOut;
    f.commType = commType_;
    f.comPort = comPort_;
    f.node = node_;
    f.slaveId = std::to_string(source.slave);
    f.function = source.function;
    f.offset = std::to_string(source.offset);
    f.ioType = source.ioType;
    f.wordOrder = source.wordOrder;
    f.directory = logs();
    f.valueFormat = source.valueFormat;
    f.newFileInterval = "60";
    f.newFolderInterval = "24";
    f.title = "Title of " + name;
    return f;
}

void ManagerRig::start(const WizardFields& fields) {
    // Earlier prompts stay in the list, so a refusal shows as growth during the click, not as a
    // list that is not empty.
    const size_t shown = prompts.shown.size();
    mgr_->wizard() = fields;
    mgr_->AddChannelClick();
    ASSERT_EQ(prompts.shown.size(), shown) << prompts.shown.back();
    int d = 0, s = 0;
    ASSERT_TRUE(locate(fields.channelName, d, s)) << fields.channelName;
    ASSERT_TRUE(mgr_->thread(d).IsPortOpen()) << "the line of " << fields.channelName;
}

bool ManagerRig::waitFor(const std::function<bool()>& done, int timeoutMs) {
    using SteadyClock = std::chrono::steady_clock;
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    // Bounded by steps as well as by the clock: 1000 ms allows at most 51 passes of 20 ms. A
    // predicate that is never true makes this a timed drain.
    for (int step = 0; step <= timeoutMs / kStepMs; ++step) {
        mgr_->applyDeliveries();
        if (done()) return true;
        if (SteadyClock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(kStepMs));
    }
    // Takes in what arrived during the last sleep, so an outcome just at the deadline still
    // counts.
    mgr_->applyDeliveries();
    return done();
}

std::string ManagerRig::value(const std::string& name) const {
    const MainList& list = mgr_->mainList();
    const int row = list.findCaptionIgnoreCase(name);
    return row < 0 ? "<no row>" : list.rows()[size_t(row)].value;
}

bool ManagerRig::locate(const std::string& name, int& device, int& slot) const {
    return mgr_->FindChannel(name, device, slot);
}

const ChartSeries* ManagerRig::series(const std::string& name) const {
    int d = 0, s = 0;
    if (!locate(name, d, s)) return nullptr;
    return mgr_->charts().findSeries(d, s, name);
}

size_t ManagerRig::points(const std::string& name) const {
    const ChartSeries* own = series(name);
    return own ? own->size() : 0;
}

// Folder 1 and file 2 of "Flow" give logs()/Flow_1/Flow_2.txt.
std::string ManagerRig::dataLog(const std::string& name, int folder, int file) const {
    return logs() + "/" + name + "_" + std::to_string(folder) + "/" + name + "_" +
           std::to_string(file) + ".txt";
}

std::string ManagerRig::errorLog(const std::string& name) const {
    return logs() + "/" + name + "_error.txt";
}

bool ManagerRig::panelShowed(const std::string& text) const {
    return std::find(views.messages.begin(), views.messages.end(), text) != views.messages.end();
}

}  // namespace tessarin::test
