/*
 * Runs the logger without a window: it parses the arguments, then either writes one register and
 * exits, or loads the channels and loops until a stop. Signals set a flag and wake an eventfd; the
 * loop sleeps in the delivery queue until deliveries, a stop or the next timed job, applies what
 * came and reports to systemd. RunGuarded drives that loop and stops the channels after it; only
 * then is the manager destroyed and the publisher given time to drain. Slaves, views and prompts
 * are created before the manager so that they outlive it.
 */
#include "app/headless_runner.h"

#include <sys/eventfd.h>
#include <unistd.h>
#include <csignal>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/date_time.h"
#include "acquisition/delivery_queue.h"
#include "app/demo_channels.h"
#include "app/demo_setup.h"
#include "app/guarded_run.h"
#include "app/program_version.h"
#include "app/service_notify.h"
#include "app/system_locale.h"
#include "channels/channel_manager.h"
#include "comms/register_write.h"
#include "config/ascii_case.h"
#include "config/key_value_file.h"
#include "config/list_value.h"
#include "publish/publisher.h"

namespace tessarin {

namespace {

// This flag is what ends the loop; the descriptor below merely wakes it.
std::atomic<bool> stopRequested{false};
// Made readable by a stop signal, so the main loop's sleep ends; never closed, as the handler
// may run on any thread at any moment, the shutdown's included.
std::atomic<int> stopFd{-1};
void onSignal(int) {
    // Set before the write, so a loop woken by the descriptor finds the flag already true.
    stopRequested.store(true);
    const uint64_t one = 1;
    // write() is allowed in a signal handler, where stdio and locks are not. An eventfd takes
    // exactly eight bytes, hence the uint64_t.
    if (const int fd = stopFd.load(); fd >= 0) (void)!::write(fd, &one, sizeof one);
}

std::string clockText() {
    return formatErrorLogTime(nowDateTime(), LocaleFormat{});
}

class HeadlessViews final : public ChannelViews {
public:
    void listValueSet(int, const std::string&) override { ++values; }
    void messageShown(const std::string& text) override {
        // Drops a text equal to the one printed just before, so a repeating message does not flood
        // the log: A, A, B, A prints A, B, A.
        if (text.empty() || text == last_) return;
        last_ = text;
        std::fprintf(stderr, "%s %s\n", clockText().c_str(), text.c_str());
    }

