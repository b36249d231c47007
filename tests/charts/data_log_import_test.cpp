/*
 * Feeds small log texts to ImportDataLog and checks the header it reads, the records it keeps or
 * skips, and the status that refuses a header it cannot use.
 */
#include "charts/data_log_import.h"

#include <gtest/gtest.h>

#include <vector>

namespace tessarin {
namespace {

TEST(DataLogImport, HeaderRecordsAndTheFirstBadLine) {
    const std::string text =
        "Boiler\r\nTemperature\r\n2\r\n"
        "1;45000,5000000000;3,25\r\n"
        "2;45000,6000000000\r\n"  // line 5: no value
        "3;45000,7000000000;x\r\n"
        "4;45000,8000000000;-1,5\r\n";
    std::vector<double> fractions;
    const DataLogImport r = ImportDataLog(
        text, ',', [&](double f) { fractions.push_back(f); }, 16);
    ASSERT_EQ(r.status, DataLogImport::Status::ok);
    EXPECT_EQ(r.seriesName, "Boiler");
    EXPECT_EQ(r.axisTitle, "Temperature");
    EXPECT_EQ(r.valueFormatIndex, 2);
    ASSERT_EQ(r.points.x.size(), 2u);
    EXPECT_DOUBLE_EQ(r.points.x[1], 45000.8);
    EXPECT_DOUBLE_EQ(r.points.y[1], -1.5);
    EXPECT_EQ(r.points.skippedLines, 2u);
    EXPECT_EQ(r.firstBadLine, 5u);
    ASSERT_GE(fractions.size(), 2u);  // several pieces
    EXPECT_DOUBLE_EQ(fractions.back(), 1.0);
}

TEST(DataLogImport, RefusedHeaders) {
    EXPECT_EQ(ImportDataLog("A\r\nB\r\n", '.').status, DataLogImport::Status::tooFewLines);
    EXPECT_EQ(ImportDataLog("", '.').status, DataLogImport::Status::tooFewLines);
    EXPECT_EQ(ImportDataLog("A\r\nB\r\ntwo\r\n1;2;3\r\n", '.').status,
              DataLogImport::Status::badFormatIndex);
    EXPECT_EQ(ImportDataLog("A\r\nB\r\n2.5\r\n", '.').status,
              DataLogImport::Status::badFormatIndex);
    // Blanks around the index and a negative index pass, LF alone ends a line, and a log without
    // records is still ok.
    const DataLogImport headerOnly = ImportDataLog("A\nB\n -1 \n", '.');
    EXPECT_EQ(headerOnly.status, DataLogImport::Status::ok);
    EXPECT_EQ(headerOnly.valueFormatIndex, -1);
    EXPECT_TRUE(headerOnly.points.x.empty());
    EXPECT_EQ(headerOnly.firstBadLine, 0u);
}

}  // namespace
}  // namespace tessarin
