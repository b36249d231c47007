// Charts: the same data through our chart window (a plottable on the core's series, with
// per-point colours), a plain QCPGraph and QtCharts' QLineSeries, offscreen. Prints the time
// of one full redraw at 1e5 to 1e8 points, the time to append them one by one, the heap held
// per point, and the CPU share of 50 live series at 10 points/s each, fresh, with an hour
// and with a day of history, every figure beside its target. Both live sides do the same
// work: a point per series every 100 ms, a redraw at most 40 ms after the first change, the
// axes fitted to the data at each. Usage:
// bench_chart_bench [--live-seconds N] [--live-only] [--live-hours 0|1|24] [--no-big]
// (--no-big leaves out QtCharts at 1e7 and ours at 1e8; they are also left out, and say so,
// when the machine has not the memory for them).
#include <malloc.h>
#include <unistd.h>

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QElapsedTimer>
#include <QLineSeries>
#include <QTimer>
#include <QValueAxis>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_stats.h"
#include "charts/series_store.h"
#include "charts/ui/chart_view.h"

using namespace tessarin;

namespace {

constexpr int kWidth = 1200, kHeight = 600;
constexpr double kT0 = 46000;

size_t heapBytes() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// What the system can still give without swapping.
double availableGiB() {
    std::ifstream in("/proc/meminfo");
    std::string line;
    double kb = 0;
    while (std::getline(in, line))
        if (std::sscanf(line.c_str(), "MemAvailable: %lf kB", &kb) == 1)
            return kb / (1024.0 * 1024.0);
    return 0;
}

// A noisy signal, one point every 100 ms.
double keyAt(size_t i) {
    return kT0 + double(i) * 0.1 / 86400;
}
double valueAt(size_t i) {
    return std::sin(double(i) * 1e-4) * 50 + std::sin(double(i) * 0.37) * 5;
}

template <typename F>
double millis(F&& f) {
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e6;
}

// Median of a few redraws after a first one that warms caches and lays out the plot.
template <typename F>
double redrawMillis(F&& redraw) {
    redraw();
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) times.push_back(millis(redraw));
    return bench::percentiles(times).median;
}

struct Figures {
    double appendMs = 0;
    double redrawMs = 0;
    double bytesPerPoint = 0;
    double seriesBytesPerPoint = 0;  // what the series holds, summary included (ours)
};

Figures ours(size_t n) {
    Figures f;
    const size_t heap0 = heapBytes();
    ChartWindow window;
    ChartSeries& s = window.addSeries("A", 0x0000FF);
    f.appendMs = millis([&] {
        // A restart half way recolours the channel: two colours in one series.
        for (size_t i = 0; i < n; ++i)
            s.append(keyAt(i), valueAt(i), i < n / 2 ? 0x0000FF : 0xFF00FF);
    });
    {
        ChartView view;
        view.resize(kWidth, kHeight);
        view.setChartWindow(&window);
        view.refresh();
        f.redrawMs = redrawMillis([&] { view.replot(QCustomPlot::rpImmediateRefresh); });
        f.bytesPerPoint = double(heapBytes() - heap0) / double(n);
        f.seriesBytesPerPoint = double(s.allocatedBytes()) / double(n);
    }
    return f;
}

Figures plainGraph(size_t n) {
    Figures f;
    const size_t heap0 = heapBytes();
    QCustomPlot plot;
    plot.resize(kWidth, kHeight);
    QCPGraph* g = plot.addGraph();
    f.appendMs = millis([&] {
        for (size_t i = 0; i < n; ++i) g->addData(keyAt(i), valueAt(i));
    });
    plot.rescaleAxes();
    f.redrawMs = redrawMillis([&] { plot.replot(QCustomPlot::rpImmediateRefresh); });
    f.bytesPerPoint = double(heapBytes() - heap0) / double(n);
    return f;
}

