/*
 * Turns the typed values of a slot into the texts and list positions of the wizard.
 * FillWizardFromSlot ends with FillLoggingPageFromSlot, which can also run alone to refresh just
 * that page.
 */
#include "channels/slot_fields.h"

#include "acquisition/node_address.h"
#include "acquisition/number_format.h"
#include "acquisition/seri_thread.h"
#include "config/whole_number.h"

namespace tessarin {

void FillWizardFromSlot(const DeviceStr_& slot, char sep, WizardFields& f) {
    // Only the field of the slot's own transport is set; the other one keeps what it held before.
    f.commType = slot.transport == kTransportNode ? 1 : 0;
    if (f.commType == 1) {
        f.node = nodeTextFromDeviceKey(slot.deviceKey);
    } else {
        f.comPort = slot.deviceKey;
    }
    f.channelName = slot.channelName;
    f.groupName = slot.groupName;
    // The factor turns the slot's thousandths into seconds: 1500 becomes "1.500" with '.' as the
    // separator.
    f.readInterval = formatFixed(slot.readInterval * 0.001, 3, sep);
    f.responseTime = std::to_string(slot.responseTime);
    f.timeOut = std::to_string(slot.timeOut);
    f.slaveId = std::to_string(slot.slaveId);
    f.function = FunctionPositionOf(slot.functionCode);
    f.offset = std::to_string(slot.offset);
    f.scaleFactor = slot.scale.factor == 1 ? "" : formatShortest(slot.scale.factor, sep);
    f.scaleOffset = slot.scale.offset == 0 ? "" : formatShortest(slot.scale.offset, sep);
    f.ioType = IsChannelIoType(slot.ioType) ? slot.ioType : -1;
    f.wordOrder = slot.wordOrder;
    FillLoggingPageFromSlot(slot, f);
}

void FillLoggingPageFromSlot(const DeviceStr_& slot, WizardFields& f) {
    const int32_t format = wholeNumberOr(slot.valueFormatIndex, 0);
    // A text that is no number gives position 0, but a number outside 0 to 6 gives -1, which is no
    // choice.
    f.valueFormat = format >= 0 && format <= 6 ? format : -1;
    f.directory = slot.logDirectory;
    f.newFileInterval = std::to_string(slot.newFileInterval);
    f.newFolderInterval = std::to_string(slot.newFolderInterval);
    f.title = slot.title;
}

}  // namespace tessarin
