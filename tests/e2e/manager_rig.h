#pragma once
// The program core as the application runs it: a channel manager on a temporary program
// folder, with real serial ports and TCP sockets and polling threads on their own loops in
// real time. The test thread plays the user-interface thread: it drains the deliveries while
// it waits, bounded, for an outcome.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "channels/channel_manager.h"
#include "pymodbus_slave.h"
#include "support/channel_fakes.h"

namespace tessarin::test {

// Wizard positions of the read functions.
enum WizardFunction { kReadCoils = 0, kReadHolding = 1, kReadInput = 2, kReadDiscrete = 3 };

// What a channel reads: slave, function (wizard position), offset, I/O type, value format,
// word order.
struct Source {
    int slave = 1;
    int function = kReadHolding;
    int offset = 0;
    int ioType = 1;
    int valueFormat = 0;
    int wordOrder = 0;
};

// A channel of a test, what it reads and the value text it must show.
struct ExpectedChannel {
    const char* name;
    Source source;
    const char* text;
};

// A data-log file as written: three header lines, then records "n;time;value".
struct DataLogFile {
    struct Record {
        int number;
        double time;
        std::string value;
    };
    std::vector<std::string> header;
    std::vector<Record> records;
    bool wellFormed = true;  // every line ended by CR LF and every record had three fields
};
DataLogFile readDataLog(const std::string& path);
// The lines of a text file without their CR LF.
std::vector<std::string> readLines(const std::string& path);

class ManagerRig {
public:
    static constexpr int kStepMs = 20;

    explicit ManagerRig(std::string home);
    ~ManagerRig();

    // A new manager on the same program folder; the old one goes first, as at program exit.
    void make();
    void destroy() { mgr_.reset(); }
    ChannelManager& mgr() { return *mgr_; }

    // The device the next channels read through. A node: as the Ethernet node dialog adds
    // it. A serial line: Modbus RTU devices are made by the wizard's first channel with the
    // default settings; other framings are stored with their settings and loaded, as after
    // the serial settings dialog, so the manager's start-up loading runs first.
    void useNode(int port, Framing framing);
    void useSerial(const std::string& path, Framing framing);

    // The wizard's fields for a channel on the current device; read every 0.2 s.
    WizardFields channel(const std::string& name, const Source& source) const;
    // "Start Logging" with these fields; a refusal fails the test.
    void start(const WizardFields& fields);

    // Drains the deliveries every step until `done` holds or `timeoutMs` have passed.
    bool waitFor(const std::function<bool()>& done, int timeoutMs);
    void drain() { mgr_->applyDeliveries(); }

    // The channel's "Value" cell, its own chart series and its polling thread's slot.
    std::string value(const std::string& name) const;
    const ChartSeries* series(const std::string& name) const;
    size_t points(const std::string& name) const;
    bool locate(const std::string& name, int& device, int& slot) const;

    std::string logs() const { return home_ + "/logs"; }
    std::string dataLog(const std::string& name, int folder = 1, int file = 1) const;
    std::string errorLog(const std::string& name) const;
    bool panelShowed(const std::string& text) const;

    RecordingChannelViews views;
    ScriptedPrompts prompts;
    std::string responseTime = "30";
    // The independent slave is a Python process: on a loaded machine (a CI run with every test
    // at once) it may take some hundreds of milliseconds to answer, which is not what the
    // tests that use this time-out look at.
    std::string timeOut = "2000";

private:
    std::string home_;
    std::unique_ptr<ChannelManager> mgr_;
    int commType_ = 0;
    std::string comPort_;
    std::string node_;
};

}  // namespace tessarin::test
