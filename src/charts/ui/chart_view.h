#pragma once
#include <qcustomplot.h>

#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <optional>
#include <string>
#include <vector>

#include "charts/chart_settings.h"
#include "charts/live_key_range.h"
#include "charts/series_store.h"

namespace tessarin {

class SeriesPlottable;
class DateTimeTicker;
class ValueTicker;
class ChartWalls;
class OpaquePaintBuffer;

// One chart on the core's ChartWindow: a line per series drawn from its points where they
// lie, date-time bottom axis, number-picture left axis, legend with check boxes and last
// values, rubber-band and wheel zoom, percentage zoom, automatic scaling, a 3D look and a
// read-out of the point under the mouse. Changes of the data are announced with markDirty;
// the chart then redraws at most 25 times a second, and only while it is visible.
class ChartView : public QCustomPlot {
    Q_OBJECT
public:
    static constexpr int kRedrawIntervalMs = 40;

    explicit ChartView(QWidget* parent = nullptr);
    ~ChartView() override;

    // The series to show; the window must outlive the view or be replaced (nullptr) first.
    void setChartWindow(const ChartWindow* window);
    const ChartWindow* chartWindow() const { return window_; }

    // Background, axis lines, grid, left-axis picture and increment, and the contrast
    // colour of labels and zoom rectangle.
    void applySettings(const ChartSettings& settings);
    void setColours(uint32_t background, uint32_t axis, uint32_t grid);
    uint32_t backgroundColour() const { return background_; }
    uint32_t axisColour() const { return axisColour_; }
    uint32_t gridColour() const { return gridColour_; }
    QColor contrastColour() const;
    void setLeftFormat(const std::string& picture, double increment);
    std::string leftFormat() const;
    double leftIncrement() const;
    // The picture of a window's data that has one (ChartWindow::bottomAxisFormat) replaces
    // this one at the next change or redraw.
    void setBottomFormat(const std::string& picture);
    std::string bottomFormat() const;
    void setGridStyle(Qt::PenStyle style);
    void setDecimalSeparator(char c);
    QString valueText(double value) const;

    // Automatic scaling fits both axes to the shown series at every redraw; any zoom or
    // range set by hand ends it.
    void setAutoScale(bool on);
    bool autoScale() const { return autoScale_; }
    void setRanges(const QCPRange& left, const QCPRange& bottom);
    // The same for the redraw that is beginning (beforeReplot): no redraw of its own.
    void presetRanges(const QCPRange& left, const QCPRange& bottom);
    // 80 widens both ranges about their centres, 120 narrows them.
    void percentZoom(double percent);

    void set3D(bool on);
    bool is3D() const { return threeD_; }
    // The 3D look moves each series along a direction turned by rotation (sideways) and
    // elevation (upwards), both in degrees from -90 to 90, by depth pixels per series.
    static constexpr double kDefaultRotation = 45, kDefaultElevation = 45;
    static constexpr int kDefaultDepth = 10;
    void setRotation(double degrees);
    double rotation() const { return rotation_; }
    void setElevation(double degrees);
    double elevation() const { return elevation_; }
    void setDepth(int pixels);
    int depth() const { return depth_; }
    // 2D, the default direction and depth, and automatic scaling again.
    void resetView();

    // What a drag with the left button does; the wheel zooms in every mode.
    enum class MouseMode { normal, rotate, move, zoom, depth };
    void setMouseMode(MouseMode mode);
    MouseMode mouseMode() const { return mouseMode_; }
    // Rubber-band and wheel zoom glide to the new ranges instead of jumping. A band dragged
    // leftwards undoes the zoom: automatic scaling again.
    void setZoomAnimated(bool on) { zoomAnimated_ = on; }
    bool zoomAnimating() const { return zoomAnimation_.state() == QAbstractAnimation::Running; }
    // Walls of this colour frame the plot; the axes then take 1 % to 99 % of the frame.
    void setWalls(QColor colour);
    const ChartWalls* walls() const { return walls_; }
    void setLegendShown(bool on);
    bool legendShown() const;

    // Data changed: redraw soon. refresh redraws now.
    void markDirty();
    bool dirty() const { return dirty_; }
    void refresh();
    int redrawCount() const { return redraws_; }

    const std::vector<SeriesPlottable*>& plottables() const { return plottables_; }
    SeriesPlottable* plottableFor(const ChartSeries* series) const;
    void setSeriesVisible(const ChartSeries* series, bool visible);
    bool seriesVisible(const ChartSeries* series) const;
    // Every series drawn point by point instead of column by column.
    void setReduction(bool on);

signals:
    // After every redraw of the chart.
    void redrawn();
    // A zoom or range set by hand (or by code) took over from automatic scaling.
    void autoScaleEnded();
    // The 3D look or the mouse mode changed.
    void viewChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void syncSeries();
    void takeWindowFormat();
    void updateTickCount();
    void fitLegend();
    void legendClicked(QCPLegend* legend, QCPAbstractLegendItem* item, QMouseEvent* event);
    void showReadout(const QPoint& pos);
    bool dragsItself() const;
    void dragTo(const QPoint& pos);
    void zoomToRect(const QRect& rect);
    void zoomTo(const QCPRange& x, const QCPRange& y);
    void unzoom();
    void endAutoScale();
    void updateWallOffsets();

    const ChartWindow* window_ = nullptr;
    std::vector<SeriesPlottable*> plottables_;
    QSharedPointer<DateTimeTicker> dateTicker_;
    QSharedPointer<ValueTicker> valueTicker_;
    QCPItemText* readout_ = nullptr;
    QCPItemStraightLine* cursorLine_ = nullptr;
    QTimer redrawTimer_;
    uint32_t background_ = 0;
    uint32_t axisColour_ = 0xFFFFFF;
    uint32_t gridColour_ = 0x605B2D;  // 0x00BBGGRR
    Qt::PenStyle gridStyle_ = Qt::SolidLine;
    bool autoScale_ = true;
    std::optional<KeyRange> lastFit_;  // the X range of the last automatic fit
    bool legendWanted_ = true;  // the user's choice; an empty legend stays hidden anyway
    bool threeD_ = false;
    double rotation_ = kDefaultRotation;
    double elevation_ = kDefaultElevation;
    int depth_ = kDefaultDepth;
    MouseMode mouseMode_ = MouseMode::normal;
    // Where a drag of this view's own began, and what it changes from.
    struct DragStart {
        QPoint pos;
        QCPRange x, y;
        double rotation = 0, elevation = 0;
        int depth = 0;
    };
    std::optional<DragStart> drag_;
    bool zoomAnimated_ = false;
    QVariantAnimation zoomAnimation_;
    QCPRange zoomFromX_, zoomFromY_, zoomToX_, zoomToY_;
    ChartWalls* walls_ = nullptr;
    OpaquePaintBuffer* bottomBuffer_ = nullptr;
    bool dirty_ = false;
    bool reduction_ = true;
    int redraws_ = 0;
};

}  // namespace tessarin
