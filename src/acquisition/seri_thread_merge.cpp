// Merged reads: one request for the channels of a slave that are due together.
#include <cstring>

#include "acquisition/merged_reply.h"
#include "acquisition/reply_match.h"
#include "acquisition/request_body.h"
#include "acquisition/seri_thread.h"
#include "acquisition/value_decoding.h"

namespace tessarin {

namespace {

// Function codes 1 to 4 are the Modbus reads. A slot whose ioType is kRegisterWrite stays out even
// with such a code, and so does one that asks for no registers.
bool isMergeableRead(const DeviceStr_& s) {
    return s.functionCode >= 1 && s.functionCode <= 4 && s.ioType != kRegisterWrite &&
           s.quantity >= 1;
}

}  // namespace

void TSeriThread::dueReads(const DeviceStr_& lead, int count, std::vector<MergeMember>& due) {
    Clock& clock = *context_.clock;
    const int64_t now = clock.counter();
    const int64_t freq = clock.frequency();
    due.clear();
    // The clamp keeps the walk inside slots_: a count of 0 still looks at slot 0, and 300 stops
    // after slot 246.
    for (int k = 0; k < std::clamp(count, 1, kSlotCount); ++k) {
        const DeviceStr_& s = slots_[k];
        if (!s.active.load(std::memory_order_acquire) || s.slaveId != lead.slaveId ||
            s.functionCode != lead.functionCode || s.readInterval != lead.readInterval ||
            !isMergeableRead(s))
            continue;
        // Equality works as the test for due only because every slot is measured against the one
        // `now` read before the loop.
        if (dueCounter(s, now, freq) != now) continue;
        due.push_back({k, s.slaveId, s.functionCode, s.offset, s.quantity, s.readInterval});
    }
}

bool TSeriThread::visitMerged(int count) {
    const int lead = currentSlot_;
    if (!isMergeableRead(slots_[lead])) return false;
    dueReads(slots_[lead], count, dueScratch_);
    const std::vector<MergeMember> group =
        MergeGroup(dueScratch_, lead, mergeGap_.load(std::memory_order_relaxed), mergeLimits_);
    if (group.size() < 2) return false;
    std::vector<int> members;
    for (const MergeMember& m : group) members.push_back(m.slot);
    const int protocol = protocol_.load();
    FillMergedRequest(merged_, slots_[lead], group, protocol, portSettings_.baudRate);
    const int n = exchange(merged_, lead, members);
    // The visit ended without a reply to check; true keeps the lead from being reported as having
    // no group.
    if (n < 0) return true;

    const int device = deviceIndex_.load();
    std::vector<uint8_t> data;
    const MergedAnswer answer = CheckMergedReply(protocol, merged_, lastRequest_.data(),
                                                 lastRequestSize_, receiveBuffer_.data(), n, data);
    if (answer == MergedAnswer::kData) {
        // Set again before each HandleReply, so every member is handled with the time the one
        // shared request took.
        const int32_t took = replyTookMs_;
        for (const MergeMember& m : group) {
            // A channel stopped meanwhile takes no sample from a read made for it before.
            if (!slots_[m.slot].active.load(std::memory_order_acquire)) continue;
            // The merged payload is already in `data`, so the receive buffer can be reused to
            // build each member's own reply.
            std::memset(receiveBuffer_.data(), 0, 64);
            const int length =
                MemberReply(protocol, m, merged_.offset, data, receiveBuffer_.data());
            replyTookMs_ = took;
            HandleReply(device, m.slot, SampleTime(slots_[m.slot]), length);
        }
        return true;
    }
    // Refused or not answered: each channel asks for itself, so the merge costs no data and
    // only these requests' own failures reach the error log.
    replyTookMs_ = -1;
    // Runs parallel to `group`; a member skipped as inactive stays false.
    std::vector<bool> refused(group.size(), false);
    for (size_t k = 0; k < group.size(); ++k) {
        DeviceStr_& s = slots_[group[k].slot];
        if (!s.active.load(std::memory_order_acquire)) continue;
        const int got = exchange(s, group[k].slot, {});
        // Leaving here also skips learn, so a half-filled `refused` teaches nothing.
        if (got < 0) return true;
        // lastRequest_ now holds this member's own frame, which the next exchange replaces.
        const ExpectedReply expected(protocol, lastRequest_.data(), lastRequestSize_, s);
        refused[k] = IsExceptionReply(expected, receiveBuffer_.data(), got);
        HandleReply(device, group[k].slot, SampleTime(s), got);
    }
    // Only an exception to the merged read teaches limits, not silence. With three members of
    // which just the second is refused alone, learn gets {false, true, false}.
    if (answer == MergedAnswer::kException) mergeLimits_.learn(group, refused);
    return true;
}

}  // namespace tessarin
