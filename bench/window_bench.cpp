// The desktop program as a whole: 50 channels on 2 devices at 100 ms against the in-process
// simulated slaves, the window shown (run under xvfb-run for a real X server). Prints the
// CPU of the whole process, its peak memory and the longest time the user-interface thread
// was busy in one go, then the same figures for the headless loop as the anchor (the two
// interleaved, a few rounds each, so that a drift of the machine weighs on both alike), and
// the samples each took (records written to the data logs), then the start-up time to a
// shown window with 100 stored channels and 1 million stored records.
//   xvfb-run -a build/bench_window_bench [--seconds N]
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/date_time.h"
#include "app/shell_prompts.h"
#include "app/ui/main_form.h"
#include "app/ui/tessarin_session.h"
#include "bench_stats.h"
#include "channels/channel_manager.h"
#include "sim/sim_server.h"

using namespace tessarin;

namespace {

class SilentPrompts final : public ShellPrompts {
public:
    bool askYesNo(const std::string&, const std::string&, Destroys) override { return false; }
    void showMessage(const std::string&, const std::string&) override {}
    Answer askOkCancel(const std::string&, const std::string&) override { return Answer::Ok; }
    Answer askYesNoCancel(const std::string&, const std::string&, Destroys) override {
        return Answer::Yes;
    }
    void showError(const std::string&, const std::string&) override {}
};

long peakRssKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// A channel manager as the headless logger runs it, loaded from `home`.
struct HeadlessCore {
    explicit HeadlessCore(const std::string& home)
        : manager(ProgramPaths::under(home), views, prompts, headlessOptions()) {
        manager.FormCreate();
    }
    static ChannelManagerOptions headlessOptions() {
        ChannelManagerOptions o;
        o.keepChartPoints = false;
        return o;
    }
    ChannelViews views;
    SilentPrompts prompts;
    ChannelManager manager;
};

// Channels spread over the two simulated devices, stored as a previous run leaves them.
void storeChannels(const std::string& home, const std::vector<int>& ports, int channels,
                   const char* interval) {
    HeadlessCore core(home);
    ChannelManager& m = core.manager;
    for (int port : ports) m.AddNodeDevice("127.0.0.1:" + std::to_string(port), 0);
    for (int k = 0; k < channels; ++k) {
        WizardFields f;
        f.channelName = "C" + std::to_string(k);
        f.groupName = "G" + std::to_string(k % 5);
        f.readInterval = interval;
        f.responseTime = "5";
        f.timeOut = "200";
        f.commType = 1;
        f.node = "127.0.0.1:" + std::to_string(ports[size_t(k) % ports.size()]);
        f.slaveId = "1";
        f.function = 1;
        f.offset = std::to_string(k % 4);
        f.ioType = k % 2;
        f.directory = home + "Log";
        f.valueFormat = 0;
        f.newFileInterval = "1440";
        f.newFolderInterval = "240";
        f.title = f.channelName;
        m.wizard() = f;
        m.AddChannelClick();
    }
    m.StopAllChannels();
}

// The longest gap between two ticks of a 5 ms timer, less the period: how long the
// user-interface thread was busy in one go.
class Watchdog : public QObject {
public:
    Watchdog() {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            const qint64 now = clock_.nsecsElapsed();
            if (last_ > 0) longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
        clock_.start();
        timer_.start(5);
    }
    double longestBusyMs() const { return std::max(0.0, double(longest_) / 1e6 - 5.0); }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};

// Records in the channels' data logs under home: the samples taken, however they reached
// the windows.
size_t loggedRecords(const std::string& home) {
    namespace fs = std::filesystem;
    size_t n = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(home + "Log", ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!it->is_regular_file(ec) || it->path().extension() != ".txt" ||
            name.ends_with("_error.txt"))
            continue;
        std::ifstream in(it->path(), std::ios::binary);
        std::string line;
        while (std::getline(in, line)) n += line.find(';') != std::string::npos;
    }
    return n;
}

struct RunFigures {
    double cpuSeconds = 0;
    double seconds = 0;
    double longestBusyMs = 0;
    size_t samples = 0;
    double cpuPerSecond() const { return seconds > 0 ? cpuSeconds / seconds : 0; }
    double samplesPerSecond() const { return seconds > 0 ? double(samples) / seconds : 0; }
    void add(const RunFigures& r) {
        cpuSeconds += r.cpuSeconds;
        seconds += r.seconds;
        longestBusyMs = std::max(longestBusyMs, r.longestBusyMs);
        samples += r.samples;
    }
};

