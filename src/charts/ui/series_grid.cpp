/*
 * Paints a table model as a scrolling grid with a header above and row numbers in a gutter on the
 * left. The vertical scroll bar counts whole rows, the horizontal one pixels. Changes in size,
 * column width or row count go through updateScrollBars, which places the header before it
 * computes the ranges. Scrolling shifts the header's offset and repaints, and paintEvent takes
 * column positions from the header, so titles and cells move together.
 */
#include "charts/ui/series_grid.h"

#include <QPainter>
#include <QScrollBar>

namespace tessarin {

SeriesGrid::SeriesGrid(QWidget* parent)
    : QAbstractScrollArea(parent), header_(new QHeaderView(Qt::Horizontal, this)) {
    rowHeight_ = fontMetrics().height() + 6;
    header_->setSectionsMovable(false);
    header_->setSectionResizeMode(QHeaderView::Interactive);
    header_->setHighlightSections(false);
    connect(header_, &QHeaderView::sectionResized, this, [this] {
        updateScrollBars();
        viewport()->update();
    });
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
}

// Resets and row changes alter the scroll ranges, while dataChanged only needs a repaint. The
// closing call picks up the rows the model already has.
void SeriesGrid::setModel(QAbstractItemModel* model) {
    model_ = model;
    header_->setModel(model);
    auto changed = [this] {
        updateScrollBars();
        viewport()->update();
    };
    connect(model, &QAbstractItemModel::modelReset, this, changed);
    connect(model, &QAbstractItemModel::rowsInserted, this, changed);
    connect(model, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(model, &QAbstractItemModel::dataChanged, viewport(), [this] { viewport()->update(); });
    changed();
}

// Sized for the largest row number, but at least for "100", so a short table does not shift its
// columns as the first rows arrive.
int SeriesGrid::gutterWidth() const {
    const int rows = model_ ? model_->rowCount() : 0;
    return fontMetrics().horizontalAdvance(QString::number(std::max(rows, 100))) + 12;
}

int SeriesGrid::firstVisibleRow() const {
    return verticalScrollBar()->value();
}

void SeriesGrid::scrollToRow(int row) {
    verticalScrollBar()->setValue(row);
}

// The header lies in the margin above the viewport. The margin is set first because it moves the
// viewport, whose geometry is read next. Starting the header after the gutter makes its section
// positions relative to the gutter's right edge.
void SeriesGrid::layoutHeader() {
    const int h = header_->sizeHint().height();
    setViewportMargins(0, h, 0, 0);
    const QRect v = viewport()->geometry();
    const int gutter = gutterWidth();
    header_->setGeometry(v.left() + gutter, v.top() - h, std::max(0, v.width() - gutter), h);
}

void SeriesGrid::updateScrollBars() {
    layoutHeader();
    const int rows = model_ ? model_->rowCount() : 0;
    // At least one row counts as visible, even in a very low viewport. With 100 rows of 20 pixels
    // and a height of 205, 10 are visible and the range is 0 to 90.
    const int visible = std::max(1, viewport()->height() / rowHeight_);
    verticalScrollBar()->setRange(0, std::max(0, rows - visible));
    verticalScrollBar()->setPageStep(visible);
    const int width = header_->length();
    // The gutter does not scroll, so it is taken off the viewport's width: columns 900 wide in a
    // 640 viewport with a 40 gutter give a range of 0 to 300.
    horizontalScrollBar()->setRange(0, std::max(0, width - (viewport()->width() - gutterWidth())));
    horizontalScrollBar()->setPageStep(viewport()->width());
}

void SeriesGrid::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

// The whole viewport is repainted rather than shifted, since the gutter has to stay in place while
// the cells move.
void SeriesGrid::scrollContentsBy(int, int) {
    header_->setOffset(horizontalScrollBar()->value());
    viewport()->update();
}

void SeriesGrid::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    const QPalette& pal = palette();
    p.fillRect(viewport()->rect(), pal.base());
    if (!model_) return;
    const int rows = model_->rowCount(), columns = model_->columnCount();
    const int first = firstVisibleRow();
    // The extra row covers the one cut off at the bottom edge: at height 205 and 20 per row, 11
    // rows are drawn.
    const int last = std::min(rows, first + viewport()->height() / rowHeight_ + 1);
    const int gutter = gutterWidth();
    const QPen lines(QColor(0x50, 0x50, 0x50));
    for (int r = first; r < last; ++r) {
        const int y = (r - first) * rowHeight_;
        for (int c = 0; c < columns; ++c) {
            // The section position already includes the scroll offset, so it can be negative; such
            // a cell runs under the gutter, which is painted later.
            const int x = gutter + header_->sectionViewportPosition(c);
            const int w = header_->sectionSize(c);
            if (x + w < gutter || x > viewport()->width()) continue;
            const QModelIndex index = model_->index(r, c);
            const QRect cell(x, y, w, rowHeight_);
            const QVariant back = model_->data(index, Qt::BackgroundRole);
            // Without a brush from the model, the base fill shows through and the text takes the
            // palette's colour.
            if (back.canConvert<QBrush>()) p.fillRect(cell, back.value<QBrush>());
            const QVariant fore = model_->data(index, Qt::ForegroundRole);
            p.setPen(fore.canConvert<QBrush>() ? fore.value<QBrush>().color() : pal.text().color());
            p.drawText(cell.adjusted(4, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter,
                       model_->data(index, Qt::DisplayRole).toString());
            p.setPen(lines);
            p.drawLine(cell.topRight(), cell.bottomRight());
            p.drawLine(cell.bottomLeft(), cell.bottomRight());
        }
    }
    // Row numbers, over cells scrolled to the left.
    const QRect numbers(0, 0, gutter, viewport()->height());
    p.fillRect(numbers, pal.button());
    p.setPen(pal.buttonText().color());
    for (int r = first; r < last; ++r)
        p.drawText(QRect(2, (r - first) * rowHeight_, gutter - 8, rowHeight_),
                   Qt::AlignRight | Qt::AlignVCenter, QString::number(r + 1));
    p.setPen(lines);
    // The last pixel column of the gutter, just left of where the cells begin when unscrolled.
    p.drawLine(gutter - 1, 0, gutter - 1, viewport()->height());
}

}  // namespace tessarin
