#pragma once
#include <cstdint>
#include <string>

namespace tessarin {

// A device's line: a serial port or the TCP connection to an Ethernet node.
// open/close run on the user-interface thread while the polling thread is paused;
// the rest runs on the polling thread.
class Transport {
public:
    virtual ~Transport() = default;
    virtual bool open() = 0;
    virtual bool close() = 0;  // true when closed
    virtual bool isOpen() const = 0;
    virtual int bytesWaiting() = 0;
    // Reads up to `max` waiting bytes; returns the count, or -1 when the read failed.
    virtual int read(uint8_t* buffer, int max) = 0;
    // One write (serial) or one send (node) of the whole frame.
    virtual bool write(const uint8_t* data, int size) = 0;
    // True once the line is gone (peer closed, adapter unplugged); the polling thread then
    // calls reconnect() with a backoff until it succeeds.
    virtual bool lost() const { return false; }
    virtual bool reconnect() { return false; }
};

}  // namespace tessarin