RunFigures runWindow(const std::string& home, double seconds) {
    SilentPrompts prompts;
    SessionOptions config;
    config.home = QString::fromStdString(home);
    config.prompts = &prompts;
    TessarinSession session(config);
    QString error;
    if (!session.create(error)) {
        std::fprintf(stderr, "session: %s\n", error.toStdString().c_str());
        return {};
    }
    session.show();
    session.mainForm()->SpeedButton1Click();  // the Channels page: every value repaints
    QTest::qWait(1000);                       // settle: first values, first layout
    Watchdog watchdog;
    RunFigures f;
    const size_t records0 = loggedRecords(home);
    const double cpu0 = bench::processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    int page = 0;
    while (wall.elapsed() < qint64(seconds * 1000)) {
        QTest::qWait(2000);
        // Every few seconds another page, as a user would look around.
        page = (page + 1) % 2;
        if (page == 0)
            session.mainForm()->SpeedButton1Click();
        else
            session.mainForm()->TreeView1Change();
    }
    f.cpuSeconds = bench::processCpuSeconds() - cpu0;
    f.seconds = double(wall.elapsed()) / 1000.0;
    f.samples = loggedRecords(home) - records0;
    f.longestBusyMs = watchdog.longestBusyMs();
    session.mainForm()->close();
    return f;
}

RunFigures runHeadless(const std::string& home, double seconds) {
    HeadlessCore core(home);
    ChannelManager& m = core.manager;
    std::this_thread::sleep_for(std::chrono::seconds(1));  // settle, as the window does
    m.applyDeliveries();
    RunFigures f;
    const size_t records0 = loggedRecords(home);
    const double cpu0 = bench::processCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::duration<double>(seconds)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        m.applyDeliveries();
    }
    f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    f.cpuSeconds = bench::processCpuSeconds() - cpu0;
    f.samples = loggedRecords(home) - records0;
    m.StopAllChannels();
    return f;
}

// Replaces each channel's data log with `records` records, as a long run leaves them.
void fillDataLogs(const std::string& home, int channels, int records) {
    const double t0 = nowDateTime() - 2.0;
    for (int k = 0; k < channels; ++k) {
        const std::string name = "C" + std::to_string(k);
        const std::string folder = home + "Log/" + name + "_1/";
        std::filesystem::create_directories(folder);
        std::ofstream out(folder + name + "_1.txt", std::ios::binary | std::ios::trunc);
        out << name << "\r\n" << name << "\r\n0\r\n";
        char line[64];
        for (int i = 0; i < records; ++i) {
            const int n = std::snprintf(line, sizeof line, "%d;%016.10f;%d\r\n", i,
                                        t0 + i * (0.1 / 86400), (i * 7 + k) % 1000);
            out.write(line, n);
        }
    }
}

double startupSeconds(const std::string& home) {
    SilentPrompts prompts;
    SessionOptions config;
    config.home = QString::fromStdString(home);
    config.prompts = &prompts;
    QElapsedTimer t;
    t.start();
    TessarinSession session(config);
    QString error;
    if (!session.create(error)) return -1;
    session.show();
    if (!QTest::qWaitForWindowExposed(session.mainForm(), 10'000)) return -1;
    QCoreApplication::processEvents();
    const double s = double(t.elapsed()) / 1000.0;
    session.mainForm()->close();
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 60;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--seconds") seconds = std::atof(argv[i + 1]);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    std::vector<std::unique_ptr<SimServer>> sims;
    std::vector<int> ports;
    for (int k = 0; k < 2; ++k) {
        sims.push_back(std::make_unique<SimServer>(SimConfig{}));
        if (!sims.back()->start()) {
            std::fprintf(stderr, "simulated slave: %s\n", sims.back()->error().c_str());
            return 1;
        }
        ports.push_back(sims.back()->boundPort());
    }
    namespace fs = std::filesystem;
    const fs::path base =
        fs::temp_directory_path() / ("tessarin-window-bench-" + std::to_string(getpid()));
    const std::string live = (base / "live").string() + "/";
    const std::string big = (base / "big").string() + "/";

    std::printf("platform %s, %.0f s per run\n", QGuiApplication::platformName().toUtf8().data(),
                seconds);
    storeChannels(live, ports, 50, "0.1");
    // Window and headless runs take turns, so that neither gets the quieter part of a run.
    constexpr int kRounds = 3;
    RunFigures window, headless;
    for (int round = 0; round < kRounds; ++round) {
        window.add(runWindow(live, seconds / kRounds));
        headless.add(runHeadless(live, seconds / kRounds));
    }
    const long windowRss = peakRssKb();
    std::printf(
        "window   50 channels @100 ms: cpu %.3f core, longest UI busy %.1f ms "
        "(target <= 50), %.0f samples/s, peak RSS %ld MiB\n",
        window.cpuPerSecond(), window.longestBusyMs, window.samplesPerSecond(), windowRss / 1024);
    std::printf("headless 50 channels @100 ms: cpu %.3f core (anchor), %.0f samples/s\n",
                headless.cpuPerSecond(), headless.samplesPerSecond());
    std::printf("(%d rounds each, interleaved; 50 channels at 100 ms take 500 samples/s)\n",
                kRounds);
    std::printf("window adds %.3f core over the headless loop (target <= 0.1)\n",
                window.cpuPerSecond() - headless.cpuPerSecond());

    storeChannels(big, ports, 100, "1");
    fillDataLogs(big, 100, 10'000);
    std::printf(
        "start-up to a shown window, 100 channels, 1,000,000 stored records: %.2f s "
        "(target <= 1.5)\n",
        startupSeconds(big));
    std::printf("peak RSS of the whole bench %ld MiB\n", peakRssKb() / 1024);
    std::error_code ec;
    fs::remove_all(base, ec);
    return 0;
}
