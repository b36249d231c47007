#include "charts/ui/axis_tickers.h"

#include <gtest/gtest.h>

#include <set>

namespace tessarin {
namespace {

QVector<QString> labelsOver(const std::string& picture, double seconds) {
    DateTimeTicker ticker;
    ticker.setPicture(picture);
    const double start = 46377.5;  // 21.12.2026 12:00:00
    QVector<double> ticks, subTicks;
    QVector<QString> labels;
    ticker.generate(QCPRange(start, start + seconds / 86400), QLocale::c(), QLatin1Char('f'), 6,
                    ticks, &subTicks, &labels);
    return labels;
}

// Ticks closer than the picture's finest unit get the units it lacks, and ticks over a day or
// more the date, so no label repeats; other spans keep the picture as it is.
TEST(DateTimeTicker, LabelsNeverRepeatAndKeepThePictureWhenTheyNeedNoMore) {
    struct Case {
        std::string picture;
        double seconds;
        QString example;  // the form of every label
    } cases[] = {
        {"hh:mm:ss", 1.5, "12:00:00.500"},
        {"hh:mm", 90, "12:00:30"},
        {"hh:mm:ss", 3600, "12:10:00"},
        {"hh:mm:ss:zzz\rdd.mm.yyyy", 2, "12:00:00:500\n21.12.2026"},
        {"hh:mm:ss", 5 * 86400, "00:00:00\n22.12.2026"},
        {"hh:mm", 40 * 86400, "00:00\n22.12.2026"},
        {"hh:mm:ss", 1.5 * 86400, "18:00:00\n21.12.2026"},
    };
    for (const Case& c : cases) {
        const QVector<QString> labels = labelsOver(c.picture, c.seconds);
        ASSERT_GE(labels.size(), 3) << c.picture;
        EXPECT_EQ(std::set<QString>(labels.begin(), labels.end()).size(), size_t(labels.size()))
            << c.picture << " over " << c.seconds << " s: " << labels.join(' ').toStdString();
        for (const QString& l : labels)
            EXPECT_EQ(l.size(), c.example.size()) << c.picture << ": " << l.toStdString();
    }
}

}  // namespace
}  // namespace tessarin
