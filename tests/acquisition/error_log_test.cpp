/*
 * Writes error lines for a channel slot under a virtual clock and reads the file back. The slot's
 * folder and channel name give the path, the clock gives the time, and the locale gives the date
 * and time separators.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "acquisition/data_log.h"
#include "acquisition/date_time.h"
#include "support/support.h"

namespace tessarin {
namespace {

namespace fs = std::filesystem;

TEST(ErrorLog, AppendsTimedLinesWithTheUsersSeparators) {
    struct Case {
        LocaleFormat locale;
        const char* first;
    } cases[] = {
        {{'.', '/', ':'}, "05/02/2013 14:03:07.250 Temp : CHECKSUM ERROR\r\n"},
        {{',', '.', '-'}, "05.02.2013 14-03-07.250 Temp : CHECKSUM ERROR\r\n"},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        test::VirtualClock clock{makeDateTime(2013, 2, 5, 14, 3, 7, 250)};
        const LogEnvironment env{clock, c.locale};
        DeviceStr_ slot;
        slot.logDirectory = dir.str() + "/Logs/Boiler";  // not made yet: the first line makes it
        slot.channelName = "Temp";

        WriteErrorLog(slot, "Temp : CHECKSUM ERROR", env);
        EXPECT_EQ(test::readFile(dir.path() / "Logs/Boiler/Temp_error.txt"), c.first);
        clock.advanceMs(1500);
        WriteErrorLog(slot, "Temp : TIMEOUT ERROR", env);
        // The clock now stands at 14:03:08.750. The first line pins the picture literally, so this
        // one may use the formatter.
        const std::string second =
            formatErrorLogTime(clock.now(), c.locale) + " Temp : TIMEOUT ERROR\r\n";
        // Comparing the whole file shows that the second line was appended and the first kept.
        EXPECT_EQ(test::readFile(ErrorLogPath(slot)), std::string(c.first) + second);
    }
}

TEST(ErrorLog, UnopenableFileDropsTheLine) {
    test::TempDir dir;
    test::VirtualClock clock;
    const LogEnvironment env{clock, {}};
    DeviceStr_ slot;
    slot.logDirectory = dir.str();
    slot.channelName = "Temp";
    fs::create_directory(ErrorLogPath(slot));  // a folder takes the file's name

    WriteErrorLog(slot, "Temp : CHECKSUM ERROR", env);
    EXPECT_TRUE(fs::is_directory(ErrorLogPath(slot)));
    EXPECT_TRUE(fs::is_empty(ErrorLogPath(slot)));
}

}  // namespace
}  // namespace tessarin
