#pragma once
#include <memory>
#include <string>

#include "channels/channel_manager.h"
#include "sim/sim_server.h"

namespace tessarin {

// The simulated slaves of the demo, serving on 127.0.0.1 while this lives.
struct DemoSlaves {
    std::unique_ptr<SimServer> rtu;
    std::unique_ptr<SimServer> ascii;
    std::unique_ptr<SimServer> modbusTcp;
};

// Starts every slave; false with `error` naming the port that could not be served.
bool startDemoSlaves(DemoSlaves& slaves, std::string& error);

// Stores the demo channels of every type in the manager's (empty) program folder and
// starts them, as a user would in the wizard.
void storeDemoChannels(ChannelManager& manager, char decimalSeparator);

}  // namespace tessarin
