// Any bytes from a broker, arriving in pieces of any size: the decoder gives the same packets
// and the same verdict as for the whole stream at once, every packet is one a broker may send
// this client, and after a failure it takes nothing more.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "publish/mqtt_packets.h"

namespace {

using tessarin::MqttDecoder;
using tessarin::MqttInbound;

void check(bool condition) {
    if (!condition) __builtin_trap();
}

bool same(const std::vector<MqttInbound>& a, const std::vector<MqttInbound>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].kind != b[i].kind || a[i].value != b[i].value) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The first byte seeds the piece sizes; the rest is the stream.
    unsigned seed = data[0];
    ++data;
    --size;

    MqttDecoder whole;
    std::vector<MqttInbound> all;
    const bool good = whole.feed(data, size, all);
    check(good == whole.error().empty());

    MqttDecoder pieces;
    std::vector<MqttInbound> got;
    bool piecesGood = true;
    for (size_t at = 0; at < size;) {
        seed = seed * 1103515245u + 12345u;
        const size_t n = std::min<size_t>(size - at, 1 + (seed >> 16) % 9);
        const bool ok = pieces.feed(data + at, n, got);
        check(piecesGood || !ok);  // once failed, always failed
        piecesGood = piecesGood && ok;
        at += n;
    }
    check(piecesGood == good);
    check(same(got, all));
    check(pieces.error() == whole.error());

    for (const MqttInbound& m : all) {
        switch (m.kind) {
            case MqttInbound::kConnack:
                check(m.value >= 0 && m.value <= 255);
                break;
            case MqttInbound::kPuback:
                check(m.value >= 1 && m.value <= 65535);
                break;
            case MqttInbound::kPingresp:
                check(m.value == 0);
                break;
            default:
                check(false);
        }
    }
    return 0;
}
