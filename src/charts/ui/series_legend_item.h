#pragma once
#include <qcustomplot.h>

#include <cstdint>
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
    // The text keeps the series colour and sits on black or white, whichever it stands out
    // from more: any colour stays readable on the white-to-silver legend.
    uint32_t backingColour() const;
    QRectF backingRect() const;

protected:
    void draw(QCPPainter* painter) override;
    QSize minimumOuterSizeHint() const override;

private:
    void measure(const QString& text) const;

    SeriesPlottable* plottable_;
    ValueText valueText_;
    // The last text measured, its digits as zeros, in which font, its size and the font's
    // extent about the baseline.
    mutable QString sizedText_;
    mutable QFont sizedFont_;
    mutable QSize size_;
    mutable double ascent_ = 0, descent_ = 0;
};

}  // namespace tessarin
