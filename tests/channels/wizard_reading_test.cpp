// The wizard's number fields read the same whichever decimal separator the user types, and
// the channel keeps what they mean.
#include "channels/wizard_reading.h"

#include <gtest/gtest.h>

#include "support/manager_fixture.h"

namespace tessarin {
namespace {

using test::ManagerFixture;

// Runs each row through the check and then the reading, once per locale separator. The expected
// numbers do not depend on the separator passed, so 0,25 must mean a quarter under '.' as well.
TEST_F(ManagerFixture, WizardNumberFieldsTakeEitherSeparatorUnderEitherLocale) {
    // The interval is typed in seconds and kept in whole milliseconds, with the rest cut off:
    // 0.0155 is 15.5 ms and gives 15. A blank offset counts as 0, and digits may be missing on one
    // side of the separator, as in "1," for 1000 ms or ",5" for 0.5.
    struct Case {
        const char* interval;
        const char* factor;
        const char* offset;
        uint32_t intervalMs;
        double scaleFactor, scaleOffset;
    } cases[] = {
        {"0.5", "0.25", "-1.5", 500, 0.25, -1.5},
        {"0,5", "0,25", "-1,5", 500, 0.25, -1.5},
        {"0,010", "2", "", 10, 2, 0},
        {"0.0155", "1,5e3", "0", 15, 1500, 0},
        {"1,", ",5", "+2,", 1000, 0.5, 2},
    };
    for (const char separator : {'.', ','}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.interval) + " with '" + separator + "'");
            WizardFields f = fields("Flow");
            f.readInterval = c.interval;
            f.scaleFactor = c.factor;
            f.scaleOffset = c.offset;
            const WizardCheck check = CheckWizardFields(f, f.comPort, separator, true);
            EXPECT_TRUE(check.ok()) << check.message;
            const ChannelRecord r = ReadWizardFields(f, f.comPort, 0, separator);
            EXPECT_EQ(r.readInterval, c.intervalMs);
            EXPECT_DOUBLE_EQ(r.scale.factor, c.scaleFactor);
            EXPECT_DOUBLE_EQ(r.scale.offset, c.scaleOffset);
        }
        // The 10 ms minimum holds in either spelling.
        WizardFields f = fields("Flow");
        // Both are 9 ms, just under the limit; the row with 0,010 above shows that exactly 10 ms
        // is accepted.
        for (const char* tooShort : {"0.009", "0,009"}) {
            f.readInterval = tooShort;
            EXPECT_EQ(CheckWizardFields(f, f.comPort, separator, true).message,
                      "Min interval time is 10 msec!")
                << tooShort;
        }
    }
}

}  // namespace
}  // namespace tessarin
