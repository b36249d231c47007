#pragma once
#include <cstdint>
#include <vector>

#include "acquisition/device_str.h"
#include "acquisition/merge_groups.h"

namespace tessarin {

// Fills `request` as the one read of `group` (sorted by offset): the lead's slave, function
// and timing, the group's span as offset and quantity, the reply length and request check of
// the protocol. The time-out grows by the wire time of the longer reply at `baud`.
void FillMergedRequest(DeviceStr_& request, const DeviceStr_& lead,
                       const std::vector<MergeMember>& group, int protocol, uint32_t baud);

enum class MergedAnswer {
    kData,       // a whole, sound reply: its data bytes are taken
    kException,  // the slave refused the request
    kNone,       // nothing usable: late, cut short, spoiled
};

// Judges the `count` bytes received for `request` (an RTU frame for Modbus TCP too), behind
// the `echo` of the request when they start with it. On kData `data` holds the reply's
// registers (two bytes each) or bit bytes.
MergedAnswer CheckMergedReply(int protocol, const DeviceStr_& request, const uint8_t* echo,
                              int echoSize, const uint8_t* b, int count,
                              std::vector<uint8_t>& data);

// The reply `member`'s own request would have had, cut from the `data` of a merged read that
// began at `start` and covers the member, framed for the protocol (RTU for Modbus TCP) into
// `out` (at least 64 bytes). Its length.
int MemberReply(int protocol, const MergeMember& member, uint32_t start,
                const std::vector<uint8_t>& data, uint8_t* out);

}  // namespace tessarin
