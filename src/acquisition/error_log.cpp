#include <filesystem>
#include <system_error>

#include "acquisition/data_log.h"
#include "acquisition/date_time.h"
#include "acquisition/log_file_append.h"

namespace tessarin {

void WriteErrorLog(const DeviceStr_& slot, const std::string& message, const LogEnvironment& env) {
    std::string line = formatErrorLogTime(env.clock.now(), env.locale);
    line += ' ';
    line += message;
    line += "\r\n";
    const std::string path = ErrorLogPath(slot);
    if (AppendWholeToFile(path, line, {}, true)) return;
    // A new channel's first failure may come before its data log has made the directory.
    std::error_code ec;
    if (std::filesystem::create_directories(slot.logDirectory, ec))
        AppendWholeToFile(path, line, {}, true);
}

}  // namespace tessarin
