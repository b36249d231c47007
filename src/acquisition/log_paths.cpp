/*
 * Builds log paths from the slot's directory and channel name without touching the disk: directory
 * /logs, channel Pump, folder 2 and file 5 give /logs/Pump_2/Pump_5.txt, and the error log is
 * /logs/Pump_error.txt, beside the numbered folders.
 */
#include "acquisition/data_log.h"

namespace tessarin {

std::string DataLogFolderPath(const DeviceStr_& slot, int folderNumber) {
    std::string path = slot.logDirectory;
    path += '/';
    path += slot.channelName;
    path += '_';
    path += std::to_string(folderNumber);
    return path;
}

std::string DataLogFilePath(const DeviceStr_& slot, int folderNumber, int fileNumber) {
    std::string path = DataLogFolderPath(slot, folderNumber);
    path += '/';
    path += slot.channelName;
    path += '_';
    path += std::to_string(fileNumber);
    path += ".txt";
    return path;
}

std::string ErrorLogPath(const DeviceStr_& slot) {
    return slot.logDirectory + "/" + slot.channelName + "_error.txt";
}

}  // namespace tessarin
