#pragma once
#include <QStringList>
#include <QWidget>
#include <memory>
#include <string>

#include "charts/series_store.h"
#include "charts/ui/error_report.h"

namespace Ui {
class TabGraph;
}

namespace tessarin {

class ChartView;
class ImportJob;
class SeriesTableModel;
class TManageChartForm;

// The Charts page: an offline viewer of stored data logs and of our chart files, with zoom
// kept in "conf.ini", printing and export. Its chart data is its own.
class ChartsPage : public QWidget {
    Q_OBJECT
public:
    ChartsPage(std::string confFile, std::string logFolder, char decimalSeparator,
               QWidget* parent = nullptr);
    ~ChartsPage() override;

    ChartView* chart() const;
    const std::string& confFile() const { return confFile_; }
    const ChartWindow& data() const { return data_; }
    void setErrorReport(ErrorReport report) { report_ = std::move(report); }

    // Imports by the kind the name holds (".tee", else ".txt", else ".xml", case-sensitive,
    // anywhere in the path); other names are ignored. Data logs are parsed on a worker,
    // one after another in the order given; importFinished follows each file.
    void importFile(const QString& path);
    bool importing() const;
    // Runs the event loop until every queued import has finished.
    void waitForImports();

    // Colours from "conf.ini" (or the defaults) onto the chart.
    void applyConfColours();
    void setColours(uint32_t background, uint32_t axis, uint32_t grid);

    // The Manage Chart dialog of this page, made at its first use.
    TManageChartForm* manageChartForm();

    // Removes a series from the chart and its data.
    void removeSeries(const ChartSeries* series);

signals:
    void importFinished(const QString& path, bool imported);

public slots:
    void ManageChartClick();
    void ImportClick();
    void ExportClick();
    void PrintPreviewClick();
    void LoadZoomClick();
    void SaveZoomClick();
    void ZoomFitBestClick();
    void ZoomOutClick();
    void ZoomInClick();
    void ShowLegendClick(bool checked);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void startNextImport();
    void finishImport();
    void loadChartFile(const QString& path, bool tee);
    void chartChanged();

    std::unique_ptr<Ui::TabGraph> ui_;
    SeriesTableModel* gridModel_;
    std::string confFile_;
    std::string logFolder_;
    char decimalSeparator_;
    ChartWindow data_;
    ErrorReport report_;
    QStringList pending_;
    std::unique_ptr<ImportJob> job_;
    TManageChartForm* manageForm_ = nullptr;
};

}  // namespace tessarin
