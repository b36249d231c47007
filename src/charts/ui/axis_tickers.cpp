#include "charts/ui/axis_tickers.h"

#include "charts/axis_labels.h"

namespace tessarin {

double DateTimeTicker::getTickStep(const QCPRange& range) {
    return dateTimeTickStep(range.size(), tickCount());
}

QString DateTimeTicker::getTickLabel(double tick, const QLocale&, QChar, int) {
    QString text = QString::fromStdString(formatDateTimePicture(tick, picture_));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

ValueTicker::ValueTicker() {
    setTickStep(1);
    setScaleStrategy(ssMultiples);
}

QString ValueTicker::label(double value) const {
    return QString::fromStdString(formatNumberPicture(value, picture_, decimalSeparator_));
}

QString ValueTicker::getTickLabel(double tick, const QLocale&, QChar, int) {
    // Ticks are sums of the step: snap float noise near zero.
    if (std::abs(tick) < tickStep() * 1e-9) tick = 0;
    return label(tick);
}

}  // namespace tessarin
