/*
 * Parses the device keys into node addresses, sorts these by number and formats them as texts. A
 * device whose key does not parse as a node address, such as a serial port, is left out.
 */
#include "channels/node_choices.h"

#include <algorithm>
#include <tuple>

#include "acquisition/node_address.h"
#include "channels/channel_manager.h"

namespace tessarin {

std::vector<std::string> NodeChoices(const ChannelManager& manager) {
    std::vector<NodeAddress> nodes;
    for (int d = 0; d < manager.deviceCount(); ++d)
        if (NodeAddress a; parseNodeAddress(manager.deviceKey(d), a)) nodes.push_back(a);
    const auto numbers = [](const NodeAddress& n) { return std::tie(n.a, n.b, n.c, n.d, n.port); };
    std::sort(nodes.begin(), nodes.end(),
              [&](const NodeAddress& x, const NodeAddress& y) { return numbers(x) < numbers(y); });
    std::vector<std::string> texts;
    for (const NodeAddress& n : nodes) texts.push_back(nodeDisplayText(n));
    return texts;
}

}  // namespace tessarin
