/*
 * Derives what the channel list shows of a channel from its active flag, the state of its device's
 * line and its latest reply. ReadChannelStatus gathers these from the thread's slot and lets
 * ChannelStateOf choose the state.
 */
#include "channels/channel_status.h"

#include "acquisition/seri_thread.h"

namespace tessarin {

const char* ChannelStateText(ChannelState state) {
    switch (state) {
        case ChannelState::kRunning:
            return "running";
        case ChannelState::kConnecting:
            return "connecting";
        case ChannelState::kDeviceMissing:
            return "device missing";
        case ChannelState::kFailing:
            return "failing";
        case ChannelState::kStopped:
            break;
    }
    // Reached by kStopped and by any value outside the enumerators, so the result is never null.
    return "stopped";
}

ChannelState ChannelStateOf(bool active, LineState line, ReplyOutcome latest) {
    if (!active) return ChannelState::kStopped;
    switch (line) {
        case LineState::kConnecting:
            return ChannelState::kConnecting;
        case LineState::kClosed:
        case LineState::kMissing:
            return ChannelState::kDeviceMissing;
        case LineState::kOpen:
            break;
    }
    // Only a time-out or an error counts as failing; any other outcome on an open line shows as
    // running.
    return latest == ReplyOutcome::kTimeOut || latest == ReplyOutcome::kError
               ? ChannelState::kFailing
               : ChannelState::kRunning;
}

ChannelStatus ReadChannelStatus(const TSeriThread& thread, int slot) {
    const DeviceStr_& s = thread.Slot(slot);
    const ReplyCounts& r = s.replies;
    ChannelStatus status;
    status.state = ChannelStateOf(s.active.load(std::memory_order_acquire), thread.GetLineState(),
                                  r.last.load(std::memory_order_relaxed));
    // Each count is loaded by itself, so a reply arriving in between may show in one number and
    // not yet in another.
    status.good = r.good.load(std::memory_order_relaxed);
    status.timeOuts = r.timeOuts.load(std::memory_order_relaxed);
    status.errors = r.errors.load(std::memory_order_relaxed);
    status.lastReplyMs = r.lastReplyMs.load(std::memory_order_relaxed);
    return status;
}

}  // namespace tessarin
