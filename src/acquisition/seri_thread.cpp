#include "acquisition/seri_thread.h"

#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>

#include "acquisition/modbus_ascii.h"
#include "acquisition/modbus_rtu.h"
#include "acquisition/modbus_tcp.h"
#include "acquisition/reply_context.h"
#include "acquisition/reply_match.h"
#include "acquisition/result_handling.h"
#include "acquisition/value_decoding.h"

namespace tessarin {

namespace {

// The best priority an unprivileged user may have: a lower nice value where permitted.
// Real-time scheduling is never used: a spinning real-time thread freezes the machine.
// Waits end on time (a due slot, a reply's deadline) only with the timer slack at its minimum.
void raiseThreadPriority() {
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    const id_t tid = id_t(gettid());
    for (int nice = -10; nice < 0; nice += 5)
        if (setpriority(PRIO_PROCESS, tid, nice) == 0) return;
}
}  // namespace

TSeriThread::TSeriThread(AcquisitionContext context) : context_(std::move(context)) {
    if (!context_.clock) context_.clock = &systemClock();
    if (!context_.views) context_.views = &nullViews_;
    if (!context_.messagePanel) context_.messagePanel = &ownPanel_;
    if (!context_.lines) context_.lines = &systemLineFactory();
}

TSeriThread::~TSeriThread() {
    {
        std::lock_guard lock(gateMutex_);
        terminate_ = true;
    }
    wake_.raise();
    gateCv_.notify_all();
    if (thread_.joinable()) thread_.join();
    if (line_ && IsPortOpen()) line_->close();
}

std::string TSeriThread::GetPortName() const {
    std::lock_guard lock(nameMutex_);
    return portName_;
}

void TSeriThread::SetPortName(const std::string& name) {
    const bool reopen = IsPortOpen();
    if (reopen) ClosePort();
    {
        std::lock_guard lock(nameMutex_);
        portName_ = name;
    }
    if (reopen) OpenPort();
}

// Setters the open port depends on: close, change, open again.
#define TESSARIN_PORT_SETTER(Name, Type, field) \
    void TSeriThread::Name(Type value) {        \
        const bool reopen = IsPortOpen();       \
        if (reopen) ClosePort();                \
        portSettings_.field = value;            \
        if (reopen) OpenPort();                 \
    }
TESSARIN_PORT_SETTER(SetBaudRate, uint32_t, baudRate)
TESSARIN_PORT_SETTER(SetByteSize, int, dataBits)
TESSARIN_PORT_SETTER(SetParity, int, parity)
TESSARIN_PORT_SETTER(SetStopBits, int, stopBits)
#undef TESSARIN_PORT_SETTER

std::vector<uint32_t> TSeriThread::BaudRatesTaken(const std::vector<uint32_t>& candidates) {
    if (transport_.load() != kTransportSerial) return candidates;
    const bool open = IsPortOpen();
    if (open)
        HoldPasses();
    else if (!openLine())
        return candidates;
    std::vector<uint32_t> taken;
    for (uint32_t baud : candidates)
        if (line_->takesBaudRate(baud)) taken.push_back(baud);
    if (open)
        ResumePasses();
    else
        line_->close();
    return taken;
}

void TSeriThread::CreateSocket() {
    hasSocket_ = true;
    transport_.store(kTransportNode);
}

void TSeriThread::SetRemote(const std::string& address, int port) {
    remoteAddress_ = address;
    remotePort_ = port;
}

void TSeriThread::SetLine(std::unique_ptr<Transport> line) {
    line_ = std::move(line);
    lineInjected_ = line_ != nullptr;
}

bool TSeriThread::makeLine() {
    if (!lineInjected_) {
        if (transport_.load() == kTransportNode) {
            if (!hasSocket_) return false;
            line_ = context_.lines->node(remoteAddress_, remotePort_, context_.pumpEvents);
        } else {
            line_ = context_.lines->serial(GetPortName(), portSettings_);
        }
    }
    return line_ != nullptr;
}

bool TSeriThread::openLine() {
    return makeLine() && line_->open();
}

LineState TSeriThread::GetLineState() const {
    if (!IsPortOpen()) return LineState::kClosed;
    if (connecting_.load(std::memory_order_acquire)) return LineState::kConnecting;
    return lineMissing_.load(std::memory_order_relaxed) ? LineState::kMissing : LineState::kOpen;
}

void TSeriThread::lineOpened(bool opened) {
    lineMissing_.store(!opened, std::memory_order_relaxed);
    if (opened)
        absenceShown_.store(false, std::memory_order_relaxed);
    else if (!absenceShown_.exchange(true, std::memory_order_relaxed)) {
        const std::string advice = line_->openAdvice();
        ShowMessage(GetPortName() + " : CANNOT BE OPENED, TRYING AGAIN" +
                    (advice.empty() ? "" : "; " + advice));
    }
}

// A node's first connect, on the polling thread. False when a pause cut it short: it is made
// again once the thread runs. A node not reached is then reconnected like a lost one.
bool TSeriThread::connectLine() {
    const bool opened = line_->openUnlessStopped([this] { return wake_.raised(); });
    if (!opened && wake_.raised()) return false;
    connecting_.store(false, std::memory_order_release);
    lineOpened(opened);
    return true;
}

bool TSeriThread::OpenPort() {
    if (IsPortOpen()) {
        Wake();
        return true;
    }
    if (retryOpen_ && transport_.load() == kTransportNode) {
        if (!makeLine()) return false;
        connecting_.store(true, std::memory_order_release);
    } else if (openLine()) {
        lineOpened(true);
    } else if (!retryOpen_ || !line_ || !line_->lost()) {
        return false;
    } else {
        lineOpened(false);
    }
    reconnectPending_ = false;
    // A device on a serial line still answers a request whose wait the close cut short, and
    // the reply comes in over the port opened again; a node's new connection starts empty,
    // and nothing comes over a line that is not there.
    if (transport_.load() == kTransportNode || line_->lost()) {
        quietUntilCounter_ = 0;
        late_.clear();
    }
    portOpen_.store(1, std::memory_order_release);
    resume();
    return true;
}

bool TSeriThread::ClosePort() {
    if (!IsPortOpen()) return true;
    pause();
    connecting_.store(false, std::memory_order_release);
    if (line_->close()) {
        portOpen_.store(0, std::memory_order_release);
        return true;
    }
    resume();  // the port stays open; let polling go on
    return false;
}

void TSeriThread::HoldPasses() {
    if (IsPortOpen()) pause();
}

void TSeriThread::ResumePasses() {
    if (IsPortOpen()) resume();
}

void TSeriThread::pause() {
    if (context_.manualPasses) return;
    std::unique_lock lock(gateMutex_);
    runRequested_ = false;
    wake_.raise();
    gateCv_.notify_all();
    gateCv_.wait(lock, [&] { return paused_; });
}

void TSeriThread::resume() {
    if (context_.manualPasses) return;
    {
        std::lock_guard lock(gateMutex_);
        wake_.clear();
        runRequested_ = true;
        if (!thread_.joinable()) {
            paused_ = false;
            thread_ = std::thread(&TSeriThread::Execute, this);
        }
    }
    gateCv_.notify_all();
}

void TSeriThread::Execute() {
    if (timeCritical_) raiseThreadPriority();
    int walkIndex = -1;
    for (;;) {
        {
            std::unique_lock lock(gateMutex_);
            if (!runRequested_ || terminate_) {
                paused_ = true;
                gateCv_.notify_all();
                gateCv_.wait(lock, [&] { return runRequested_ || terminate_; });
                if (terminate_) return;
                paused_ = false;
            }
        }
        // An exception here would end the program with every channel's pending records
        // lost: it is shown, and polling goes on after a rest.
        try {
            RunPass(walkIndex);
        } catch (const std::exception& e) {
            ShowMessage(GetPortName() + " : POLLING ERROR: " + e.what());
            wait(1000);
        }
    }
}

void TSeriThread::reconnectIfLost() {
    if (!line_ || !line_->lost()) {
        reconnectPending_ = false;
        return;
    }
    Clock& clock = *context_.clock;
    const int64_t now = clock.counter();
    const int64_t freq = clock.frequency();
    if (!reconnectPending_) {
        reconnectPending_ = true;
        nextReconnectCounter_ = now + backoff_.startMs() * freq / 1000;
        return;
    }
    if (now < nextReconnectCounter_) return;
    const ReconnectOutcome outcome = line_->reconnect([this] { return wake_.raised(); });
    if (outcome == ReconnectOutcome::kConnected) {
        absenceShown_.store(false, std::memory_order_relaxed);
        reconnectPending_ = false;
        quietUntilCounter_ = 0;
        late_.clear();
        return;
    }
    // An attempt cut short by a pause is made again as soon as the thread runs.
    if (wake_.raised()) return;
    nextReconnectCounter_ = clock.counter() + backoff_.failedMs(outcome) * freq / 1000;
}

void TSeriThread::RunPass(int& i) {
    Clock& clock = *context_.clock;
    passCount_.fetch_add(1, std::memory_order_relaxed);
    if (connecting_.load(std::memory_order_acquire) && !connectLine()) return;
    const int count = channelListCount_.load();
    if (i < 0 || i >= kSlotCount - 1 || i >= count - 1)
        i = 0;
    else
        ++i;
    currentSlot_ = deviceIndex_.load() == kRegisterWriterIndex ? 0 : i;
    if (runningCount_.load() == 0) {
        // Nothing runs: a long rest, which a started channel cuts short.
        if (!clock.idleWaitUntil(clock.counter() + clock.frequency() / 2, wake_)) return;
    } else if (!waitUntilDue(count)) {
        return;
    }
    if (IsPortOpen()) {
        reconnectIfLost();
        lineMissing_.store(line_->lost(), std::memory_order_relaxed);
    }

    DeviceStr_& s = slots_[currentSlot_];
    if (!s.active.load(std::memory_order_acquire)) return;

    // Due test: elapsed must exceed the interval; equality is not enough.
    s.counterFrequency = clock.frequency();
    s.nowCounter = clock.counter();
    s.elapsed = (s.nowCounter - s.lastRequestCounter) * 1000 / s.counterFrequency;
    if (!(uint32_t(uint64_t(s.elapsed)) > s.readInterval)) return;

    if (mergeGap_.load(std::memory_order_relaxed) != kMergeOff &&
        deviceIndex_.load() != kRegisterWriterIndex && visitMerged(count))
        return;
    const int n = exchange(s, currentSlot_, {});
    if (n < 0) return;
    HandleReply(deviceIndex_.load(), currentSlot_, SampleTime(s), n);
}

int TSeriThread::exchange(DeviceStr_& s, int slot, std::span<const int> members) {
    Clock& clock = *context_.clock;
    if (!settleLine()) return -1;
    s.counterFrequency = clock.frequency();
    s.lastRequestCounter = clock.counter();
    for (int k : members) {
        slots_[k].counterFrequency = s.counterFrequency;
        slots_[k].lastRequestCounter = s.lastRequestCounter;
    }
    if (!sendRequestOf(s)) return -1;

    const int64_t start = clock.counter();
    const int64_t freq = s.counterFrequency;
    const bool sentOnLostLine = line_->lost();
    const bool lateCanCome = lateReplyCanCome(sentOnLostLine);
    late_.setFrequency(freq);
    const OpenRequest request = openRequest(s, slot, start);
    lastSent_ = request;
    if (lateCanCome) {
        late_.expire(start);
        late_.sent(start);
    }
    std::memset(receiveBuffer_.data(), 0, 50);
    strayLength_ = 0;
    int n = 0;
    const int64_t deadline = start + int64_t(s.timeOut) * freq / 1000;
    if (!receiveReply(s, deadline, sentOnLostLine, n)) {
        // A pause cut the wait short, but the reply may still come: until this request's
        // time-out has passed it would pass for the next request's (same slave and shape).
        if (lateCanCome && wake_.raised()) requestUnanswered(request, deadline);
        return -1;
    }
    lineEmptyAt_ = clock.counter();
    replyTookMs_ = int32_t(std::min<int64_t>((lineEmptyAt_ - start) * 1000 / freq, INT32_MAX));

    const ExpectedReply expected(protocol_.load(), lastRequest_.data(), lastRequestSize_, s);
    if (!expected.write && protocol_.load() != kProtocolModbusTcp && n > lastRequestSize_ &&
        std::memcmp(receiveBuffer_.data(), lastRequest_.data(), size_t(lastRequestSize_)) == 0)
        echoHeard_.store(true, std::memory_order_relaxed);
    if (!ReplyComplete(expected, receiveBuffer_.data(), n)) {
        if (lateCanCome)
            requestUnanswered(request, clock.counter() + int64_t(s.timeOut) * freq / 1000);
        takeStrayException(s, n);
    } else if (const OpenRequest* earlier =
                   lateCanCome && !IsExceptionReply(expected, receiveBuffer_.data(), n)
                       ? late_.earlierOfShape(request)
                       : nullptr) {
        if (confirmAnswer(request, *earlier, n) < 0) return -1;
    }
    return n;
}

OpenRequest TSeriThread::openRequest(const DeviceStr_& s, int slot, int64_t sentAt) const {
    OpenRequest r;
    r.sentAt = sentAt;
    r.slot = slot;
    r.slaveId = s.slaveId;
    r.function = s.functionCode;
    r.replyLength = s.replyLength;
    r.timeOutMs = s.timeOut;
    r.frameSize = lastRequestSize_;
    std::memcpy(r.frame.data(), lastRequest_.data(), size_t(lastRequestSize_));
    return r;
}

ExpectedReply TSeriThread::expectedOf(const OpenRequest& r) const {
    return ExpectedReply(protocol_.load(), r.frame.data(), r.frameSize, r.slaveId, r.function,
                         slots_[r.slot].ioType == kRegisterWrite, r.replyLength);
}

void TSeriThread::requestUnanswered(const OpenRequest& request, int64_t quietFloor) {
    late_.expire(request.sentAt);
    late_.unanswered(request);
    quietUntilCounter_ = std::max(quietUntilCounter_, late_.quietUntil(request, quietFloor));
}

// The answer to `request` may be the late reply of `earlier`, sent before it with the same
// slave and shape. If so, `request`'s own reply comes as late: the line is watched for it
// before the answer counts. A reply seen meanwhile proves the slave late and the answer
// another request's: `request` then ends as unanswered (n is 0). -1: a pause cut the watch.
int TSeriThread::confirmAnswer(const OpenRequest& request, const OpenRequest& earlier, int& n) {
    Clock& clock = *context_.clock;
    const int64_t answeredAt = clock.counter();
    const int64_t until = late_.watchUntil(earlier, request, answeredAt);
    const OpenRequest supposed = earlier;
    late_.remove(&earlier);
    late_.unanswered(request);
    std::vector<uint8_t> held(receiveBuffer_.begin(), receiveBuffer_.begin() + n);
    const int watched = watchLine(until);
    if (watched < 0) {
        quietUntilCounter_ = std::max(quietUntilCounter_, until);
        return -1;
    }
    std::memset(receiveBuffer_.data(), 0, std::max<size_t>(50, held.size()));
    if (lastMatch_.sentAt == 0) {
        late_.remove(late_.sentAt(request.sentAt));
        std::copy(held.begin(), held.end(), receiveBuffer_.begin());
        return 1;
    }
    // A further reply came: the one held was the earlier request's, late.
    bool tell = false;
    const int64_t lateMs = late_.lateReplySeen(supposed, answeredAt, tell);
    lateRepliesSeen_.fetch_add(1, std::memory_order_relaxed);
    if (tell) tellLate(supposed, lateMs, false);
    if (lastMatch_.sentAt == request.sentAt && lastMatch_.inTime) {
        n = int(lastMatch_.bytes.size());
        std::copy(lastMatch_.bytes.begin(), lastMatch_.bytes.end(), receiveBuffer_.begin());
        return 1;
    }
    n = 0;
    if (const OpenRequest* own = late_.sentAt(request.sentAt))
        quietUntilCounter_ =
            std::max(quietUntilCounter_,
                     late_.quietUntil(*own, request.sentAt + 2 * int64_t(request.timeOutMs) *
                                                                 clock.frequency() / 1000));
    return 0;
}

// Waits until `until`, reading what arrives: a reply to an open request is a late one.
// Ends early once no request is open any more. A flood is read in paced gulps and thrown
// away. -1: a pause; else whether a late reply was seen.
int TSeriThread::watchLine(int64_t until) {
    Clock& clock = *context_.clock;
    lastMatch_ = {};
    // What came behind the answer may already be the reply watched for.
    bool seen = looseCount_ > 0 && lateEvidence(clock.counter(), false);
    int64_t read = 0;
    int longest = lastSent_.replyLength;
    for (const OpenRequest& r : late_.open()) longest = std::max(longest, r.replyLength);
    const int64_t flood = floodBytes(longest);
    for (;;) {
        const int64_t left = (until - clock.counter()) * 1000 / clock.frequency();
        if (line_->lost() || read > flood) {
            // A gone line's descriptor may report its hang-up again and again; a flood would
            // wake the thread for every piece.
            if (left > 0 &&
                !wait(uint32_t(std::clamp<int64_t>(left, 1, line_->lost() ? left : kFloodLookMs))))
                return -1;
            if (!line_->lost()) floodBytes_.fetch_add(uint64_t(line_->discardInput()));
            if (clock.counter() >= until) return seen;
            continue;
        }
        if (!line_->waitForInput(clock, until, wake_)) return -1;
        if (looseCount_ == int(looseBytes_.size())) {
            // Full, and a read into no room would find the line readable again at once: keep
            // the tail, where a reply may begin.
            constexpr int kKeep = 64;
            std::memmove(looseBytes_.data(), looseBytes_.data() + looseCount_ - kKeep, kKeep);
            looseCount_ = kKeep;
        }
        const int got =
            line_->read(looseBytes_.data() + looseCount_, int(looseBytes_.size()) - looseCount_);
        if (got > 0) {
            read += got;
            looseCount_ += got;
            if (lateEvidence(clock.counter(), false)) seen = true;
        }
        if ((seen || lastMatch_.sentAt != 0) && !late_.anyOpen()) return seen;
        if (clock.counter() >= until) return seen;
    }
}

// Whether the loose bytes hold a whole reply to an open request; it is taken out of them and
// out of the open requests. `arrivedAt`: when it came, or (`atLeast`) the moment after which
// it came. Only one that came after its request's time-out proves its slave late.
bool TSeriThread::lateEvidence(int64_t arrivedAt, bool atLeast) {
    for (const OpenRequest& r : late_.open()) {
        const ExpectedReply e = expectedOf(r);
        const int k = FindReplyStart(e, looseBytes_.data(), looseCount_);
        if (k < 0) continue;
        const uint8_t* reply = looseBytes_.data() + k;
        if (!ReplyComplete(e, reply, looseCount_ - k)) return false;  // the rest is on its way
        const OpenRequest seen = r;
        late_.remove(&r);
        const int length = ReplyLength(e, reply, looseCount_ - k);
        const bool late =
            arrivedAt - seen.sentAt > int64_t(seen.timeOutMs) * context_.clock->frequency() / 1000;
        lastMatch_.sentAt = seen.sentAt;
        lastMatch_.inTime = !late && !atLeast;
        lastMatch_.bytes.assign(reply, reply + length);
        looseCount_ = 0;
        if (!late) return false;
        bool tell = false;
        const int64_t lateMs = late_.lateReplySeen(seen, arrivedAt, tell);
        lateRepliesSeen_.fetch_add(1, std::memory_order_relaxed);
        if (tell) tellLate(seen, lateMs, atLeast);
        return true;
    }
    return false;
}

// What arrived while no request waited is thrown away before the next request; a reply
// among it to an open request, come after its time-out, proves its slave late.
void TSeriThread::drainFound() {
    // Right after a read emptied the line nothing can be waiting yet: no system call. A late
    // reply to a request still open is looked for all the same.
    if (looseCount_ == 0 && !late_.anyOpen() && line_->emptiedJustNow()) return;
    int got = 0;
    const int room = int(looseBytes_.size()) - looseCount_;
    if (lateReplyCanCome(false)) {
        got = line_->read(looseBytes_.data() + looseCount_, room);
        looseCount_ += std::max(got, 0);
        if (looseCount_ > 0) lateEvidence(lineEmptyAt_, true);
    }
    looseCount_ = 0;
    if (got < 0 || got == room || !lateReplyCanCome(false)) {
        const int dropped = line_->discardInput();
        if (dropped > int(looseBytes_.size())) floodBytes_.fetch_add(uint64_t(dropped));
    }
    lineEmptyAt_ = context_.clock->counter();
}

void TSeriThread::tellLate(const OpenRequest& r, int64_t lateMs, bool atLeast) {
    const DeviceStr_& s = slots_[r.slot];
    const std::string text = s.channelName + " : LATE REPLY: slave " + std::to_string(r.slaveId) +
                             " answered " + (atLeast ? "more than " : "about ") +
                             std::to_string(lateMs) +
                             " ms after the request, past its time-out of " +
                             std::to_string(r.timeOutMs) + " ms; raise the time-out";
    if (s.active.load(std::memory_order_acquire)) WriteErrorLog(s, text, DataLogEnvironment());
    ShowMessage(text);
}

// When the wait ended without an answer, an exception frame from the asked slave with
// another function is the answer after all: it carries no value, so taking it misfiles none.
bool TSeriThread::takeStrayException(const DeviceStr_& s, int& have) {
    if (strayLength_ == 0) return false;
    std::memset(receiveBuffer_.data(), 0, size_t(std::max(have, 50)));
    std::memcpy(receiveBuffer_.data(), stray_.data(), size_t(strayLength_));
    have = strayLength_;
    strayLength_ = 0;
    return true;
}

// More than a few replies' worth within one wait is a flood: a slave that streams without
// end, or noise. The wait then looks only every kFloodLookMs.
int64_t TSeriThread::floodBytes(int replyLength) const {
    return 4 * (int64_t(lastRequestSize_) + std::max(replyLength, 0)) + 64;
}

// Nothing comes late over a line that is gone; its next connection starts empty. Modbus TCP
// tells a late reply by its transaction id and needs no quiet time.
bool TSeriThread::lateReplyCanCome(bool sentOnLostLine) const {
    return protocol_.load() != kProtocolModbusTcp && !sentOnLostLine && !line_->lost();
}

// The counter at which `s` becomes due: its elapsed milliseconds, compared in their low 32
// bits as the due test does, then exceed the read interval.
int64_t TSeriThread::dueCounter(const DeviceStr_& s, int64_t now, int64_t freq) const {
    const int64_t elapsed = (now - s.lastRequestCounter) * 1000 / freq;
    const uint32_t low = uint32_t(uint64_t(elapsed));
    if (low > s.readInterval) return now;
    const int64_t dueMs = elapsed - int64_t(low) + int64_t(s.readInterval) + 1;
    return s.lastRequestCounter + (dueMs * freq + 999) / 1000;
}

// With a slot due the walk goes straight on; otherwise the thread sleeps until the first
// slot of the walk is due (a reconnect attempt counts too), or a slot change or a pause.
bool TSeriThread::waitUntilDue(int count) {
    constexpr int64_t kLongestIdleMs = 1000;
    Clock& clock = *context_.clock;
    const int64_t now = clock.counter();
    const int64_t freq = clock.frequency();
    int64_t wakeAt = now + kLongestIdleMs * freq / 1000;
    if (reconnectPending_)
        wakeAt = std::min(wakeAt, nextReconnectCounter_);
    else if (IsPortOpen() && line_ && line_->lost())
        return true;
    const int slots =
        deviceIndex_.load() == kRegisterWriterIndex ? 1 : std::clamp(count, 1, kSlotCount);
    for (int k = 0; k < slots; ++k) {
        const DeviceStr_& s = slots_[k];
        if (!s.active.load(std::memory_order_acquire)) continue;
        wakeAt = std::min(wakeAt, dueCounter(s, now, freq));
        if (wakeAt <= now) return true;
    }
    return clock.idleWaitUntil(wakeAt, wake_);
}

// Reads the reply as it arrives and ends the wait as soon as it is whole, or at the
// deadline. Keeps only what can be this request's echo or reply: a half-duplex adapter's
// echo of a read is long enough to pass for a reply (its good checksum would make it a
// sample of 0), and bytes from another slave or a late reply are no answer at all; in both
// cases the wait goes on. A register write is answered by its own echo, so there the first
// copy is the answer. False when the pass ends without a reply check: a pause, or a read
// that failed before anything came.
bool TSeriThread::receiveReply(const DeviceStr_& s, int64_t deadline, bool sentOnLostLine,
                               int& have) {
    Clock& clock = *context_.clock;
    const bool mbap = protocol_.load() == kProtocolModbusTcp;
    uint8_t* buffer = receiveBuffer_.data();
    have = 0;
    // An unfinished Modbus TCP frame is no reply at all.
    const auto atDeadline = [&] {
        if (mbap) have = 0;
        return true;
    };
    // Right after the request nothing has come yet: wait first, then look. Each look is one
    // read of whatever is there; a line that went away on it is handled with the others below.
    // Past a flood's worth of bytes the looks are paced, so a slave that streams without end
    // costs a few reads per wait and not one per piece.
    int64_t seen = 0;
    const int64_t flood = floodBytes(s.replyLength);
    for (bool first = true;; first = false) {
        // In a flood each look catches up with what piled up since the last, as far as a
        // discard would: the reply may be behind it.
        int got = 0;
        for (int64_t gulp = 0; !first;) {
            got = line_->read(buffer + have, kReceiveBufferSize - have);
            if (got <= 0) break;
            const bool filled = got == kReceiveBufferSize - have;
            have += got;
            seen += got;
            gulp += got;
            const int before = have;
            if (takeReply(s, have)) return true;
            if (seen > flood)
                floodBytes_.fetch_add(uint64_t(before - have), std::memory_order_relaxed);
            if (seen <= flood || !filled || gulp >= kLongestDiscard) break;
        }
        if (got < 0 && !line_->lost()) return have > 0 && atDeadline();
        if (!first && (have >= kReceiveBufferSize || clock.counter() >= deadline))
            return atDeadline();
        int64_t until = deadline;
        if (line_->lost()) {
            // Nothing more comes over a line that went away meanwhile.
            if (!sentOnLostLine) return atDeadline();
            // A gone line answers nothing: its attempts to come back go on meanwhile, on
            // time, and once one succeeds this request, sent before, is given up.
            reconnectIfLost();
            if (!line_->lost()) return atDeadline();
            if (reconnectPending_) until = std::min(until, nextReconnectCounter_);
            // A gone line's descriptor may report its hang-up at once, again and again:
            // sleep instead of asking it.
            const int64_t left = (until - clock.counter()) * 1000 / clock.frequency();
            if (!wait(uint32_t(std::clamp<int64_t>(left, 1, UINT32_MAX)))) return false;
            continue;
        }
        if (seen > flood) {
            const int64_t left = (until - clock.counter()) * 1000 / clock.frequency();
            if (!wait(uint32_t(std::clamp<int64_t>(left, 1, kFloodLookMs)))) return false;
            continue;
        }
        if (!line_->waitForInput(clock, until, wake_)) return false;
    }
}

// Keeps of the `have` bytes received what can still be this request's reply; true once it
// is whole (as an RTU frame for Modbus TCP).
bool TSeriThread::takeReply(const DeviceStr_& s, int& have) {
    uint8_t* buffer = receiveBuffer_.data();
    if (protocol_.load() == kProtocolModbusTcp) {
        const MbapExpected expected{transactionId_, s.slaveId, s.functionCode,
                                    s.ioType == kRegisterWrite, s.replyLength};
        bool answer = false;
        have = SiftMbapFrames(expected, buffer, have, answer);
        if (answer) have = MbapAnswerToRtu(buffer, have);
        return answer;
    }
    const ExpectedReply expected(protocol_.load(), lastRequest_.data(), lastRequestSize_, s);
    if (strayLength_ == 0) {
        if (const int k = FindStrayException(expected, buffer, have); k >= 0) {
            strayLength_ = StrayExceptionLength(expected);
            std::memcpy(stray_.data(), buffer + k, size_t(strayLength_));
        }
    }
    have = DropForeignBytes(expected, buffer, have);
    if (!ReplyComplete(expected, buffer, have)) return false;
    // Bytes behind the reply in the same read are no part of it; a late reply may be among
    // them, so they wait with what the line holds before the next request.
    const int length = ReplyLength(expected, buffer, have);
    looseCount_ = std::min(have - length, int(looseBytes_.size()));
    std::memcpy(looseBytes_.data(), buffer + length, size_t(looseCount_));
    std::memset(buffer + length, 0, size_t(have - length));
    have = length;
    return true;
}

// Every master must tell its reply from a late one to an earlier request: the line is
// emptied before each request, and after a request that went unanswered the next one waits
// first, watching the line: a further time-out, or as long as its slave has been seen to be
// late, so that its late reply lands in the bin and not in the next channel's log.
bool TSeriThread::settleLine() {
    if (quietUntilCounter_ != 0) {
        if (watchLine(quietUntilCounter_) < 0) return false;
        quietUntilCounter_ = 0;
        lineEmptyAt_ = context_.clock->counter();
    }
    drainFound();
    return true;
}

bool TSeriThread::SendRequest(int slot) {
    return sendRequestOf(slots_[slot]);
}

bool TSeriThread::sendRequestOf(const DeviceStr_& request) {
    switch (protocol_.load()) {
        case kProtocolRtu:
            return SendRtuRequest(request);
        case kProtocolAscii:
            return SendAsciiRequest(request);
        case kProtocolModbusTcp:
            return SendMbapRequest(request);
        default:
            return false;
    }
}

bool TSeriThread::SendRtuRequest(const DeviceStr_& request) {
    if (!IsPortOpen()) return false;
    const auto frame = BuildRtuRequest(request);
    rememberRequest(frame.data(), int(frame.size()));
    const bool ok = line_->write(frame.data(), int(frame.size()));
    // A node send counts as sent; so does one on a lost line, so that the outage shows as
    // time-outs in the error log while the line is being reconnected.
    return ok || transport_.load() == kTransportNode || line_->lost();
}

bool TSeriThread::SendAsciiRequest(const DeviceStr_& request) {
    const auto frame = BuildAsciiRequest(request);
    rememberRequest(frame.data(), int(frame.size()));
    if (transport_.load() == kTransportNode) {
        if (!IsPortOpen()) return false;
        line_->write(frame.data(), int(frame.size()));
        return true;
    }
    for (uint8_t c : frame) {
        if (!IsPortOpen()) return false;
        if (!line_->write(&c, 1)) return line_->lost();
    }
    return true;
}

// Sent like an RTU frame to a node: the send counts as sent.
bool TSeriThread::SendMbapRequest(const DeviceStr_& request) {
    if (!IsPortOpen()) return false;
    const auto frame = BuildMbapRequest(request, ++transactionId_);
    rememberRequest(frame.data(), int(frame.size()));
    line_->write(frame.data(), int(frame.size()));
    return true;
}

void TSeriThread::rememberRequest(const uint8_t* frame, int size) {
    std::memcpy(lastRequest_.data(), frame, size_t(size));
    lastRequestSize_ = size;
}

void TSeriThread::HandleReply(int deviceIndex, int slot, double sampleTime, int count) {
    ReplyContext ctx{receiveBuffer_.data(), slots_[slot], errorBalance_, *context_.messagePanel,
                     *context_.views};
    const ReplyResult result = protocol_.load() == kProtocolAscii ? ParseAsciiReply(ctx, count)
                                                                  : ParseRtuReply(ctx, count);
    HandleResult(*this, deviceIndex, slot, sampleTime, result, ctx.errorText, replyTookMs_);
    replyTookMs_ = -1;
}

void TSeriThread::ShowMessage(const std::string& text) {
    context_.messagePanel->set(text);
    context_.views->setMessage(text);
}

LogEnvironment TSeriThread::DataLogEnvironment() {
    LogEnvironment env{*context_.clock, context_.locale};
    env.budget = context_.pendingBudget;
    env.report = [this](const std::string& text) { ShowMessage(text); };
    return env;
}

}  // namespace tessarin