    uint64_t values = 0;

private:
    std::string last_;
};

class HeadlessPrompts final : public Prompts {
public:
    // Returns No to whatever is asked, so nothing that needs consent goes ahead unattended.
    bool askYesNo(const std::string& text, const std::string& title, Destroys) override {
        std::fprintf(stderr, "%s: %s\n  -> answered No (no one to ask)\n", title.c_str(),
                     text.c_str());
        return false;
    }
    void showMessage(const std::string& text, const std::string& title) override {
        std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    }
};

// 2 is a usage error; an acknowledged write that did not read back equal is neither.
constexpr int kWriteWarningExit = 3;

// The four %d take, in order, the ports 15020, 15021 and 15022 and the exit code 3; a placeholder
// added to the text needs its argument at the same place in the list.
void usage() {
    std::printf(
        "Usage: tessarin-headless [--home DIR] [--demo] [--seconds N] [--publish URL]\n"
        "  or:  tessarin-headless [--home DIR] --write DEVICE SLAVE OFFSET VALUE [--ascii]\n"
        "Loads the channels stored in the program folder, polls and logs them until SIGINT or\n"
        "SIGTERM, then writes every pending record. Messages go to standard error; the exit\n"
        "status is 1 when records could not be written, 4 when an error stopped the logging\n"
        "(its pending records are written all the same).\n"
        "  --home DIR   program folder (default: $TESSARIN_HOME, else $XDG_DATA_HOME/Tessarin,\n"
        "               else ~/.local/share/Tessarin)\n"
        "  --demo       start the built-in simulated slaves on 127.0.0.1:%d (RTU), :%d\n"
        "               (ASCII) and :%d (Modbus TCP); an empty program folder gets demo\n"
        "               channels of every type\n"
        "  --seconds N  stop by itself after N seconds\n"
        "  --publish URL  publish every record to the MQTT broker mqtt://HOST:PORT (or\n"
        "               mqtts://) for this run, with the default settings; without it\n"
        "               publish.ini in the program folder decides\n"
        "  --help       print this text and exit\n"
        "  --version    print the version and exit\n"
        "  --write      write one holding register (function 6) through a stored device with\n"
        "               its stored settings; in Modbus RTU and ASCII the register is then\n"
        "               read back (function 3), as a line that echoes would return the\n"
        "               request itself. Prints \"acknowledged\" and exits 0 only when the\n"
        "               slave acknowledged it (and it read back equal); prints\n"
        "               \"warning: ...\" and exits %d when acknowledged but it reads back\n"
        "               another value or the slave refused the read-back; else prints the\n"
        "               error and exits 1. --ascii frames it in Modbus ASCII (default\n"
        "               Modbus RTU; a Modbus TCP node is written in Modbus TCP)\n",
        kDemoRtuPort, kDemoAsciiPort, kDemoModbusTcpPort, kWriteWarningExit);
}

// One register written through the stored device, with nothing polled around it.
int writeRegister(const ProgramPaths& paths, const WriteRegisterFields& fields) {
    const WriteFieldCheck check = CheckWriteFields(fields);
    if (!check.ok) {
        // A refusal that carries no text is reported as a missing device.
        std::printf("%s\n", check.warning.empty() ? "No device given" : check.warning.c_str());
        return 1;
    }
    // Refused before anything is loaded, so no stored channel starts for nothing.
    std::vector<std::string> stored;
    ReadListValue(paths.confFile, "DEVICES", stored);
    // Device names match in any letter case. An empty list is refused too, as none_of is true for
    // it.
    if (std::none_of(stored.begin(), stored.end(), [&](const std::string& key) {
            return equalsIgnoreCase(key, fields.device);
        })) {
        std::printf("%s is not a device of the program\n", fields.device.c_str());
        return 1;
    }
    HeadlessViews views;
    HeadlessPrompts prompts;
    ChannelManagerOptions options;
    options.locale = systemLocale();
    options.keepChartPoints = false;
    ChannelManager manager(paths, views, prompts, options);
    manager.FormCreate();
    const RegisterWrite write = RegisterWriteFrom(fields);
    // The callback lets deliveries be applied while the write is under way; the call after it
    // applies those that are left.
    const RegisterWriteOutcome outcome =
        WriteSingleRegister(manager, write, [&] { manager.applyDeliveries(); });
    manager.applyDeliveries();
    if (outcome.acknowledged()) {
        std::printf("acknowledged\n");
        return 0;
    }
    // Tested after acknowledged(), so the three outcomes give three exit codes: 0 for
    // acknowledged, 3 for a warning, 1 for an error.
    if (outcome.warning()) {
        std::printf("warning: %s\n", outcome.text.c_str());
        return kWriteWarningExit;
    }
    std::printf("%s\n", outcome.text.c_str());
    return 1;
}

// Publishing as --publish or publish.ini says; false (with the reason on stderr) when the
// settings asked for it and it cannot start. A broker that is away is no reason: the
// publisher keeps trying.
bool startPublishing(const ProgramPaths& paths, const std::string& url, ChannelManager& manager,
                     std::unique_ptr<Publisher>& publisher) {
    std::vector<std::string> problems;
    PublishSettings settings;
    // A URL on the command line wins outright: publish.ini is not read, and publishing is switched
    // on whatever that file says.
    if (!url.empty()) {
        settings = ParsePublishSettings("", problems);
        std::string why;
        if (!ParseBrokerUrl(url, settings, why)) {
            std::fprintf(stderr, "--publish: %s\n", why.c_str());
            return false;
        }
        settings.enabled = true;
    } else {
        const std::string ini = paths.programFolder + "publish.ini";
        settings = ReadPublishSettings(ini, problems);
        // Problems in the file are only reported; settings.enabled alone decides whether
        // publishing is attempted.
        for (const std::string& p : problems)
            std::fprintf(stderr, "%s %s: %s\n", clockText().c_str(), ini.c_str(), p.c_str());
    }
    // Publishing that was not asked for counts as success and leaves the publisher null, so the
    // caller tests the pointer before using it.
    if (!settings.enabled) return true;
    std::string why;
    publisher = Publisher::Start(
        settings, PublishedChannelsOf(manager), paths.programFolder + "publish.state",
        [](const std::string& text) {
            std::fprintf(stderr, "%s %s\n", clockText().c_str(), text.c_str());
        },
        why);
    if (!publisher) {
        std::fprintf(stderr, "Publishing cannot start: %s\n", why.c_str());
        return false;
    }
    std::printf("Publishing to %s under %s/\n", settings.broker.c_str(),
                settings.topicPrefix.c_str());
    return true;
}

}  // namespace

int RunHeadless(int argc, char** argv) {
    std::string home;
    bool demo = false;
    double seconds = 0;
    bool write = false;
    WriteRegisterFields fields;
    std::string publishUrl;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // All four values must follow: with --write at index 1, argc has to be at least 6. They
        // are taken as they stand, even when one begins with a dash.
        if (a == "--write" && i + 4 < argc) {
            write = true;
            fields.device = argv[++i];
            fields.slaveId = argv[++i];
            fields.offset = argv[++i];
            fields.value = argv[++i];
        } else if (a == "--ascii") {
            fields.protocol = kProtocolAscii;
        } else if (a == "--home" && i + 1 < argc) {
            home = argv[++i];
        } else if (a == "--demo") {
            demo = true;
        } else if (a == "--publish" && i + 1 < argc) {
            publishUrl = argv[++i];
        } else if (a == "--seconds" && i + 1 < argc) {
            // Text that is not a number gives 0, which like a negative value means no time limit.
            seconds = std::atof(argv[++i]);
        } else if (a == "--help" || a == "-h") {
            usage();
            return 0;
        } else if (a == "--version") {
            printProgramVersion("tessarin-headless");
            return 0;
        } else {
            // An option whose values are missing also ends up here, for example --home as the last
            // argument.
            std::fprintf(stderr, "Unknown argument: %s\n", a.c_str());
            usage();
            return 2;
        }
    }
    if (home.empty()) home = ProgramPaths::defaultProgramFolder();
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::exists(home, ec)) {
        // Refused before the folder could be created, so a write leaves no new program folder
        // behind, not even together with --demo.
        if (write) {
            std::printf("%s is not a device of the program: the program folder %s does not exist\n",
                        fields.device.c_str(), home.c_str());
            return 1;
        }
        if (!demo) {
            std::fprintf(stderr,
                         "The program folder %s does not exist (nothing stored yet; try --demo).\n",
                         home.c_str());
            return 2;
        }
        // A failed creation is not reported here; the directory check that follows catches it.
        fs::create_directories(home, ec);
    }
    // The folder must be listed, written to and entered, so all three permissions are required.
    if (!fs::is_directory(home, ec) || access(home.c_str(), R_OK | W_OK | X_OK) != 0) {
        std::fprintf(stderr, "Cannot read the program folder %s: %s\n", home.c_str(),
                     ec ? ec.message().c_str() : std::strerror(errno));
        return 2;
    }
    const ProgramPaths paths = ProgramPaths::under(home);
    if (write) {
        // Without this, sending on a connection the other side has closed would kill the process
        // instead of returning an error. The return comes before the slaves start, so --demo
        // starts none for a write.
        std::signal(SIGPIPE, SIG_IGN);
        return writeRegister(paths, fields);
    }

    DemoSlaves slaves;
    if (demo) {
        std::string error;
        // The slaves must be serving before the manager is created, or stored demo channels would
        // find their ports closed.
        if (!startDemoSlaves(slaves, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 2;
        }
    }

    // Created before the handlers are installed, so the first signal already has a descriptor to
    // write to. Non-blocking keeps the handler from ever waiting in write().
    stopFd.store(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGPIPE, SIG_IGN);

    HeadlessViews views;
    HeadlessPrompts prompts;
    ChannelManagerOptions options;
    options.locale = systemLocale();
    options.keepChartPoints = false;
    // Taken before the manager exists, so nothing it does to the configuration file can change the
    // answer. A folder that already has one keeps its own channels even with --demo.
    const bool fresh = !KeyValueFile::fileExists(paths.confFile);
    auto manager = std::make_unique<ChannelManager>(paths, views, prompts, options);
    manager->FormCreate();
    if (demo && fresh) {
        std::printf("Storing demo channels in %s\n", paths.programFolder.c_str());
        storeDemoChannels(*manager, options.locale.decimalSeparator);
    }
    int channels = 0;
    for (int d = 0; d < manager->deviceCount(); ++d) {
        // Empty names in a device's list are not channels; each other name adds one.
        for (const auto& n : manager->channelList(d)) channels += !n.empty();
        if (!manager->thread(d).IsPortOpen())
            std::fprintf(stderr, "%s could not be opened; its channels are not polled.\n",
                         manager->deviceKey(d).c_str());
    }
    std::unique_ptr<Publisher> publisher;
    startPublishing(paths, publishUrl, *manager, publisher);  // logging goes on without it
    std::printf(
        "Polling %d channel(s) on %d device(s); logs under their log directories. Ctrl+C stops.\n",
        channels, manager->deviceCount());
    std::fflush(stdout);

    const auto status = [&] {
        return "Polling " + std::to_string(channels) + " channel(s) on " +
               std::to_string(manager->deviceCount()) + " device(s); " +
               std::to_string(views.values) + " values read";
    };
    ServiceNotifier service;
    // Sent only after the channels are loaded and publishing has been tried, so systemd does not
    // count the service as started too early.
    service.ready(status());
    using SteadyClock = std::chrono::steady_clock;
    const auto started = SteadyClock::now();
    // The cap keeps the conversion in range: on a nanosecond clock 1e9 seconds is 1e18 ticks,
    // while 64 signed bits hold about 9.2e18. Without a limit, max() is a moment that does not
    // come.
    const auto stopAt = seconds > 0
                            ? started + std::chrono::duration_cast<SteadyClock::duration>(
                                            std::chrono::duration<double>(std::min(seconds, 1e9)))
                            : SteadyClock::time_point::max();
    constexpr auto kPrintEvery = std::chrono::seconds(2);
    auto nextPrint = demo ? started + kPrintEvery : SteadyClock::time_point::max();
    // Deliveries that come close together (many devices) are applied together: a line on
    // standard error is at most this late.
    constexpr auto kDrainGap = std::chrono::milliseconds(250);
    // Set one gap into the past, so the first delivery is applied without delay.
    auto lastDrain = started - kDrainGap;
    // Sleeps until there is work: deliveries, a stop, or the next timed job.
    const auto step = [&] {
        // A stop that arrives during the sleep is seen here on the next call, after the rest of
        // that pass has run.
        if (stopRequested.load()) return false;
        DeliveryQueue& deliveries = manager->deliveries();
        // The earliest deadline bounds the sleep. Without a time limit, demo printing or a
        // watchdog all three are max(), and only deliveries or a stop wake the loop.
        const auto due = std::min({stopAt, nextPrint, service.nextPing()});
        // With the last drain at 0 ms, a delivery at 100 ms waits until 250 ms and takes along
        // what arrives meanwhile; one at 400 ms is applied at once. The second wait also respects
        // the deadline, so batching does not delay a watchdog ping.
        if (deliveries.waitForItems(due, stopFd.load())) {
            // The queue holds items now, so no notice ends this sleep; a stop does.
            if (SteadyClock::now() < lastDrain + kDrainGap)
                deliveries.waitForItems(std::min(lastDrain + kDrainGap, due), stopFd.load());
            manager->applyDeliveries();
            lastDrain = SteadyClock::now();
        }
        const auto now = SteadyClock::now();
        if (now >= nextPrint) {
            // Counted from now rather than from the missed time, so a slow pass is not followed by
            // a burst of lines.
            nextPrint = now + kPrintEvery;
            std::string line;
            for (const MainListRow& row : manager->mainList().rows())
                line += row.caption + "=" + row.value + "  ";
            std::printf("%s %s\n", clockText().c_str(), line.c_str());
            // Standard output is buffered when it is a pipe or file, so without the flush the
            // lines would appear much later.
            std::fflush(stdout);
        }
        service.tick(status());
        return now < stopAt;
    };
    // The stopping notice goes out when the step first returns false, which is before RunGuarded
    // begins stopping the channels; systemd then knows that the remaining time is spent on
    // writing.
    const RunEnd end = RunGuarded(*manager, [&] {
        if (step()) return true;
        service.stopping("Stopping; writing the pending records");
        return false;
    });
    // Destroyed explicitly because the publisher was declared later and would otherwise go first.
    // The results needed below are already copied into the RunEnd.
    manager.reset();
    // The records the stop wrote are sent too, as far as the broker takes them in time.
    if (publisher) publisher->stop(Publisher::kStopDrainSeconds);
    if (!end.error.empty()) std::fprintf(stderr, "Stopped by an error: %s.\n", end.error.c_str());
    if (end.unwritten.empty())
        std::printf("Stopped; every pending record is written.\n");
    else
        std::fprintf(stderr, "Stopped; %s\n", end.unwritten.c_str());
    return end.exitCode;
}

}  // namespace tessarin
