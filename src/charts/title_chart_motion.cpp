/*
 * Drives an animation from a random walk per series: each tick trades the oldest point for a new
 * one, so the lengths stay at kPoints.
 */
#include "charts/title_chart_motion.h"

namespace tessarin {

namespace {

void bounce(int& value, int& step, int low, int high) {
    value += step;
    // The step turns only after the bound is passed: rotation goes from 350 to 351, then back to
    // 350.
    if (value > high || value < low) step = -step;
}

}  // namespace

TitleChartMotion::TitleChartMotion(uint32_t seed, int zoom) : random_(seed), zoom_(zoom) {
    // Sample values as a chart pack fills a new series: a random walk.
    std::uniform_int_distribution<int> start(100, 600), walk(-40, 40);
    for (auto& s : series_) {
        double y = start(random_);
        for (int i = 0; i < kPoints; ++i) {
            s.push_back({double(i), y});
            y += walk(random_);
        }
    }
}

void TitleChartMotion::tick() {
    std::uniform_int_distribution<int> r(0, 49);
    for (auto& s : series_) {
        const Point last = s.back();
        // The change runs from -10 to 39, so the curves climb on average.
        s.push_back({last.x + 1, last.y + r(random_) - 10});
        s.pop_front();
    }
    bounce(elevation_, elevationStep_, 280, 350);
    bounce(rotation_, rotationStep_, 250, 350);
    bounce(zoom_, zoomStep_, 2, 200);
}

}  // namespace tessarin
