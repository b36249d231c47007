/*
 * Feeds a grid with the points of a chart's series, two columns per series, without copying them.
 * refresh() takes the list of series and the longest length from the chart window; the other
 * methods answer from that snapshot but read the points live. The free functions at the end set
 * the grid's background and the width of its time columns.
 */
#include "charts/ui/series_table_model.h"

#include <QBrush>
#include <QHeaderView>
#include "charts/ui/series_grid.h"

#include "charts/axis_labels.h"
#include "charts/ui/chart_view.h"
#include "charts/ui/series_plottable.h"

namespace tessarin {

SeriesTableModel::SeriesTableModel(const ChartView* chart, QObject* parent)
    : QAbstractTableModel(parent), chart_(chart) {}

// Another set of series, compared by pointer, or a lower row count resets the model; growth alone
// inserts rows at the end. No chart window counts as no series and no rows.
void SeriesTableModel::refresh() {
    std::vector<const ChartSeries*> now;
    int rows = 0;
    if (const ChartWindow* w = chart_->chartWindow())
        for (const auto& s : w->series) {
            now.push_back(s.get());
            rows = std::max(rows, int(std::min<size_t>(s->size(), INT32_MAX)));
        }
    if (now != shown_ || rows < rows_) {
        beginResetModel();
        shown_ = std::move(now);
        rows_ = rows;
        endResetModel();
        return;
    }
    if (rows > rows_) {
        // The last row is inclusive: growing from 100 to 103 rows announces 100 to 102.
        beginInsertRows({}, rows_, rows - 1);
        rows_ = rows;
        endInsertRows();
    }
    // A point inserted in time order moves the rows after it; the view repaints only the
    // cells on screen.
    if (rows_ > 0) emit dataChanged(index(0, 0), index(rows_ - 1, columnCount() - 1));
}

int SeriesTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int SeriesTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(shown_.size()) * 2;
}

// Columns 4 and 5 both belong to series 2: the even one holds its times, the odd one its values.
const ChartSeries* SeriesTableModel::seriesOf(int column) const {
    const size_t s = size_t(column / 2);
    return s < shown_.size() ? shown_[s] : nullptr;
}

QVariant SeriesTableModel::data(const QModelIndex& index, int role) const {
    const ChartSeries* s = seriesOf(index.column());
    // An invalid index has column -1, which divides to series 0, so it is the row test that turns
    // it away.
    if (!s || index.row() < 0) return {};
    const size_t row = size_t(index.row());
    switch (role) {
        case Qt::DisplayRole:
            if (row >= s->size()) return {};
            if (index.column() % 2 == 0)
                return QString::fromStdString(
                    formatDateTimePicture(s->x(row), "dd.mm.yyyy hh:mm:ss.zzz"));
            return chart_->valueText(s->y(row));
        case Qt::ForegroundRole:
            // The row count follows the longest series, so a shorter one has blank cells below its
            // end; these take the series' colour, as there is no point to ask.
            return QBrush(colourFromBgr(row < s->size() ? s->pointColour(row) : s->colour()));
        case Qt::BackgroundRole:
            return QBrush(colourFromBgr(chart_->backgroundColour()));
        case Qt::TextAlignmentRole:
            return int(Qt::AlignRight | Qt::AlignVCenter);
        default:
            return {};
    }
}

QVariant SeriesTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Vertical) return section + 1;
    const ChartSeries* s = seriesOf(section);
    if (!s) return {};
    const QString title = QString::fromStdString(s->title());
    return section % 2 == 0 ? tr("%1 time").arg(title) : title;
}

void styleGrid(SeriesGrid* grid, const ChartView& chart) {
    QPalette p = grid->palette();
    p.setColor(QPalette::Base, colourFromBgr(chart.backgroundColour()));
    grid->setPalette(p);
    grid->viewport()->update();
}

void fitTimeColumns(SeriesGrid* grid) {
    const int width =
        grid->fontMetrics().horizontalAdvance(QStringLiteral("00.00.0000 00:00:00.000")) + 16;
    // The grid must have its model by now, as its column count is read here.
    for (int c = 0; c < grid->model()->columnCount(); c += 2)
        grid->header()->resizeSection(c, width);
}

}  // namespace tessarin
