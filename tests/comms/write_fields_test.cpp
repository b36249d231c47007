// The write dialog's checks, in their order, with their exact warnings.
#include <gtest/gtest.h>

#include "comms/register_write.h"

namespace tessarin {
namespace {

TEST(WriteFields, ChecksRunInOrderWithTheirWarnings) {
    const char* kValue = "Please enter an integer between -32768 and 32767";
    const char* kSlave = "Please enter the Slave Id between 1 and 247";
    const char* kOffset = "Please enter the offset between 0 and 65535";
    struct Case {
        // Filled in the order device, slave id, offset, value, all as typed text.
        WriteRegisterFields fields;
        bool ok;
        // Empty both for accepted fields and for a missing device, so only ok tells those two
        // apart.
        const char* warning;
    };
    // The accepted rows sit on limits: slave 247, offsets 0 and 65535, values -32768 and 32767.
    // Slave 248 and value -32769 lie one step outside. A number field left empty gets the same
    // warning as one out of range, whereas 12x, which is no integer at all, is quoted back in a
    // text of its own.
    const Case cases[] = {
        {{"/dev/ttyS0", "1", "1", "3"}, true, ""},
        {{"/dev/ttyS0", "247", "65535", "-32768"}, true, ""},
        {{"/dev/ttyS0", "1", "0", "32767"}, true, ""},
        {{"/dev/ttyS0", "1", "1", "40000"}, false, kValue},
        {{"/dev/ttyS0", "1", "1", "-32769"}, false, kValue},
        {{"/dev/ttyS0", "1", "1", ""}, false, kValue},
        // The value is checked first, whatever else is wrong.
        {{"", "0", "70000", "40000"}, false, kValue},
        {{"/dev/ttyS0", "0", "1", "3"}, false, kSlave},
        {{"/dev/ttyS0", "248", "1", "3"}, false, kSlave},
        {{"/dev/ttyS0", "", "1", "3"}, false, kSlave},
        {{"/dev/ttyS0", "1", "70000", "3"}, false, kOffset},
        {{"/dev/ttyS0", "1", "", "3"}, false, kOffset},
        {{"/dev/ttyS0", "1", "1", "12x"}, false, "'12x' is not a valid integer value"},
        // No device: stop without a word.
        {{"", "1", "1", "3"}, false, ""},
    };
    for (const Case& c : cases) {
        const WriteFieldCheck check = CheckWriteFields(c.fields);
        // The value and slave id are printed to help find the failing row.
        EXPECT_EQ(check.ok, c.ok) << c.fields.value << " " << c.fields.slaveId;
        EXPECT_EQ(check.warning, c.warning) << c.fields.value << " " << c.fields.slaveId;
    }
}

}  // namespace
}  // namespace tessarin
