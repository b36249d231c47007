#pragma once
#include <functional>
#include <string>

namespace tessarin {

class ChannelManager;

// Exit codes of a logging run.
constexpr int kRunAllWritten = 0;
constexpr int kRunRecordsUnwritten = 1;
constexpr int kRunStoppedByError = 4;

struct RunEnd {
    int exitCode = kRunAllWritten;
    std::string error;      // what ended the loop, or the channel stop, by an exception
    std::string unwritten;  // the channels whose records could not be written
};

// Runs `step` until it returns false, then stops every channel so that each pending record
// reaches its data log. An exception out of a step ends the loop instead of the program;
// the channel stop still runs.
RunEnd RunGuarded(ChannelManager& manager, const std::function<bool()>& step);

// The text of the exception being handled (inside a catch block).
std::string CurrentExceptionText();

}  // namespace tessarin
