/*
 * Builds the real serial and TCP lines and hands each to the caller, who owns it, as a Transport.
 */
#include "acquisition/line_factory.h"

#include <utility>

#include "acquisition/serial_port.h"
#include "acquisition/tcp_node.h"

namespace tessarin {

namespace {

class SystemLineFactory final : public LineFactory {
public:
    std::unique_ptr<Transport> serial(const std::string& portName,
                                      const SerialSettings& settings) override {
        return std::make_unique<SerialPort>(portName, settings);
    }
    std::unique_ptr<Transport> node(const std::string& address, int port,
                                    std::function<void()> pumpEvents) override {
        return std::make_unique<TcpNode>(address, port, std::move(pumpEvents));
    }
};

}  // namespace

LineFactory& systemLineFactory() {
    // Built on the first call, which the language makes thread-safe, and shared from then on; it
    // has no fields, so callers share no state through it.
    static SystemLineFactory factory;
    return factory;
}

}  // namespace tessarin
