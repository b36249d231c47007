#pragma once
// The soak's late-slave rows: one slave per device with several channels on the same slave
// id, function 3 and U16, each register holding a value of its own, behind a line that
// answers every request 2.5 or 5 time-outs late (and, as a control, well in time). An RTU or
// ASCII reply does not say which register it answers, so a reply taken for a later request
// shows as a record holding another channel's value. Over TCP to the simulated slave, as
// behind a gateway, and over a pseudo-terminal, as on a serial line.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/date_time.h"
#include "acquisition/seri_thread.h"
#include "channels/channel_manager.h"
#include "config/list_value.h"
#include "e2e/late_reply_tally.h"
#include "sim/sim_server.h"

namespace tessarin::bench {

constexpr int kLateTimeOutMs = 100;  // and a reading every 0.1 s
constexpr int kLateChannels = 5;
constexpr uint16_t kLateFirstRegister = 100;  // holding kLateFirstValue, the next one more
constexpr int kLateFirstValue = 1000;
// Records with another register's value a device may log before the program has seen one of
// its late replies; none may follow that.
constexpr long kLateMisfiledAllowed = 2;

struct LateRow {
    bool serial = false;
    SimFraming framing = SimFraming::Rtu;
    int delayMs = 0;
    std::string name() const {
        return std::string(serial ? "Pty" : "Tcp") +
               (framing == SimFraming::Ascii ? "Ascii" : "Rtu") + std::to_string(delayMs);
    }
    bool late() const { return delayMs > kLateTimeOutMs; }
};

inline std::vector<LateRow> lateRows() {
    std::vector<LateRow> rows;
    for (bool serial : {false, true})
        for (SimFraming framing : {SimFraming::Rtu, SimFraming::Ascii})
            for (int delay : {kLateTimeOutMs / 10, kLateTimeOutMs * 5 / 2, kLateTimeOutMs * 5})
                rows.push_back({serial, framing, delay});
    return rows;
}

struct LateDevice {
    LateRow row;
    std::unique_ptr<SimServer> slave;
    std::string where;  // the node or the serial line
    std::vector<test::TalliedChannel> channels;
    std::filesystem::path logs;
};

// Prints the table; true when every row is as it should be.
inline bool printLateTable(const std::vector<LateDevice>& devices, double runStart,
                           double seconds) {
    std::printf(
        "\nlate slaves: %.0f s, time-out %d ms, a reading every 0.1 s, %d channels per device "
        "on one slave id, function 3, U16\n",
        seconds, kLateTimeOutMs, kLateChannels);
    std::printf("  %-13s %7s %8s %9s %8s %9s %5s %9s %10s %10s %10s\n", "device", "late", "records",
                "another", "no reg.", "time-outs", "LATE", "after it", "1st LATE s", "1st wrong s",
                "last wrong s");
    const auto at = [&](double dateTime) {
        char text[32] = "-";
        if (dateTime != 0) std::snprintf(text, sizeof text, "%.1f", (dateTime - runStart) * 86400);
        return std::string(text);
    };
    bool pass = true;
    std::vector<std::string> examples;
    for (const LateDevice& d : devices) {
        const test::LateReplyTally t = test::tallyLateReplies(d.logs, d.channels);
        const bool good = d.row.late() ? t.otherRegister <= kLateMisfiledAllowed &&
                                             t.otherRegisterAfterLate == 0 && t.lateLines > 0
                                       : t.otherRegister == 0 && t.lateLines == 0 && t.records > 0;
        pass &= good && t.otherValue == 0;
        char late[16];
        std::snprintf(late, sizeof late, "%.1fx", double(d.row.delayMs) / kLateTimeOutMs);
        const std::string afterLate =
            t.lateLines ? std::to_string(t.otherRegisterAfterLate) : std::string("-");
        std::printf("  %-13s %7s %8ld %9ld %8ld %9ld %5ld %9s %10s %10s %10s  %s\n",
                    d.row.name().c_str(), late, t.records, t.otherRegister, t.otherValue,
                    t.timeOutLines, t.lateLines, afterLate.c_str(), at(t.firstLate).c_str(),
                    at(t.firstMisfiled).c_str(), at(t.lastMisfiled).c_str(),
                    good && t.otherValue == 0 ? "ok" : "FAIL");
        if (!t.examples.empty()) examples.push_back(d.row.name() + ": " + t.examples.front());
    }
    std::printf(
        "  (another: records holding another register's value, at most %ld per late device and "
        "none after its first LATE line; no reg.: a value no register holds; times in seconds "
        "from the start)\n",
        kLateMisfiledAllowed);
    for (const std::string& e : examples) std::printf("    e.g. %s\n", e.c_str());
    return pass;
}

// Runs every late row at once for `seconds` in a channel manager of its own under `home`.
inline bool runLateSlaves(double seconds, const std::filesystem::path& home, ChannelViews& views,
                          Prompts& prompts) {
    namespace fs = std::filesystem;
    fs::remove_all(home);
    fs::create_directories(home);
    std::vector<LateDevice> devices;
    for (const LateRow& row : lateRows()) {
        SimConfig config;
        config.framing = row.framing;
        config.link = row.serial ? SimLink::Pty : SimLink::Tcp;
        config.faults.delayMs = row.delayMs;
        LateDevice d;
        d.row = row;
        d.logs = home / "Log" / row.name();
        for (int k = 0; k < kLateChannels; ++k) {
            config.presetHolding[uint16_t(kLateFirstRegister + k)] = uint16_t(kLateFirstValue + k);
            d.channels.push_back(
                {row.name() + "R" + std::to_string(k), std::to_string(kLateFirstValue + k)});
        }
        d.slave = std::make_unique<SimServer>(config);
        if (!d.slave->start()) {
            std::fprintf(stderr, "cannot start a late slave: %s\n", d.slave->error().c_str());
            return false;
        }
        d.where =
            row.serial ? d.slave->ptyPath() : "127.0.0.1:" + std::to_string(d.slave->boundPort());
        devices.push_back(std::move(d));
    }

    const ProgramPaths paths = ProgramPaths::under(home.string() + "/");
    // Serial lines are stored devices with their framing, loaded at start-up as after the
    // serial settings dialog; 9600 baud, 8 data bits, no parity, one stop bit.
    std::vector<std::string> lines;
    fs::create_directories(paths.programFolder);
    for (const LateDevice& d : devices) {
        if (!d.row.serial) continue;
        lines.push_back(d.where);
        const bool ascii = d.row.framing == SimFraming::Ascii;
        WriteListValue(paths.confFile, "Set" + d.where,
                       {"0", "9600", "8", "0", "0", ascii ? "1" : "0"});
    }
    WriteListValue(paths.confFile, "DEVICES", lines);
    ChannelManagerOptions options;
    options.keepChartPoints = false;
    options.listPorts = [] { return std::vector<std::string>{}; };
    auto manager = std::make_unique<ChannelManager>(paths, views, prompts, options);
    manager->FormCreate();
    for (const LateDevice& d : devices)
        if (!d.row.serial)
            manager->AddNodeDevice(
                d.where, d.row.framing == SimFraming::Ascii ? kProtocolAscii : kProtocolRtu);

    const double runStart = nowDateTime();
    for (const LateDevice& d : devices)
        for (int k = 0; k < kLateChannels; ++k) {
            WizardFields f;
            f.channelName = d.channels[size_t(k)].name;
            f.groupName = "Late";
            f.readInterval = "0.1";
            f.responseTime = "5";
            f.timeOut = std::to_string(kLateTimeOutMs);
            f.commType = d.row.serial ? 0 : 1;
            (d.row.serial ? f.comPort : f.node) = d.where;
            f.slaveId = "1";
            f.function = 1;  // holding registers
            f.offset = std::to_string(kLateFirstRegister + k);
            f.ioType = 1;  // U16
            f.directory = d.logs.string();
            f.valueFormat = 0;
            f.newFileInterval = "1";
            f.newFolderInterval = "24";
            f.title = f.channelName;
            manager->wizard() = f;
            manager->AddChannelClick(true);
        }
    NullViews ignored;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        manager->deliveries().drainTo(ignored);
    }
    manager->StopAllChannels();
    manager.reset();  // every file written and closed
    const bool pass = printLateTable(devices, runStart, seconds);
    fs::remove_all(home);
    return pass;
}

}  // namespace tessarin::bench