Figures qtCharts(size_t n) {
    Figures f;
    const size_t heap0 = heapBytes();
    auto* series = new QLineSeries;
    f.appendMs = millis([&] {
        for (size_t i = 0; i < n; ++i) series->append(keyAt(i), valueAt(i));
    });
    QChart* chart = new QChart;
    chart->addSeries(series);
    chart->createDefaultAxes();
    QChartView view(chart);
    view.resize(kWidth, kHeight);
    QImage target(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    f.redrawMs = redrawMillis([&] {
        QPainter p(&target);
        view.render(&p);
    });
    f.bytesPerPoint = double(heapBytes() - heap0) / double(n);
    return f;
}

void printRow(const char* name, size_t n, const Figures& f) {
    std::printf("%-10s %10zu %11.1f %10.2f %10.1f", name, n, f.appendMs, f.redrawMs,
                f.bytesPerPoint);
    if (f.seriesBytesPerPoint > 0)
        std::printf(" %10.2f  (targets: redraw of 1e8 <= 20 ms, <= 21 B/pt)",
                    f.seriesBytesPerPoint);
    std::printf("\n");
    std::fflush(stdout);
}

void printLeftOut(const char* name, size_t n, const char* why) {
    std::printf("%-10s %10zu   left out: %s\n", name, n, why);
    std::fflush(stdout);
}

constexpr int kSeries = 50;
constexpr int kFeedMs = 100;  // 10 points a second per series

struct Live {
    double cpuShare = 0;
    int redraws = 0;
    double redrawMs = 0;  // median time of one redraw
    double seriesBytesPerPoint = 0;
};

// Times every redraw of plot from its start to its end.
class RedrawTimes {
public:
    explicit RedrawTimes(QCustomPlot* plot) {
        QObject::connect(plot, &QCustomPlot::beforeReplot, [this] { clock_.start(); });
        QObject::connect(plot, &QCustomPlot::afterReplot, [this] {
            if (clock_.isValid()) times_.push_back(double(clock_.nsecsElapsed()) / 1e6);
        });
    }
    void clear() { times_.clear(); }
    double median() const { return bench::percentiles(times_).median; }

private:
    QElapsedTimer clock_;
    std::vector<double> times_;
};

// Runs the event loop for `seconds` after a short settling time (first layout, first draw of
// the history), and returns the process's CPU share over that time.
void runEventsFor(double seconds) {
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

template <typename F>
double cpuShareOver(double seconds, F&& settled) {
    runEventsFor(0.5);
    settled();
    const double cpu0 = bench::processCpuSeconds();
    runEventsFor(seconds);
    return (bench::processCpuSeconds() - cpu0) / seconds;
}

double liveValue(size_t tick, int series) {
    return valueAt(tick) + double(series);
}

// oneWindow: the 50 series in one shown chart; otherwise one window per series (a chart
// window per channel, stacked as on the Main page), of which only the first is shown.
// history: points each series holds before the live part, as after a while of logging.
// Redraws as the program does: ChartView coalesces them (at most one 40 ms after the first
// change, only while shown) and fits its axes to the data at each.
Live liveOurs(double seconds, bool oneWindow, size_t history) {
    const int windows = oneWindow ? 1 : kSeries;
    std::vector<ChartWindow> data(static_cast<size_t>(windows));
    for (int s = 0; s < kSeries; ++s)
        data[size_t(oneWindow ? 0 : s)].addSeries("S" + std::to_string(s), 0x0000FF + s * 40);
    size_t tick = 0;
    for (; tick < history; ++tick)
        for (auto& d : data) {
            int k = 0;
            for (auto& s : d.series) s->append(keyAt(tick), liveValue(tick, k++), s->colour());
        }
    std::vector<std::unique_ptr<ChartView>> views;
    for (int w = 0; w < windows; ++w) {
        views.push_back(std::make_unique<ChartView>());
        views.back()->resize(kWidth, kHeight);
        views.back()->setChartWindow(&data[size_t(w)]);
    }
    views[0]->show();
    RedrawTimes times(views[0].get());
    QTimer feed;
    feed.setTimerType(Qt::PreciseTimer);
    feed.setInterval(kFeedMs);
    QObject::connect(&feed, &QTimer::timeout, [&] {
        for (int w = 0; w < windows; ++w) {
            int k = 0;
            for (auto& s : data[size_t(w)].series)
                s->append(keyAt(tick), liveValue(tick, k++), s->colour());
            views[size_t(w)]->markDirty();
        }
        ++tick;
    });
    feed.start();
    int redraws0 = 0;
    Live live;
    live.cpuShare = cpuShareOver(seconds, [&] {
        times.clear();
        redraws0 = views[0]->redrawCount();
    });
    live.redraws = views[0]->redrawCount() - redraws0;
    live.redrawMs = times.median();
    size_t bytes = 0, points = 0;
    for (const auto& d : data)
        for (const auto& s : d.series) {
            bytes += s->allocatedBytes();
            points += s->size();
        }
    live.seriesBytesPerPoint = double(bytes) / double(points);
    return live;
}

// The same feed and redraw rule on 50 plain QCPGraphs in one shown chart.
Live livePlain(double seconds, size_t history) {
    QCustomPlot plot;
    plot.resize(kWidth, kHeight);
    std::vector<QCPGraph*> graphs;
    for (int s = 0; s < kSeries; ++s) graphs.push_back(plot.addGraph());
    size_t tick = 0;
    for (; tick < history; ++tick)
        for (size_t s = 0; s < graphs.size(); ++s)
            graphs[s]->addData(keyAt(tick), liveValue(tick, int(s)));
    plot.rescaleAxes(true);
    plot.show();
    RedrawTimes times(&plot);
    int redraws = 0;
    QTimer feed, redraw;
    feed.setTimerType(Qt::PreciseTimer);
    feed.setInterval(kFeedMs);
    redraw.setSingleShot(true);
    redraw.setInterval(ChartView::kRedrawIntervalMs);
    QObject::connect(&feed, &QTimer::timeout, [&] {
        for (size_t s = 0; s < graphs.size(); ++s)
            graphs[s]->addData(keyAt(tick), liveValue(tick, int(s)));
        ++tick;
        if (!redraw.isActive()) redraw.start();
    });
    QObject::connect(&redraw, &QTimer::timeout, [&] {
        plot.rescaleAxes(true);
        plot.replot();
        ++redraws;
    });
    feed.start();
    Live live;
    live.cpuShare = cpuShareOver(seconds, [&] {
        times.clear();
        redraws = 0;
    });
    live.redraws = redraws;
    live.redrawMs = times.median();
    return live;
}

void printLive(const char* name, const char* what, const Live& l, double seconds,
               const char* target) {
    std::printf("%-10s cpu %.3f core%s, %3d redraws (%.1f/s) of %.1f ms  %s\n", name, l.cpuShare,
                target, l.redraws, l.redraws / seconds, l.redrawMs, what);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bool liveOnly = false, big = true;
    double liveSeconds = 8, liveHours = -1;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--live-only") liveOnly = true;
        if (QByteArray(argv[i]) == "--no-big") big = false;
        if (QByteArray(argv[i]) == "--live-seconds" && i + 1 < argc)
            liveSeconds = std::atof(argv[++i]);
        if (QByteArray(argv[i]) == "--live-hours" && i + 1 < argc) {
            liveHours = std::atof(argv[++i]);
            liveOnly = true;
        }
    }
    std::printf("Chart redraw at %dx%d offscreen (median of 5 after one warm-up)\n", kWidth,
                kHeight);
    std::printf("%-10s %10s %11s %10s %10s %10s\n", "chart", "points", "append ms", "redraw ms",
                "heap B/pt", "series B/pt");
    for (size_t n : {size_t(100'000), size_t(1'000'000), size_t(10'000'000), size_t(100'000'000)}) {
        if (liveOnly) break;
        char why[96];
        // Ours at 1e8 holds 2 GB, and 2.5 GB more while its arrays grow.
        const double needOurs = double(n) * 50 / (1 << 30);
        std::snprintf(why, sizeof why, "needs about %.1f GB, %.1f GB available", needOurs,
                      availableGiB());
        if (n < 100'000'000 || (big && availableGiB() > needOurs + 1))
            printRow("ours", n, ours(n));
        else
            printLeftOut("ours", n, big ? why : "--no-big");
        if (n < 100'000'000)
            printRow("QCPGraph", n, plainGraph(n));
        else
            printLeftOut("QCPGraph", n, "about 3 GB; the comparison is made up to 1e7");
        // QtCharts at 1e7 holds about 4 GB.
        std::snprintf(why, sizeof why, "needs about 4 GB, %.1f GB available", availableGiB());
        if (n < 10'000'000 || (n == 10'000'000 && big && availableGiB() > 6))
            printRow("QtCharts", n, qtCharts(n));
        else if (n == 10'000'000)
            printLeftOut("QtCharts", n, big ? why : "--no-big");
    }

    std::printf("\nLive: %d series x %d points/s, a redraw at most %d ms after a change, %.0f s\n",
                kSeries, 1000 / kFeedMs, ChartView::kRedrawIntervalMs, liveSeconds);
    struct History {
        const char* name;
        size_t points;
        const char* target;
    };
    constexpr size_t kHour = 3600 * 1000 / kFeedMs;
    for (const History& h : {History{"fresh", 0, ""}, History{"1 h in", kHour, " (target <= 0.1)"},
                             History{"24 h in", kHour * 24, " (target <= 0.1)"}}) {
        if (liveHours >= 0 && size_t(liveHours * double(kHour)) != h.points) continue;
        std::printf("-- %s: %zu points a series\n", h.name, h.points);
        const Live a = liveOurs(liveSeconds, true, h.points);
        printLive("ours", "one chart of 50 series", a, liveSeconds, h.target);
        const Live w = liveOurs(liveSeconds, false, h.points);
        printLive("ours", "50 chart windows, one shown", w, liveSeconds, h.target);
        const Live b = livePlain(liveSeconds, h.points);
        printLive("QCPGraph", "one chart of 50 graphs", b, liveSeconds, "");
        if (h.points > 0)
            std::printf("%-10s series hold %.2f B/pt, summary included (target <= 21)\n", "ours",
                        a.seriesBytesPerPoint);
    }
    return 0;
}
