#pragma once
#include <QRadioButton>
#include <initializer_list>

namespace tessarin {

// A protocol radio group whose buttons stand in protocol order (RTU, ASCII, Modbus TCP).

// The checked button's position; -1 while none is checked.
inline int checkedProtocol(std::initializer_list<const QRadioButton*> buttons) {
    int position = 0;
    for (const QRadioButton* b : buttons) {
        if (b->isChecked()) return position;
        ++position;
    }
    return -1;
}

// Checks the protocol's button; one the group does not offer checks the first.
inline void showProtocol(std::initializer_list<QRadioButton*> buttons, int protocol) {
    const int count = int(buttons.size());
    (*(buttons.begin() + (protocol >= 0 && protocol < count ? protocol : 0)))->setChecked(true);
}

}  // namespace tessarin
