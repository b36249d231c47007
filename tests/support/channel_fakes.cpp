/*
 * Connects fake lines to a simulated slave without any real I/O. The factory creates a line,
 * remembers it by name and hands it to onCreate, where a test can attach a responder; from then on
 * each write is framed, answered by the device and scheduled as later arrivals on the same line.
 */
#include "support/channel_fakes.h"

#include <algorithm>

namespace tessarin::test {

bool RecordingChannelViews::has(const std::string& entry) const {
    return std::find(log.begin(), log.end(), entry) != log.end();
}

SimResponder::SimResponder(VirtualClock& clock, SimFraming framing, std::vector<uint8_t> slaves,
                           SimFaults faults)
    : clock_(clock),
      device_(std::make_shared<SimDevice>(framing, slaves, faults, 1)),
      framing_(framing) {}

void SimResponder::attach(FakeLine& line) {
    auto framer = std::make_shared<SimFramer>(framing_);
    auto device = device_;
    VirtualClock* clock = &clock_;
    // Both settings are copied here, so changing them after attach() has no effect on this line.
    // Lines of one responder share its device, but each has its own framer, so partial frames do
    // not mix.
    const double delay = replyDelayMs;
    const double fixed = modelSeconds;
    line.onWrite = [framer, device, clock, delay, fixed](const std::vector<uint8_t>& bytes,
                                                         FakeLine& l) {
        framer->push(bytes.data(), bytes.size());
        const double t = fixed >= 0 ? fixed : clock->elapsedMs() / 1000.0;
        while (auto frame = framer->next())
            for (const SimChunk& c : device->handle(*frame, t))
                l.arrive(delay + c.delayMs, c.bytes);
    };
}

std::unique_ptr<Transport> FakeLineFactory::serial(const std::string& portName,
                                                   const SerialSettings& s) {
    auto line = std::make_unique<FakeLine>(clock_, false);
    // The map does not own the line: the pointer is valid only while the caller keeps the returned
    // transport.
    lines[portName] = line.get();
    serialSettings[portName] = s;
    if (onCreate) onCreate(*line, portName);
    return line;
}

std::unique_ptr<Transport> FakeLineFactory::node(const std::string& address, int port,
                                                 std::function<void()>) {
    auto line = std::make_unique<FakeLine>(clock_, true);
    const std::string name = address + ":" + std::to_string(port);
    lines[name] = line.get();
    if (onCreate) onCreate(*line, name);
    return line;
}

}  // namespace tessarin::test
