/*
 * Checks that zoom ranges survive a save and a load, and that failed calls leave ranges and files
 * alone. SaveZoom writes the ranges into an existing file with the caller's decimal separator, and
 * LoadZoom reads them back with the same one. FollowLastValue works without a file and computes
 * ranges around the latest point.
 */
#include "charts/zoom_file.h"

#include <gtest/gtest.h>

#include "support/support.h"

namespace tessarin {
namespace {

TEST(ZoomFile, SaveThenLoadKeepsFifteenDigitsAndOtherLines) {
    test::TempDir dir;
    const std::string path = dir.str() + "/A.chn";
    test::writeFile(path, "Name=A\r\nLeftMin=0\r\nTitle=T\r\n");
    const ZoomRanges saved{-1.23456789012345, 98765.4321, 45000.123456789, 45000.987654321};
    std::string error;
    ASSERT_EQ(SaveZoom(path, ',', saved, error), ZoomFileResult::ok);
    const std::string text = test::readFile(path);
    // LeftMin is replaced in its place, between lines that must stay as they were.
    EXPECT_NE(text.find("Name=A\r\nLeftMin=-1,23456789012345\r\nTitle=T\r\n"), std::string::npos);
    ZoomRanges loaded;
    ASSERT_EQ(LoadZoom(path, ',', loaded, error), ZoomFileResult::ok);
    EXPECT_DOUBLE_EQ(loaded.leftMin, saved.leftMin);
    EXPECT_DOUBLE_EQ(loaded.leftMax, saved.leftMax);
    EXPECT_NEAR(loaded.bottomMin, saved.bottomMin, 1e-9);
    EXPECT_NEAR(loaded.bottomMax, saved.bottomMax, 1e-9);
}

TEST(ZoomFile, FailuresLeaveRangesAndFilesAlone) {
    test::TempDir dir;
    const std::string path = dir.str() + "/A.chn";
    ZoomRanges ranges{1, 2, 3, 4};
    std::string error;
    EXPECT_EQ(LoadZoom(path, '.', ranges, error), ZoomFileResult::fileOpenError);
    EXPECT_EQ(SaveZoom(path, '.', ranges, error), ZoomFileResult::fileOpenError);
    // Saving must not create the missing file.
    EXPECT_FALSE(test::readFile(path).size());
    test::writeFile(path, "LeftMin=1\r\nLeftMax=abc\r\n");
    EXPECT_EQ(LoadZoom(path, '.', ranges, error), ZoomFileResult::conversionError);
    EXPECT_NE(error.find("abc"), std::string::npos);
    EXPECT_EQ(ranges.leftMax, 2);
    // Empty or missing keys read as 0, as after a first start.
    test::writeFile(path, "LeftMin=\r\nLeftMax=7\r\n");
    ASSERT_EQ(LoadZoom(path, '.', ranges, error), ZoomFileResult::ok);
    EXPECT_EQ(ranges.leftMin, 0);
    EXPECT_EQ(ranges.leftMax, 7);
    EXPECT_EQ(ranges.bottomMax, 0);
}

TEST(ZoomFile, FollowLastValueWindow) {
    const ZoomRanges r = FollowLastValue(45000.5, 5, "2", 70);
    EXPECT_NEAR(r.leftMin, 4.98, 1e-12);
    EXPECT_NEAR(r.leftMax, 5.02, 1e-12);
    // Twelve intervals of 70 ms, the interval rounded to 10 decimals of a day first.
    EXPECT_NEAR(r.bottomMax - r.bottomMin, 12 * 0.0000008102, 1e-10);
    EXPECT_DOUBLE_EQ((r.bottomMin + r.bottomMax) / 2, 45000.5);
    // Index "2" gave 0.02 on each side of the value; these give 2 on each side.
    for (const char* index : {"5", "6", "-1"}) {
        const ZoomRanges wide = FollowLastValue(0, 5, index, 1000);
        EXPECT_EQ(wide.leftMax - wide.leftMin, 4) << index;
    }
}

}  // namespace
}  // namespace tessarin
