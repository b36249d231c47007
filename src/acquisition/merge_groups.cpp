/*
 * Chooses which due channels share one read and remembers what refused reads taught. MergeGroup
 * chains sorted peers and asks MergeLimits before each join; learn adds a limit after a refusal,
 * which later MergeGroup calls then meet. Ranges include their first register and exclude their
 * end.
 */
#include "acquisition/merge_groups.h"

#include <algorithm>

#include "acquisition/request_body.h"

namespace tessarin {

namespace {

bool anyIn(const std::map<int, std::set<uint32_t>>& sets, int key, uint32_t from, uint32_t to) {
    const auto found = sets.find(key);
    if (found == sets.end() || from >= to) return false;
    // Finds the first stored register not below from: with 12 stored, 10 to 13 matches and 10 to
    // 12 does not.
    const auto at = found->second.lower_bound(from);
    return at != found->second.end() && *at < to;
}

bool sameRead(const MergeMember& a, const MergeMember& b) {
    return a.slaveId == b.slaveId && a.function == b.function && a.interval == b.interval;
}

}  // namespace

bool MergeLimits::spansForbidden(uint8_t slave, uint8_t function, uint32_t from,
                                 uint32_t to) const {
    return anyIn(forbidden_, key(slave, function), from, to);
}

bool MergeLimits::splitInside(uint8_t slave, uint8_t function, uint32_t from, uint32_t to) const {
    // A split at the range's own start parts nothing, hence from + 1: a split at 20 stops 18 to 24
    // but allows 20 to 24.
    return anyIn(splits_, key(slave, function), from + 1, to);
}

void MergeLimits::forbid(uint8_t slave, uint8_t function, uint32_t from, uint32_t to) {
    auto& set = forbidden_[key(slave, function)];
    for (uint32_t r = from; r < to; ++r) set.insert(r);
}

void MergeLimits::split(uint8_t slave, uint8_t function, uint32_t at) {
    splits_[key(slave, function)].insert(at);
}

void MergeLimits::learn(const std::vector<MergeMember>& group,
                        const std::vector<bool>& refusedAlone) {
    if (group.empty()) return;
    const uint8_t slave = group[0].slaveId, function = group[0].function;
    bool learned = false;
    // Members beyond the end of refusedAlone count as not refused.
    for (size_t k = 0; k < group.size(); ++k)
        if (k < refusedAlone.size() && refusedAlone[k]) {
            forbid(slave, function, group[k].offset, group[k].end());
            learned = true;
        }
    if (learned) return;
    uint32_t end = group[0].end();
    for (const MergeMember& m : group) {
        if (m.offset > end) {
            forbid(slave, function, end, m.offset);
            learned = true;
        }
        // A member may end before an earlier one, so the furthest end is kept. Offsets 0 (count
        // 4), 1 (count 1) and 6 forbid just 4 and 5.
        end = std::max(end, m.end());
    }
    if (learned) return;
    // Nothing between them and each alone answered: the slave refuses the request's size.
    for (size_t k = group.size() / 2; k < group.size(); ++k)
        if (group[k].offset > group[0].offset) return split(slave, function, group[k].offset);
    for (size_t k = group.size() / 2; k-- > 0;)
        if (group[k].offset > group[0].offset) return split(slave, function, group[k].offset);
    // All members start at the same offset, so no split can part them; forbidding their registers
    // makes each a single read.
    for (const MergeMember& m : group) forbid(slave, function, m.offset, m.end());
}

std::vector<MergeMember> MergeGroup(const std::vector<MergeMember>& due, int lead, int gap,
                                    const MergeLimits& limits) {
    const auto leader =
        std::find_if(due.begin(), due.end(), [&](const MergeMember& m) { return m.slot == lead; });
    if (leader == due.end()) return {};
    if (gap < 0) return {*leader};
    std::vector<MergeMember> peers;
    for (const MergeMember& m : due)
        if (sameRead(m, *leader)) peers.push_back(m);
    // The slot breaks ties, so the chain does not depend on the order of due; learn also relies on
    // this sorting.
    std::sort(peers.begin(), peers.end(), [](const MergeMember& a, const MergeMember& b) {
        return a.offset != b.offset ? a.offset < b.offset : a.slot < b.slot;
    });
    const uint32_t most = IsBitRead(leader->function) ? kMaxMergedBits : kMaxMergedRegisters;
    const uint8_t slave = leader->slaveId, function = leader->function;
    std::vector<MergeMember> chain;
    uint32_t start = 0, end = 0;
    for (const MergeMember& m : peers) {
        const uint32_t newEnd = std::max(end, m.end());
        // With the chain's end at 4 and a gap of 8, offset 12 joins and 13 does not. Size and
        // limits are tested over the whole range, gaps included.
        const bool joins = !chain.empty() && m.offset <= end + uint32_t(gap) &&
                           newEnd - start <= most &&
                           !limits.spansForbidden(slave, function, start, newEnd) &&
                           !limits.splitInside(slave, function, start, newEnd);
        if (joins) {
            chain.push_back(m);
            end = newEnd;
            continue;
        }
        // The chain has broken. If it holds the lead it is the answer; otherwise a new one starts
        // at this member. That start is not checked against the limits, so a channel on forbidden
        // registers can still be read alone.
        if (std::any_of(chain.begin(), chain.end(),
                        [&](const MergeMember& c) { return c.slot == lead; }))
            break;
        chain = {m};
        start = m.offset;
        end = m.end();
    }
    return chain;
}

}  // namespace tessarin
