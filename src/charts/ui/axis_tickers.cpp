#include "charts/ui/axis_tickers.h"

#include "charts/axis_labels.h"

namespace tessarin {

namespace {

constexpr double kSecond = 1.0 / 86400;

// Ticks closer than the picture's finest unit would repeat a label ("10:00:01" twice): the
// picture then shows the units it lacks.
std::string pictureForStep(std::string picture, double step, double span) {
    const size_t seconds = picture.find("ss");
    if (step < kSecond && seconds != std::string::npos && picture.find('z') == std::string::npos)
        picture.insert(seconds + 2, ".zzz");
    const size_t hours = picture.find('h');
    const size_t minutes =
        hours == std::string::npos ? std::string::npos : picture.find("mm", hours);
    if (step < 60 * kSecond && seconds == std::string::npos && minutes != std::string::npos)
        picture.insert(minutes + 2, ":ss");
    // Over a day or more a time of day comes round again: the date tells the ticks apart.
    if (span >= 1 && picture.find('d') == std::string::npos) picture += "\rdd.mm.yyyy";
    return picture;
}

}  // namespace

double DateTimeTicker::getTickStep(const QCPRange& range) {
    span_ = range.size();
    step_ = dateTimeTickStep(span_, tickCount());
    return step_;
}

QString DateTimeTicker::getTickLabel(double tick, const QLocale&, QChar, int) {
    QString text =
        QString::fromStdString(formatDateTimePicture(tick, pictureForStep(picture_, step_, span_)));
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
