#pragma once
#include <QAbstractTableModel>
#include <vector>

#include "charts/series_store.h"

namespace tessarin {

class ChartView;
class SeriesGrid;

// The data grid of a chart: an X (date-time) and a Y column per series, cells in the
// series colour on the chart's background. Cells are read from the series when the view
// asks for them, so a million points cost no more than the rows on screen.
class SeriesTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit SeriesTableModel(const ChartView* chart, QObject* parent = nullptr);

    // After a redraw: rows and columns follow the series.
    void refresh();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const ChartSeries* seriesOf(int column) const;

    const ChartView* chart_;
    std::vector<const ChartSeries*> shown_;
    int rows_ = 0;
};

// The grid in the chart's colours; time columns as wide as a full date-time.
void styleGrid(SeriesGrid* grid, const ChartView& chart);
void fitTimeColumns(SeriesGrid* grid);

}  // namespace tessarin
