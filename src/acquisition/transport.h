#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "acquisition/clock.h"

namespace tessarin {

// How a reconnect attempt ended. A node that refuses at once is up and may be tried again
// soon; one that did not answer within the connect time-out is probably not.
enum class ReconnectOutcome { kConnected, kRefused, kFailed };

// The most one discard throws away: a line that streams without end must not hold the
// thread in it.
inline constexpr int kLongestDiscard = 64 * 1024;

// Asked during a long wait: true when the waiting thread is wanted elsewhere (a pause).
using StopRequested = std::function<bool()>;

// A device's line: a serial port or the TCP connection to an Ethernet node.
// open/close run on the user-interface thread while the polling thread is paused, except a
// device's node connect, which its polling thread makes (openUnlessStopped); the rest runs on
// the polling thread.
class Transport {
public:
    virtual ~Transport() = default;
    virtual bool open() = 0;
    // open() as the polling thread makes it: a node's connect, which may take seconds, gives
    // up early once `stop` says so (a pause). A line that opens at once opens as open() does.
    virtual bool openUnlessStopped(const StopRequested& stop) { return open(); }
    virtual bool close() = 0;  // true when closed
    virtual bool isOpen() const = 0;
    virtual int bytesWaiting() = 0;
    // Reads up to `max` waiting bytes; returns the count, or -1 when the read failed.
    virtual int read(uint8_t* buffer, int max) = 0;
    // One write (serial) or one send (node) of the whole frame.
    virtual bool write(const uint8_t* data, int size) = 0;
    // Throws away whatever has arrived and not been read, without waiting; returns how many
    // bytes that was, as far as the line can tell.
    virtual int discardInput() {
        uint8_t scrap[256];
        int dropped = 0;
        for (int waiting = bytesWaiting(); waiting > 0 && dropped < kLongestDiscard;
             waiting = bytesWaiting()) {
            const int got = read(scrap, waiting < int(sizeof scrap) ? waiting : int(sizeof scrap));
            if (got <= 0) break;
            dropped += got;
        }
        return dropped;
    }
    // Whether a read has just now found the line empty, so that nothing can be waiting yet.
    virtual bool emptiedJustNow() const { return false; }
    // Waits for more input until `clock` reaches `deadline`, a raise of `wake` (false then)
    // or, on a line that can tell, the peer hanging up. Lines with a descriptor wait on it;
    // this one looks again after a 1 ms step.
    virtual bool waitForInput(Clock& clock, int64_t deadline, WakeSignal& wake) {
        return deadline <= clock.counter() || clock.waitMs(1, wake);
    }
    // True once the line is gone (peer closed, adapter unplugged) and after an open() that
    // found no line (an adapter not plugged in yet, a node not switched on); the polling
    // thread then calls reconnect() with a backoff until it succeeds. A long attempt gives up
    // early once `stop` says so.
    virtual bool lost() const { return false; }
    // What the user can do about the last open() that failed, or "" when the line cannot
    // tell (a serial port refused for lack of rights can).
    virtual std::string openAdvice() const { return {}; }
    // Whether the open line runs at `baud`; a line without a speed, or one that cannot tell,
    // takes any.
    virtual bool takesBaudRate(uint32_t baud) { return true; }
    virtual ReconnectOutcome reconnect(const StopRequested& stop) {
        return ReconnectOutcome::kFailed;
    }
};

}  // namespace tessarin
