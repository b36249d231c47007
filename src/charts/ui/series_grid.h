#pragma once
#include <QAbstractScrollArea>
#include <QHeaderView>

namespace tessarin {

// A read-only grid over a table model that keeps nothing per row: it paints only the rows
// on screen. A QTableView keeps a header section per row (about 14 bytes), which for a
// chart of ten million points would cost more than the points themselves.
class SeriesGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit SeriesGrid(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model);
    QAbstractItemModel* model() const { return model_; }
    QHeaderView* header() const { return header_; }
    int rowHeight() const { return rowHeight_; }
    // First row on screen.
    int firstVisibleRow() const;
    void scrollToRow(int row);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void layoutHeader();
    void updateScrollBars();
    int gutterWidth() const;

    QAbstractItemModel* model_ = nullptr;
    QHeaderView* header_;
    int rowHeight_;
};

}  // namespace tessarin
