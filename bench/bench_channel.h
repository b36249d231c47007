/*
 * Readies a slot for the benchmarks: the caller sets what differs in a small struct, and the fill
 * function adds the fixed values and clock readings, then marks the slot active.
 */
#pragma once
// A function 3 channel of one S16 register, filled as a channel start fills its slot.
#include <cstdint>
#include <string>

#include "acquisition/clock.h"
#include "acquisition/device_str.h"
#include "acquisition/modbus_rtu.h"
#include "acquisition/reply_result.h"

namespace tessarin::bench {

struct BenchChannel {
    uint8_t slaveId = 1;
    uint32_t offset = 0;
    uint32_t readInterval = 1000;
    uint32_t responseTime = 0;
    uint32_t timeOut = 100;
    std::string logDirectory;
    std::string valueFormatIndex = "0";
};

inline void fillBenchChannel(DeviceStr_& s, int index, const BenchChannel& c, Clock& clock) {
    s.slaveId = c.slaveId;
    s.functionCode = 3;
    s.offset = c.offset;
    s.quantity = 1;
    s.ioType = kS16;
    // Built from the four request fields, so they must be set first.
    s.requestCheck = RtuRequestCheck(s.slaveId, s.functionCode, s.offset, s.quantity);
    // Slave, function, byte count, one register and CRC: 1 + 1 + 1 + 2 + 2 = 7.
    s.replyLength = 7;
    s.readInterval = c.readInterval;
    s.responseTime = c.responseTime;
    s.timeOut = c.timeOut;
    // The flood benchmark counts failed visits by messages starting with this name, such as
    // "Bench0 : ".
    s.channelName = "Bench" + std::to_string(index);
    s.logDirectory = c.logDirectory;
    s.valueFormatIndex = c.valueFormatIndex;
    s.newFileInterval = 60;
    s.newFolderInterval = 24;
    s.folderNumber = 1;
    s.fileNumber = 1;
    s.startTime = clock.now();
    s.folderStartTime = s.startTime;
    s.lastFlushTime = s.startTime;  // no flush within a run
    s.channelStartCounter = clock.counter();
    s.counterFrequency = clock.frequency();
    s.lastRequestCounter = 0;
    // Stored last with release order, so a thread that reads it as true with acquire also sees the
    // fields above.
    s.active.store(true, std::memory_order_release);
}

}  // namespace tessarin::bench
