#pragma once
// The serial-port lists of the wizard and the serial settings: each entry shows its port as
// offered (a stable name with the short name beside it) and holds, as item data, the name a
// channel stores.
#include <QComboBox>
#include <string>
#include <vector>

namespace tessarin {

// Replaces the entries when the ports differ from those shown; false when they are the same.
bool showPortChoices(QComboBox& combo, const std::vector<std::string>& ports);

// The name a channel stores for what the list shows: the chosen entry's port, or a typed
// name as typed; "" while nothing is chosen.
QString chosenPort(const QComboBox& combo);

// Shows `port`: its entry when the list holds one; otherwise the name itself, typed into an
// editable list or added to a list that takes no typing.
void showPort(QComboBox& combo, const QString& port);

}  // namespace tessarin
