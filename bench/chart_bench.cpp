// Charts: the same data through our chart window (a plottable on the core's series, with
// per-point colours), a plain QCPGraph and QtCharts' QLineSeries, offscreen. Prints the time
// of one full redraw at 1e5, 1e6 and 1e7 points, the time to append them one by one, the
// heap held per point, and the CPU share of 50 live series at 100 points/s each with
// redraws capped at 25 a second, from empty and ten minutes in. Usage:
// bench_chart_bench [--qtcharts-1e7] [--live-seconds N] [--live-only]
// (QtCharts at 1e7 points holds about 4 GB, so it is left out unless asked for).
#include <malloc.h>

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
#include <memory>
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
    std::printf("%-14s %9zu %12.1f %12.2f %10.1f\n", name, n, f.appendMs, f.redrawMs,
                f.bytesPerPoint);
    std::fflush(stdout);
}

// 50 series of 100 points/s each, appended on a 10 ms timer; redraws coalesced to 25/s.
struct Live {
    double cpuShare;
    int redraws;
};

// oneWindow: the 50 series in one shown chart; otherwise one window per series (a chart
// window per channel, stacked as on the Main page), of which only the first is shown.
// history: points each series holds before the live part, as after a while of logging.
Live liveOurs(double seconds, bool oneWindow, size_t history = 0) {
    const int windows = oneWindow ? 1 : 50;
    std::vector<ChartWindow> data(static_cast<size_t>(windows));
    for (int s = 0; s < 50; ++s)
        data[size_t(oneWindow ? 0 : s)].addSeries("S" + std::to_string(s), 0x0000FF + s * 40);
    size_t tick = 0;
    for (; tick < history; ++tick)
        for (auto& d : data)
            for (auto& s : d.series)
                s->append(keyAt(tick), valueAt(tick) + double(s->colour() % 97), s->colour());
    std::vector<std::unique_ptr<ChartView>> views;
    for (int w = 0; w < windows; ++w) {
        views.push_back(std::make_unique<ChartView>());
        views.back()->resize(kWidth, kHeight);
        views.back()->setChartWindow(&data[size_t(w)]);
    }
    views[0]->show();
    QTimer feed;
    feed.setInterval(10);
    QObject::connect(&feed, &QTimer::timeout, [&] {
        for (int w = 0; w < windows; ++w) {
            for (auto& s : data[size_t(w)].series)
                s->append(keyAt(tick), valueAt(tick) + double(s->colour() % 97), s->colour());
            views[size_t(w)]->markDirty();
        }
        ++tick;
    });
    // The shown chart's redraws (hidden ones only keep a dirty flag).
    const int redraws0 = views[0]->redrawCount();
    const double cpu0 = bench::processCpuSeconds();
    feed.start();
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    const double cpu = (bench::processCpuSeconds() - cpu0) / seconds;
    return {cpu, views[0]->redrawCount() - redraws0};
}

Live livePlain(double seconds, size_t history = 0) {
    QCustomPlot plot;
    plot.resize(kWidth, kHeight);
    std::vector<QCPGraph*> graphs;
    for (int s = 0; s < 50; ++s) graphs.push_back(plot.addGraph());
    size_t tick = 0;
    for (; tick < history; ++tick)
        for (size_t s = 0; s < graphs.size(); ++s)
            graphs[s]->addData(keyAt(tick), valueAt(tick) + double(s));
    plot.show();
    int redraws = 0;
    bool dirty = false;
    QTimer feed, redraw;
    feed.setInterval(10);
    redraw.setInterval(40);
    QObject::connect(&feed, &QTimer::timeout, [&] {
        for (size_t s = 0; s < graphs.size(); ++s)
            graphs[s]->addData(keyAt(tick), valueAt(tick) + double(s));
        ++tick;
        dirty = true;
    });
    QObject::connect(&redraw, &QTimer::timeout, [&] {
        if (!dirty) return;
        dirty = false;
        plot.rescaleAxes();
        plot.replot();
        ++redraws;
    });
    const double cpu0 = bench::processCpuSeconds();
    feed.start();
    redraw.start();
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    return {(bench::processCpuSeconds() - cpu0) / seconds, redraws};
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bool qtCharts1e7 = false, liveOnly = false;
    double liveSeconds = 5;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--qtcharts-1e7") qtCharts1e7 = true;
        if (QByteArray(argv[i]) == "--live-only") liveOnly = true;
        if (QByteArray(argv[i]) == "--live-seconds" && i + 1 < argc)
            liveSeconds = std::atof(argv[++i]);
    }
    std::printf("Chart redraw at %dx%d offscreen (median of 5 after one warm-up)\n", kWidth,
                kHeight);
    std::printf("%-14s %9s %12s %12s %10s\n", "chart", "points", "append ms", "redraw ms",
                "heap B/pt");
    for (size_t n : {size_t(100'000), size_t(1'000'000), size_t(10'000'000)}) {
        if (liveOnly) break;
        printRow("ours", n, ours(n));
        printRow("QCPGraph", n, plainGraph(n));
        if (n < 10'000'000 || qtCharts1e7)
            printRow("QtCharts", n, qtCharts(n));
        else
            std::printf("%-14s %9zu   (left out; --qtcharts-1e7 runs it, about 4 GB)\n", "QtCharts",
                        n);
    }
    std::printf("\nLive: 50 series x 100 points/s, redraws at most 25/s, %.0f s\n", liveSeconds);
    const Live a = liveOurs(liveSeconds, true);
    std::printf("%-14s cpu %.3f core, %d redraws (%.1f/s)  one chart of 50 series\n", "ours",
                a.cpuShare, a.redraws, a.redraws / liveSeconds);
    const Live w = liveOurs(liveSeconds, false);
    std::printf("%-14s cpu %.3f core, %d redraws (%.1f/s)  50 chart windows, one shown\n", "ours",
                w.cpuShare, w.redraws, w.redraws / liveSeconds);
    const Live b = livePlain(liveSeconds);
    std::printf("%-14s cpu %.3f core, %d redraws (%.1f/s)  one chart of 50 graphs\n", "QCPGraph",
                b.cpuShare, b.redraws, b.redraws / liveSeconds);
    // Ten minutes in: more points than pixel columns, so the columns are reduced.
    constexpr size_t kHistory = 60'000;
    const Live ah = liveOurs(liveSeconds, true, kHistory);
    std::printf("%-14s cpu %.3f core, %d redraws (%.1f/s)  one chart of 50 series, 10 min in\n",
                "ours", ah.cpuShare, ah.redraws, ah.redraws / liveSeconds);
    const Live bh = livePlain(liveSeconds, kHistory);
    std::printf("%-14s cpu %.3f core, %d redraws (%.1f/s)  one chart of 50 graphs, 10 min in\n",
                "QCPGraph", bh.cpuShare, bh.redraws, bh.redraws / liveSeconds);
    return 0;
}
