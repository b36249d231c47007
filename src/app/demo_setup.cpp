/*
 * Starts the three simulated slaves on loopback ports and fills a channel manager with channels
 * that poll them. The slaves should be serving before the channels are stored, because storing a
 * channel also starts it.
 */
#include "app/demo_setup.h"

#include "app/demo_channels.h"

namespace tessarin {

namespace {
std::unique_ptr<SimServer> startSim(SimFraming framing, int port, std::string& error) {
    SimConfig config;
    config.framing = framing;
    config.port = uint16_t(port);
    auto sim = std::make_unique<SimServer>(config);
    if (!sim->start()) {
        error = "Cannot start the simulated slave on 127.0.0.1:" + std::to_string(port) + ": " +
                sim->error();
        return nullptr;
    }
    return sim;
}
}  // namespace

bool startDemoSlaves(DemoSlaves& slaves, std::string& error) {
    slaves.rtu = startSim(SimFraming::Rtu, kDemoRtuPort, error);
    // Stops at the first failure, so the error text stays that slave's. Slaves already started
    // remain in the struct and keep serving until the caller drops it.
    if (!slaves.rtu) return false;
    slaves.ascii = startSim(SimFraming::Ascii, kDemoAsciiPort, error);
    if (!slaves.ascii) return false;
    slaves.modbusTcp = startSim(SimFraming::Mbap, kDemoModbusTcpPort, error);
    return slaves.modbusTcp != nullptr;
}

void storeDemoChannels(ChannelManager& manager, char decimalSeparator) {
    manager.AddNodeDevice("127.0.0.1:" + std::to_string(kDemoAsciiPort), kProtocolAscii);
    manager.AddNodeDevice("127.0.0.1:" + std::to_string(kDemoModbusTcpPort), kProtocolModbusTcp);
    for (const WizardFields& f :
         DemoChannels(manager.paths().logFolder + "Demo", decimalSeparator)) {
        // The click gets the channel through wizard(), not as an argument, so the fields must be
        // assigned first.
        manager.wizard() = f;
        manager.AddChannelClick(true);
    }
}

}  // namespace tessarin
