#pragma once
#include <string>
#include <vector>

namespace tessarin {

class ChannelManager;

// The Ethernet nodes the program has devices for, as node texts ("192.168.1.10:502"), in the
// order of their numbers (address, then port): what the wizard offers beside "Add New", so
// that a second channel on a node needs no new entry of it.
std::vector<std::string> NodeChoices(const ChannelManager& manager);

}  // namespace tessarin
