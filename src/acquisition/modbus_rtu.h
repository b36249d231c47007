#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "acquisition/checksums.h"
#include "acquisition/device_str.h"
#include "acquisition/reply_context.h"
#include "acquisition/reply_result.h"

namespace tessarin {

// Request check of slave, function, offset and quantity (offset and quantity to 16 bits).
uint16_t RtuRequestCheck(uint8_t slaveId, uint8_t function, uint32_t offset, uint32_t quantity);
// The 8-byte request of a slot, with its stored request check.
std::array<uint8_t, 8> BuildRtuRequest(const DeviceStr_& slot);
// Checks the `count` bytes in the receive buffer for the slot; updates the error balance,
// the slot's write-acknowledged flag and the message panel.
ReplyResult ParseRtuReply(ReplyContext& context, int count);

}  // namespace tessarin
