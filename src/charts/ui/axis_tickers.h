#pragma once
#include <qcustomplot.h>

#include <string>

namespace tessarin {

// Bottom axis: X values are date-times (days since 30 December 1899), labelled with a chart
// picture whose "\r" breaks the label into two lines; steps are whole clock units.
class DateTimeTicker : public QCPAxisTicker {
public:
    void setPicture(const std::string& picture) { picture_ = picture; }
    const std::string& picture() const { return picture_; }

protected:
    double getTickStep(const QCPRange& range) override;
    QString getTickLabel(double tick, const QLocale& locale, QChar formatChar,
                         int precision) override;

private:
    std::string picture_ = "hh:mm:ss";
    double step_ = 0;  // days, of the ticks being labelled
    double span_ = 0;  // days, of the range they lie in
};

// Left axis: ticks at multiples of the label increment, labelled with a number picture
// ("0", "0.00", "#,#"; empty: general form).
class ValueTicker : public QCPAxisTickerFixed {
public:
    ValueTicker();
    void setPicture(const std::string& picture) { picture_ = picture; }
    const std::string& picture() const { return picture_; }
    void setDecimalSeparator(char c) { decimalSeparator_ = c; }
    QString label(double value) const;

protected:
    QString getTickLabel(double tick, const QLocale& locale, QChar formatChar,
                         int precision) override;

private:
    std::string picture_ = "0";
    char decimalSeparator_ = '.';
};

}  // namespace tessarin
