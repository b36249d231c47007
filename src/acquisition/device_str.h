#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "acquisition/pending_text.h"
#include "acquisition/reply_counts.h"
#include "acquisition/reply_result.h"
#include "acquisition/value_scale.h"

namespace tessarin {

// One channel slot of a polling thread. The channel manager writes every field while `active`
// is off and sets `active` last (release); the polling thread reads `active` first (acquire).
struct DeviceStr_ {
    uint8_t slaveId = 0;
    uint8_t functionCode = 0;
    uint32_t offset = 0;
    uint32_t quantity = 0;  // registers (1, 2 or 4); for a register write, the value to write
    uint8_t ioType = 0;
    uint8_t wordOrder = 0;      // WordOrder of values that span registers
    uint32_t requestCheck = 0;  // CRC-16 (RTU) or LRC (ASCII) of the request, set when filled
    std::atomic<bool> active{false};
    uint32_t readInterval = 0;      // ms
    uint32_t responseTime = 0;      // ms
    uint32_t timeOut = 0;           // ms
    int32_t newFileInterval = 0;    // minutes
    int32_t newFolderInterval = 0;  // hours
    int32_t fileNumber = 0;
    int32_t folderNumber = 0;
    std::string deviceKey;
    int32_t transport = 0;
    std::string logDirectory;
    std::string channelName;
    std::string groupName;
    std::string valueFormatIndex;  // decimal text of the value format position
    ValueScale scale;              // applied to the decoded value before the value format
    PendingText pendingLogText;
    std::string title;
    uint32_t channelColour = 0, backgroundColour = 0, gridColour = 0, axisColour = 0;  // 0x00BBGGRR
    double folderStartTime = 0, fileStartTime = 0, lastFlushTime = 0, startTime = 0;
    int32_t treeItemId = 0;
    std::atomic<bool> writeAcknowledged{false};
    // The register writer's read-back of what it wrote: the reply check's result and error
    // text, written before `readBackChecked` is set (release) for the waiting write.
    ReplyResult readBack;
    std::string readBackError;
    std::atomic<bool> readBackChecked{false};
    std::atomic<bool> flushNow{false};
    int64_t counterFrequency = 0;
    int64_t lastRequestCounter = 0;
    int64_t nowCounter = 0;
    int64_t elapsed = 0;
    int64_t channelStartCounter = 0;
    int32_t replyLength = 0;
    ReplyCounts replies;  // since the channel was started

    // Data-log writer health, under logMutex: bytes of pendingLogText charged to the shared
    // budget, whether the last write failed, and records dropped by a memory bound since the
    // channel was filled (the count when the current failure began beside it).
    size_t pendingCharged = 0;
    bool logWriteFailing = false;
    uint64_t droppedRecords = 0;
    uint64_t droppedAtFailure = 0;

    // Serialises data-log writes of the polling thread with the shutdown's final write.
    std::mutex logMutex;
};

}  // namespace tessarin
