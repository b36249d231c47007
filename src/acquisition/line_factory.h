#pragma once
#include <functional>
#include <memory>
#include <string>

#include "acquisition/serial_settings.h"
#include "acquisition/transport.h"

namespace tessarin {

// Makes the lines a polling thread opens. The program uses the real serial ports and TCP
// sockets; tests hand in fakes.
class LineFactory {
public:
    virtual ~LineFactory() = default;
    virtual std::unique_ptr<Transport> serial(const std::string& portName,
                                              const SerialSettings& settings) = 0;
    // `pumpEvents` is called while a connect is under way so a window stays responsive.
    virtual std::unique_ptr<Transport> node(const std::string& address, int port,
                                            std::function<void()> pumpEvents) = 0;
};

LineFactory& systemLineFactory();

}  // namespace tessarin
