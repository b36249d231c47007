/*
 * Checks which due channels are read together in one request, and how that choice shrinks when a
 * slave refuses. MergeGroup takes the due channels, the slot that leads, the permitted gap and the
 * learned limits, and returns the lead's group ordered by offset. MergeLimits holds what refusals
 * have taught: forbidden registers and split points, kept per slave and function. A refused group
 * goes to learn, and the next MergeGroup call with the same limits must give a smaller one.
 */
#include "acquisition/merge_groups.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessarin {
namespace {

// Slot k of the table; slave 1, function 3, interval 1000 unless a case says otherwise.
MergeMember reg(int slot, uint32_t offset, uint32_t count = 1, uint8_t function = 3,
                uint8_t slave = 1, uint32_t interval = 1000) {
    return {slot, slave, function, offset, count, interval};
}

// Keeps the group's order, so the comparisons check the sorting by offset as well as the members.
std::vector<int> slotsOf(const std::vector<MergeMember>& group) {
    std::vector<int> slots;
    for (const MergeMember& m : group) slots.push_back(m.slot);
    return slots;
}

struct GroupCase {
    std::string name;
    std::vector<MergeMember> due;
    // A slot number, not an index into due. It need not be the lowest offset of its group.
    int lead;
    // Counts the unread registers between two channels: 10 and 19 leave 11 to 18, which is 8. A
    // gap of 0 still joins adjacent registers, while kMergeOff joins none.
    int gap;
    std::vector<int> expected;  // slots, by offset
};

TEST(MergeGroups, DueChannelsChainWithinTheGapAndTheRequestLimit) {
    const std::vector<GroupCase> cases = {
        {"adjacent registers", {reg(0, 10), reg(1, 11), reg(2, 12)}, 1, 0, {0, 1, 2}},
        {"merging off", {reg(0, 10), reg(1, 11)}, 0, kMergeOff, {0}},
        {"gap of exactly G joins", {reg(0, 10), reg(1, 19)}, 0, 8, {0, 1}},
        {"gap of G + 1 does not", {reg(0, 10), reg(1, 20)}, 1, 8, {1}},
        // An F32 at 10 ends at 11: the gap to 20 is 8 registers.
        {"a wide type counts all its registers", {reg(0, 10, 2), reg(1, 20)}, 0, 8, {0, 1}},
        {"a 64-bit value too", {reg(0, 10, 4), reg(1, 22)}, 0, 8, {0, 1}},
        {"overlapping channels", {reg(0, 10, 2), reg(1, 11), reg(2, 10)}, 2, 0, {0, 2, 1}},
        {"order of the slots does not matter",
         {reg(0, 30), reg(1, 10), reg(2, 20)},
         0,
         10,
         {1, 2, 0}},
        {"another interval stays out", {reg(0, 10), reg(1, 11, 1, 3, 1, 500)}, 0, 8, {0}},
        {"another function stays out", {reg(0, 10), reg(1, 11, 1, 4)}, 0, 8, {0}},
        {"another slave stays out", {reg(0, 10), reg(1, 11, 1, 3, 2)}, 0, 8, {0}},
        {"the chain starts at the lowest: a far lead reads with its neighbours",
         {reg(0, 0), reg(1, 100), reg(2, 120), reg(3, 130)},
         3,
         16,
         {2, 3}},
        {"a lead that is not due has no group", {reg(0, 10)}, 5, 8, {}},
    };
    for (const GroupCase& c : cases) {
        // In the far-lead case 0 and 100 are too far apart, and 100 and 120 leave 19 registers
        // between them, over the 16 allowed. 120 and 130 leave 9, so lead 3 reads with slot 2
        // only.
        EXPECT_EQ(slotsOf(MergeGroup(c.due, c.lead, c.gap, {})), c.expected) << c.name;
    }
}

// Channels 16 apart from 0 and a last one ending at `lastEnd`: within the gap each, so the
// request's limit alone ends the chain.
std::vector<MergeMember> chainTo(uint32_t lastEnd, uint32_t count, uint8_t function) {
    std::vector<MergeMember> due;
    // The last channel is placed separately so that the chain ends exactly at lastEnd. For lastEnd
    // 125 and count 4 the loop places 0 to 112, and the last one covers 121 to 124. lastEnd must
    // not be below count, or the unsigned subtraction wraps.
    for (uint32_t offset = 0; offset < lastEnd - count; offset += 16)
        due.push_back(reg(int(due.size()), offset, count, function));
    due.push_back(reg(int(due.size()), lastEnd - count, count, function));
    return due;
}

TEST(MergeGroups, OneRequestHoldsAtMost125RegistersOr2000Bits) {
    struct LimitCase {
        uint32_t lastEnd, count;
        uint8_t function;
        // Whether the whole chain fits in one request. Functions 3 and 4 read registers, 1 and 2
        // read bits.
        bool whole;
    } cases[] = {
        {125, 4, 3, true},  {126, 4, 3, false},  {125, 1, 4, true},  {126, 2, 4, false},
        {2000, 1, 1, true}, {2001, 1, 1, false}, {2000, 4, 2, true}, {2001, 2, 2, false},
    };
    for (const LimitCase& c : cases) {
        const auto due = chainTo(c.lastEnd, c.count, c.function);
        const auto group = MergeGroup(due, 0, 16, {});
        EXPECT_EQ(group.size() == due.size(), c.whole)
            << "function " << int(c.function) << " to " << c.lastEnd;
        // The chain is at most one too long, so only its last channel may drop out. This also
        // catches a group cut much too early.
        EXPECT_GE(group.size(), due.size() - 1) << c.lastEnd;
    }
}

TEST(MergeGroups, LearnedLimitsSplitTheGroup) {
    // Registers 12, 13 and 15 belong to no channel, which leaves room to forbid a register in a
    // gap.
    const std::vector<MergeMember> due = {reg(0, 10), reg(1, 11), reg(2, 14), reg(3, 16)};
    struct LimitCase {
        std::string name;
        // The end of a forbidden range is exclusive: forbid(1, 3, 12, 13) bars register 12 alone.
        // split(1, 3, 14) bars no register but starts a new group at offset 14.
        void (*apply)(MergeLimits&);
        int lead;
        std::vector<int> expected;
    } cases[] = {
        {"none", [](MergeLimits&) {}, 0, {0, 1, 2, 3}},
        {"a forbidden gap register", [](MergeLimits& l) { l.forbid(1, 3, 12, 13); }, 3, {2, 3}},
        {"a forbidden gap register, the lead before it",
         [](MergeLimits& l) { l.forbid(1, 3, 12, 13); },
         0,
         {0, 1}},
        {"a channel's own register forbidden: it reads alone",
         [](MergeLimits& l) { l.forbid(1, 3, 14, 15); },
         2,
         {2}},
        {"...and its neighbours still merge",
         [](MergeLimits& l) { l.forbid(1, 3, 14, 15); },
         1,
         {0, 1}},
        {"a split", [](MergeLimits& l) { l.split(1, 3, 14); }, 3, {2, 3}},
        {"a split at the chain's start is no limit",
         [](MergeLimits& l) { l.split(1, 3, 10); },
         0,
         {0, 1, 2, 3}},
        {"limits of another function",
         [](MergeLimits& l) { l.forbid(1, 4, 12, 13); },
         0,
         {0, 1, 2, 3}},
        {"limits of another slave", [](MergeLimits& l) { l.split(2, 3, 14); }, 0, {0, 1, 2, 3}},
    };
    for (const LimitCase& c : cases) {
        // Fresh limits for each case, since they accumulate.
        MergeLimits limits;
        c.apply(limits);
        EXPECT_EQ(slotsOf(MergeGroup(due, c.lead, 8, limits)), c.expected) << c.name;
    }
}

// Whatever a slave refuses, each refusal takes something out of the group, so the group ends
// as reads that are answered: here a slave that refuses every merged read.
TEST(MergeGroups, RefusedGroupsShrinkUntilEveryReadIsSingle) {
    struct LearnCase {
        std::string name;
        std::vector<MergeMember> due;
        // One flag per group member, in the group's order: true if the channel's own single read
        // was refused too. Here slots and offsets rise together, so the flags also follow the
        // slots.
        std::vector<bool> refusedAlone;
        std::vector<int> firstSplit;  // the lead's (slot 0) group after the first refusal
    } cases[] = {
        {"a channel refused alone reads alone",
         {reg(0, 10), reg(1, 11), reg(2, 12)},
         {false, true, false},
         {0}},
        {"the registers between channels are forbidden",
         {reg(0, 10), reg(1, 11), reg(2, 15)},
         {false, false, false},
         {0, 1}},
        {"adjacent channels are split in the middle",
         {reg(0, 10), reg(1, 11), reg(2, 12), reg(3, 13)},
         {false, false, false, false},
         {0, 1}},
        {"identical channels end alone", {reg(0, 10), reg(1, 10)}, {false, false}, {0}},
    };
    for (const LearnCase& c : cases) {
        MergeLimits limits;
        // With a gap of 8 and no limits yet, slot 0 leads a group of all the case's channels, so
        // the flags match its size. In the second case registers 12 to 14 become forbidden, which
        // leaves 10 and 11 together and 15 apart.
        limits.learn(MergeGroup(c.due, 0, 8, limits), c.refusedAlone);
        EXPECT_EQ(slotsOf(MergeGroup(c.due, 0, 8, limits)), c.firstSplit) << c.name;
        // Plays a slave that refuses merged reads but answers single ones. A refusal that taught
        // nothing would leave the same group standing round after round, and the final check would
        // fail.
        for (int round = 0; round < 16; ++round)
            for (const MergeMember& m : c.due) {
                // Formed anew for each lead, because a refusal earlier in the same round may
                // already have cut this group.
                const auto group = MergeGroup(c.due, m.slot, 8, limits);
                if (group.size() > 1) limits.learn(group, std::vector<bool>(group.size(), false));
            }
        for (const MergeMember& m : c.due)
            EXPECT_EQ(MergeGroup(c.due, m.slot, 8, limits).size(), 1u) << c.name;
    }
}

}  // namespace
}  // namespace tessarin
