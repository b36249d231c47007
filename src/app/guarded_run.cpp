/*
 * Drives a step loop and then stops the channels, turning exceptions from either part into text
 * and an exit code.
 */
#include "app/guarded_run.h"

#include <exception>

#include "app/unwritten_summary.h"
#include "channels/channel_manager.h"

namespace tessarin {

std::string CurrentExceptionText() {
    try {
        // A bare throw rethrows the exception being handled so its type can be told apart; outside
        // a catch block it would terminate the program.
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an unknown exception";
    }
}

RunEnd RunGuarded(ChannelManager& manager, const std::function<bool()>& step) {
    RunEnd end;
    try {
        while (step()) {
        }
    } catch (...) {
        end.error = CurrentExceptionText();
    }
    try {
        end.unwritten = unwrittenSummary(manager.StopAllChannels());
        manager.applyDeliveries();
    } catch (...) {
        end.error += (end.error.empty() ? "" : "; then the channel stop failed: ") +
                     CurrentExceptionText() + " (records still pending may be lost)";
    }
    // An error outranks unwritten records: with both present the code is 4, not 1.
    end.exitCode = !end.error.empty()      ? kRunStoppedByError
                   : end.unwritten.empty() ? kRunAllWritten
                                           : kRunRecordsUnwritten;
    return end;
}

}  // namespace tessarin
