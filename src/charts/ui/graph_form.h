#pragma once
#include <QWidget>
#include <memory>
#include <string>

#include "charts/chart_settings.h"
#include "charts/series_store.h"
#include "charts/ui/error_report.h"

namespace Ui {
class TGraphForm;
}

namespace tessarin {

class ChartView;
class SeriesTableModel;

// What a chart window needs of its channel besides the chart data.
struct GraphChannel {
    std::string channelFile;       // where the zoom is saved
    double readIntervalMs = 1000;  // width of the follow-last-value window
    std::string valueFormatIndex = "0";
    char decimalSeparator = '.';
};

// The chart window of one channel: toolbar, chart, splitter and data grid.
class TGraphForm : public QWidget {
    Q_OBJECT
public:
    TGraphForm(const ChartWindow* window, int deviceIndex, int slotIndex, const QString& caption,
               const QString& leftTitle, QWidget* parent = nullptr);
    ~TGraphForm() override;

    int deviceIndex() const { return deviceIndex_; }
    int slotIndex() const { return slotIndex_; }
    ChartView* chart() const;

    void setChartWindow(const ChartWindow* window);
    void setChannel(const GraphChannel& channel);
    const GraphChannel& channel() const { return channel_; }
    void applyChartSettings(const ChartSettings& settings);
    void setErrorReport(ErrorReport report) { report_ = std::move(report); }

    // New points or series: the chart redraws soon, at most 25 times a second.
    void chartDataChanged();

signals:
    void channelSettingsRequested(int deviceIndex, int slotIndex);
    void writeSingleRegisterRequested(int deviceIndex, int slotIndex);

public slots:
    void ChannelSettingsClick();
    void WriteSingleRegisterClick();
    void ThreeDClick(bool down);
    void LoadZoomClick();
    void SaveZoomClick();
    void ZoomFitBestClick();
    void ZoomLastValueClick(bool down);
    void ZoomOutClick();
    void ZoomInClick();
    void Chart1AfterDraw();

private:
    void followLastValue();

    std::unique_ptr<Ui::TGraphForm> ui_;
    SeriesTableModel* gridModel_;
    int deviceIndex_;
    int slotIndex_;
    GraphChannel channel_;
    ErrorReport report_;
};

}  // namespace tessarin
