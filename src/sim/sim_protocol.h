#pragma once
// Request framing of the simulated slave: RTU (CRC-16), ASCII (":" hex digits, LRC, CR LF)
// or Modbus TCP (MBAP header, no checksum) frames cut out of a byte stream, and reply frames
// built from a slave id and a PDU.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tessarin {

enum class SimFraming { Rtu, Ascii, Mbap };

struct SimFrame {
    std::vector<uint8_t> raw;      // the frame as it came over the line
    std::vector<uint8_t> message;  // slave id, function code and data; checksum removed
    uint16_t transaction = 0;      // Modbus TCP: the request's transaction id
};

// Accumulates the bytes of one connection and yields complete requests whose checksum is
// good. A stream carries no gaps between frames, so RTU frames are found by their length
// (from the function code) and a matching CRC at any position: garbage and frames with a bad
// CRC are skipped. ASCII frames run from ":" to CR LF; a new ":" starts over. Modbus TCP
// frames carry their length; a header with another protocol id or an impossible length ends
// the stream's use: what is buffered is dropped.
class SimFramer {
public:
    explicit SimFramer(SimFraming framing) : framing_(framing) {}
    void push(const uint8_t* data, size_t size);
    std::optional<SimFrame> next();
    size_t buffered() const { return buffer_.size(); }

private:
    std::optional<SimFrame> nextRtu();
    std::optional<SimFrame> nextAscii();
    std::optional<SimFrame> nextMbap();

    SimFraming framing_;
    std::vector<uint8_t> buffer_;
};

// `transaction` is the Modbus TCP request's, copied into the reply's header.
std::vector<uint8_t> buildFrame(SimFraming framing, uint8_t slave, const std::vector<uint8_t>& pdu,
                                uint16_t transaction = 0);

// Spoils the CRC (RTU) or the LRC digits (ASCII, still upper-case hex) of a built frame;
// Modbus TCP has no checksum, so there the transaction id is changed.
void corruptChecksum(SimFraming framing, std::vector<uint8_t>& frame);

}  // namespace tessarin
