// Any bytes as an RTU reply, on slots of any function, type, quantity and reply length.
#include "acquisition/modbus_rtu.h"
#include "reply_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return tessarin::fuzz::RunReply(data, size, tessarin::ParseRtuReply);
}
