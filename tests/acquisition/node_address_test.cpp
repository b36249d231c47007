/*
 * Checks the text forms of a node address and the way back from them. The device key pads each
 * address field to three digits and the port to five, the display text has no padding, and the
 * remote address leaves the port out. Key and display text can be parsed and turned into each
 * other.
 */
#include "acquisition/node_address.h"

#include <gtest/gtest.h>

namespace tessarin {
namespace {

TEST(NodeAddress, FormsOfOneNode) {
    struct Case {
        NodeAddress address;
        const char* key;
        const char* display;
        const char* remote;
    } cases[] = {
        {{192, 168, 1, 10, 502}, "192.168.001.010:00502", "192.168.1.10:502", "192.168.1.10"},
        {{10, 0, 0, 9, 502}, "010.000.000.009:00502", "10.0.0.9:502", "10.0.0.9"},
        {{127, 0, 0, 1, 65535}, "127.000.000.001:65535", "127.0.0.1:65535", "127.0.0.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(nodeDeviceKey(c.address), c.key);
        EXPECT_EQ(nodeDisplayText(c.address), c.display);
        EXPECT_EQ(nodeRemoteAddress(c.address), c.remote);

        // The key and the node text both read back into the same five numbers.
        for (const char* text : {c.key, c.display}) {
            NodeAddress back;
            ASSERT_TRUE(parseNodeAddress(text, back)) << text;
            // Comparing the rebuilt keys covers all five numbers at once.
            EXPECT_EQ(nodeDeviceKey(back), c.key);
        }
        EXPECT_EQ(deviceKeyFromNodeText(c.display), c.key);
        EXPECT_EQ(nodeTextFromDeviceKey(c.key), c.display);
    }
}

TEST(NodeAddress, TextWithoutFiveNumbersGivesTheEmptyKey) {
    for (const char* text :
         {"", "garbage", "192.168.1.10", "192.168.1:502", "a.b.c.d:e", ":502", "192.168.1.10:"}) {
        SCOPED_TRACE(text);
        // Five different non-zero numbers, so a parser that stored some fields before failing
        // would show up in the key.
        NodeAddress n{1, 2, 3, 4, 5};
        EXPECT_FALSE(parseNodeAddress(text, n));
        EXPECT_EQ(nodeDeviceKey(n), "001.002.003.004:00005");  // left untouched
        EXPECT_EQ(deviceKeyFromNodeText(text), "");
        EXPECT_EQ(nodeTextFromDeviceKey(text), "");
    }
}

TEST(NodeAddress, FieldsTypedWithLeadingZerosGiveTheSameKey) {
    // Leading zeros don't make a field octal: 010 is read as 10, not 8.
    EXPECT_EQ(deviceKeyFromNodeText("192.168.001.010:502"), "192.168.001.010:00502");
    EXPECT_EQ(deviceKeyFromNodeText("192.168.1.10:00502"), "192.168.001.010:00502");
}

}  // namespace
}  // namespace tessarin
