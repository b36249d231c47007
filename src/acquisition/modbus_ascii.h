#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "acquisition/checksums.h"
#include "acquisition/device_str.h"
#include "acquisition/reply_context.h"
#include "acquisition/reply_result.h"

namespace tessarin {

uint8_t AsciiRequestCheck(uint8_t slaveId, uint8_t function, uint32_t offset, uint32_t quantity);
// The 17-character request ":SSFFOOOOQQQQLL\r\n" of a slot, with its stored request check.
std::array<uint8_t, 17> BuildAsciiRequest(const DeviceStr_& slot);
// Checks the `count` characters in the receive buffer (converted to digits in place).
ReplyResult ParseAsciiReply(ReplyContext& context, int count);

}  // namespace tessarin
