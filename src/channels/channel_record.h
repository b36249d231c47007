#pragma once
#include <cstdint>
#include <string>

#include "acquisition/request_body.h"
#include "acquisition/value_scale.h"

namespace tessarin {

// The working channel record: the wizard's fields turned into the values a slot takes.
struct ChannelRecord {
    std::string title;
    uint8_t protocol = 0;  // from the device's thread, not from the wizard
    uint8_t slaveId = 1;
    uint8_t functionCode = 3;
    uint8_t ioType = 0;
    uint8_t wordOrder = 0;
    int32_t offset = 0;
    int32_t quantity = 1;
    int32_t replyLength = 0;
    ValueScale scale;
    uint32_t readInterval = 0;
    uint32_t responseTime = 0;
    uint32_t timeOut = 0;
    int32_t newFileInterval = 0;
    int32_t newFolderInterval = 0;
    int32_t transport = 0;
    std::string deviceKey;
    std::string logDirectory;
    std::string channelName;
    std::string groupName;
};

// Expected length of a complete reply: RTU 6 for bits else 5 + 2q; ASCII 13 else 11 + 4q.
inline int32_t ReplyLengthFor(int protocol, int functionCode, int quantity) {
    if (protocol == 1) return IsBitRead(functionCode) ? 13 : 11 + 4 * quantity;
    return IsBitRead(functionCode) ? 6 : 5 + 2 * quantity;
}

}  // namespace tessarin
