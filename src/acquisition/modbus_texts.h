#pragma once
#include <string>

namespace tessarin {

// Message panel text of a Modbus exception code; empty for codes outside the table.
std::string ExceptionText(int code);
// Text of a reply of exception length whose function byte is not the expected one.
std::string OtherFunctionText(int codeByte);

inline constexpr const char* kChecksumErrorText = "CHECKSUM ERROR";
inline constexpr const char* kTimeoutErrorText = "TIMEOUT ERROR";
inline constexpr const char* kWriteNotEchoedText =
    "WRITE NOT ACKNOWLEDGED: THE REPLY IS NOT THE ECHO OF THE REQUEST";
inline constexpr const char* kWriteChannelName = "WRITE";

}  // namespace tessarin
