#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <random>

namespace tessarin {

// The decorative title chart: three scrolling series and a view that sways in elevation,
// rotation and zoom, one step per tick.
class TitleChartMotion {
public:
    static constexpr int kSeries = 3;
    static constexpr int kPoints = 50;

    struct Point {
        double x;
        double y;
    };

    explicit TitleChartMotion(uint32_t seed = 1, int zoom = 100);

    // Each series gets (last X + 1, last Y + r - 10), r from 0 to 49, and loses its first
    // point; elevation, rotation and zoom move by their steps, each turning back once past
    // its bounds (280..350, 250..350, 2..200).
    void tick();

    const std::deque<Point>& series(int i) const { return series_[size_t(i)]; }
    int elevation() const { return elevation_; }
    int rotation() const { return rotation_; }
    int zoom() const { return zoom_; }
    static constexpr int perspective() { return 150; }

private:
    std::array<std::deque<Point>, kSeries> series_;
    std::mt19937 random_;
    int elevation_ = 315;
    int rotation_ = 350;
    int zoom_;
    int elevationStep_ = 1;
    int rotationStep_ = 1;
    int zoomStep_ = 1;
};

}  // namespace tessarin
