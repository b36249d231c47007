#pragma once
#include "acquisition/device_str.h"
#include "channels/wizard_fields.h"

namespace tessarin {

// The wizard's fields of a started channel, read back from its slot: the read interval as
// seconds with three decimals, the numbers as whole numbers, the scale as its shortest text
// (empty for the factor 1 and the offset 0), the node as node text. The swatches are left
// alone (the "Chart" page sets them).
void FillWizardFromSlot(const DeviceStr_& slot, char decimalSeparator, WizardFields& fields);

// The "Logging" page's fields from the slot: value format (0 when the slot's text is no
// position), log directory, both intervals and the title.
void FillLoggingPageFromSlot(const DeviceStr_& slot, WizardFields& fields);

}  // namespace tessarin
