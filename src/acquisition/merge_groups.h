#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace tessarin {

// The largest gap, in registers, a device's merged reads may span; -1: a device reads every
// channel with a request of its own.
constexpr int kMergeOff = -1;
constexpr int kMaxMergeGap = 16;
constexpr int kNewDeviceMergeGap = 8;
constexpr uint32_t kMaxMergedRegisters = 125;
constexpr uint32_t kMaxMergedBits = 2000;

// One due channel as the grouping sees it: `count` registers (coils, inputs) from `offset`.
struct MergeMember {
    int slot = 0;
    uint8_t slaveId = 0;
    uint8_t function = 0;
    uint32_t offset = 0;
    uint32_t count = 1;
    uint32_t interval = 0;
    uint32_t end() const { return offset + count; }
};

// What a device learned from refused merged reads, per slave and function: registers no
// merged read may span, and places a merged read may not run across (between r - 1 and r).
class MergeLimits {
public:
    bool spansForbidden(uint8_t slave, uint8_t function, uint32_t from, uint32_t to) const;
    bool splitInside(uint8_t slave, uint8_t function, uint32_t from, uint32_t to) const;
    void forbid(uint8_t slave, uint8_t function, uint32_t from, uint32_t to);
    void split(uint8_t slave, uint8_t function, uint32_t at);
    // A merged read of `group` (sorted by offset) was refused; `refusedAlone[k]`: member k's
    // own request was refused too. Takes the likeliest cause out of every later merge: the
    // refused members' registers, else the registers between members, else the middle of
    // the group. Each call adds a limit the group did not meet, so a group that keeps being
    // refused ends as single reads.
    void learn(const std::vector<MergeMember>& group, const std::vector<bool>& refusedAlone);

private:
    static int key(uint8_t slave, uint8_t function) { return slave << 8 | function; }
    std::map<int, std::set<uint32_t>> forbidden_;
    std::map<int, std::set<uint32_t>> splits_;
};

// The channels read together with the one in slot `lead`: of `due`, those on its slave and
// function with its interval, sorted by offset and chained from the lowest while each next
// one starts at most `gap` registers behind the chain's end, the whole within one request's
// limit (125 registers, 2000 bits), with no learned limit inside. Holds at least the lead.
std::vector<MergeMember> MergeGroup(const std::vector<MergeMember>& due, int lead, int gap,
                                    const MergeLimits& limits);

}  // namespace tessarin
