#pragma once
#include <string>
#include <vector>

#include "channels/wizard_fields.h"

namespace tessarin {

// The simulated slaves the demo polls: RTU frames on one port, ASCII on the next.
inline constexpr int kDemoRtuPort = 15020;
inline constexpr int kDemoAsciiPort = 15021;
inline constexpr int kDemoModbusTcpPort = 15022;

// Channels of every type on the simulated slaves, as a user would type them in the wizard.
std::vector<WizardFields> DemoChannels(const std::string& logDirectory, char decimalSeparator);

}  // namespace tessarin
