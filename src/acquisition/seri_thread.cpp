#include "acquisition/seri_thread.h"

#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "acquisition/modbus_ascii.h"
#include "acquisition/modbus_rtu.h"
#include "acquisition/reply_context.h"
#include "acquisition/result_handling.h"
#include "acquisition/value_decoding.h"

namespace tessarin {

namespace {
constexpr int64_t kMaxReconnectDelayMs = 30'000;

// The best priority an unprivileged user may have: a lower nice value where permitted.
// Real-time scheduling is never used: a spinning real-time thread freezes the machine.
// The 1 ms sleeps of the loop run close to 1 ms only with the timer slack at its minimum.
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

bool TSeriThread::openLine() {
    if (!lineInjected_) {
        if (transport_.load() == kTransportNode) {
            if (!hasSocket_) return false;
            line_ = context_.lines->node(remoteAddress_, remotePort_, context_.pumpEvents);
        } else {
            line_ = context_.lines->serial(GetPortName(), portSettings_);
        }
    }
    return line_ && line_->open();
}

bool TSeriThread::OpenPort() {
    if (IsPortOpen()) return true;
    if (!openLine()) return false;
    reconnectPending_ = false;
    reconnectDelayMs_ = 1000;
    portOpen_.store(1, std::memory_order_release);
    resume();
    return true;
}

bool TSeriThread::ClosePort() {
    if (!IsPortOpen()) return true;
    pause();
    if (line_->close()) {
        portOpen_.store(0, std::memory_order_release);
        return true;
    }
    resume();  // the port stays open; let polling go on
    return false;
}

void TSeriThread::pause() {
    if (context_.manualPasses) return;
    std::unique_lock lock(gateMutex_);
    runRequested_ = false;
    gateCv_.notify_all();
    gateCv_.wait(lock, [&] { return paused_; });
}

void TSeriThread::resume() {
    if (context_.manualPasses) return;
    {
        std::lock_guard lock(gateMutex_);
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
        RunPass(walkIndex);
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
        reconnectDelayMs_ = 1000;
        nextReconnectCounter_ = now + reconnectDelayMs_ * freq / 1000;
        return;
    }
    if (now < nextReconnectCounter_) return;
    if (line_->reconnect()) {
        reconnectPending_ = false;
        return;
    }
    reconnectDelayMs_ = std::min(reconnectDelayMs_ * 2, kMaxReconnectDelayMs);
    nextReconnectCounter_ = clock.counter() + reconnectDelayMs_ * freq / 1000;
}

void TSeriThread::RunPass(int& i) {
    Clock& clock = *context_.clock;
    passCount_.fetch_add(1, std::memory_order_relaxed);
    const int count = channelListCount_.load();
    if (i < 0 || i >= kSlotCount - 1 || i >= count - 1)
        i = 0;
    else
        ++i;
    currentSlot_ = deviceIndex_.load() == kRegisterWriterIndex ? 0 : i;
    clock.sleepMs(1);
    if (runningCount_.load() == 0) clock.sleepMs(500);
    if (IsPortOpen()) reconnectIfLost();

    DeviceStr_& s = slots_[currentSlot_];
    if (!s.active.load(std::memory_order_acquire)) return;

    // Due test: elapsed must exceed the interval; equality is not enough.
    s.counterFrequency = clock.frequency();
    s.nowCounter = clock.counter();
    s.elapsed = (s.nowCounter - s.lastRequestCounter) * 1000 / s.counterFrequency;
    if (!(uint32_t(uint64_t(s.elapsed)) > s.readInterval)) return;

    s.counterFrequency = clock.frequency();
    s.lastRequestCounter = clock.counter();
    if (!SendRequest(currentSlot_)) return;

    const int64_t start = clock.counter();
    const int64_t freq = s.counterFrequency;
    clock.sleepMs(s.responseTime);
    std::memset(receiveBuffer_.data(), 0, 50);
    int n = line_->bytesWaiting();
    // A time-out under 10 ms ends the wait at once instead of wrapping around.
    const uint64_t bound = s.timeOut >= 10 ? uint64_t(s.timeOut - 10) : 0;
    while (n < s.replyLength) {
        const uint64_t t = uint64_t((clock.counter() - start) * 1000 / freq);
        clock.sleepMs(1);
        if (t > bound) {
            n = line_->bytesWaiting();
            break;
        }
    }
    // Never more than the receive buffer: further bytes stay queued for the next read.
    n = std::clamp(n, 0, kReceiveBufferSize);

    if (n > 0) {
        const int got = line_->read(receiveBuffer_.data(), n);
        if (transport_.load() == kTransportNode ? got <= 0 : got < 0) return;
        if (onlyEchoSoFar(s, got)) n = awaitReplyAfterEcho(got, start, freq, bound);
    }

    const double sampleTime = SampleTime(s);
    HandleReply(deviceIndex_.load(), currentSlot_, sampleTime, n);
}

// A half-duplex adapter hears its own request: when that echo is all that came by the end
// of the response time, it is long enough to pass for a reply (and its good checksum would
// make it a sample of 0), so the wait goes on for the reply itself. A register write is
// answered by its own echo, so there the first copy is the answer.
bool TSeriThread::onlyEchoSoFar(const DeviceStr_& s, int got) const {
    return s.ioType != kRegisterWrite && lastRequestSize_ > 0 && got >= lastRequestSize_ &&
           got - lastRequestSize_ < s.replyLength &&
           std::memcmp(receiveBuffer_.data(), lastRequest_.data(), size_t(lastRequestSize_)) == 0;
}

int TSeriThread::awaitReplyAfterEcho(int have, int64_t start, int64_t freq, uint64_t bound) {
    Clock& clock = *context_.clock;
    const int want =
        std::min(slots_[currentSlot_].replyLength + lastRequestSize_, kReceiveBufferSize);
    while (have < want) {
        const uint64_t t = uint64_t((clock.counter() - start) * 1000 / freq);
        if (t > bound) break;
        clock.sleepMs(1);
        const int waiting = std::min(line_->bytesWaiting(), kReceiveBufferSize - have);
        if (waiting <= 0) continue;
        const int got = line_->read(receiveBuffer_.data() + have, waiting);
        if (got < 0) break;
        have += got;
    }
    return have;
}

bool TSeriThread::SendRequest(int slot) {
    switch (protocol_.load()) {
        case kProtocolRtu:
            return SendRtuRequest(slot);
        case kProtocolAscii:
            return SendAsciiRequest(slot);
        default:
            return false;
    }
}

bool TSeriThread::SendRtuRequest(int slot) {
    if (!IsPortOpen()) return false;
    const auto frame = BuildRtuRequest(slots_[slot]);
    rememberRequest(frame.data(), int(frame.size()));
    const bool ok = line_->write(frame.data(), int(frame.size()));
    // A node send counts as sent; so does one on a lost line, so that the outage shows as
    // time-outs in the error log while the line is being reconnected.
    return ok || transport_.load() == kTransportNode || line_->lost();
}

bool TSeriThread::SendAsciiRequest(int slot) {
    const auto frame = BuildAsciiRequest(slots_[slot]);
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

void TSeriThread::rememberRequest(const uint8_t* frame, int size) {
    std::memcpy(lastRequest_.data(), frame, size_t(size));
    lastRequestSize_ = size;
}

void TSeriThread::HandleReply(int deviceIndex, int slot, double sampleTime, int count) {
    ReplyContext ctx{receiveBuffer_.data(), slots_[slot], errorBalance_, *context_.messagePanel,
                     *context_.views};
    const ReplyResult result = protocol_.load() == kProtocolAscii ? ParseAsciiReply(ctx, count)
                                                                  : ParseRtuReply(ctx, count);
    HandleResult(*this, deviceIndex, slot, sampleTime, result);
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
