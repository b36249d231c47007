#pragma once
#include <qcustomplot.h>

#include <functional>

namespace tessarin {

class SeriesPlottable;

// A legend row: a check box that hides or shows the series, its title and its last value,
// in the series colour.
class SeriesLegendItem : public QCPAbstractLegendItem {
    Q_OBJECT
public:
    using ValueText = std::function<QString(double)>;
    SeriesLegendItem(QCPLegend* legend, SeriesPlottable* plottable, ValueText valueText);

    SeriesPlottable* plottable() const { return plottable_; }
    QString text() const;
    // Where the check box is drawn, for clicks on it.
    QRectF checkBoxRect() const;

protected:
    void draw(QCPPainter* painter) override;
    QSize minimumOuterSizeHint() const override;

private:
    SeriesPlottable* plottable_;
    ValueText valueText_;
    // The last text measured, its digits as zeros, and its size.
    mutable QString sizedText_;
    mutable QSize size_;
};

}  // namespace tessarin
