#pragma once

namespace tessarin {

// On Linux, Qt's own accessible combo box gives its current item as its name and leaves the
// label to a relation that not every screen reader follows, so a list is read out as
// "Float F32" rather than "I/O Type". Installed once, this one names every list after its
// accessible name (or its label) and gives the item as its value. Call before the first
// list is asked about; later calls do nothing.
void installComboBoxAccessible();

}  // namespace tessarin
