#pragma once
#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/acquisition_views.h"
#include "acquisition/clock.h"
#include "acquisition/data_log.h"
#include "acquisition/device_str.h"
#include "acquisition/late_replies.h"
#include "acquisition/line_factory.h"
#include "acquisition/locale_format.h"
#include "acquisition/merge_groups.h"
#include "acquisition/message_panel.h"
#include "acquisition/reconnect_backoff.h"
#include "acquisition/reply_match.h"
#include "acquisition/reply_result.h"
#include "acquisition/serial_settings.h"
#include "acquisition/transport.h"
#include "acquisition/wake_signal.h"

namespace tessarin {

constexpr int kSlotCount = 247;
constexpr int kReceiveBufferSize = 4100;
constexpr int kRegisterWriterIndex = 253;
constexpr int kProtocolRtu = 0;
constexpr int kProtocolAscii = 1;
constexpr int kProtocolModbusTcp = 2;  // nodes only
constexpr int kTransportSerial = 0;
constexpr int kTransportNode = 1;

// Where a device's line stands, as the channel list shows it.
enum class LineState {
    kClosed,      // the thread does not run
    kConnecting,  // a node's first connect is under way
    kOpen,
    kMissing,  // lost, or not there when opened: tried again in the background
};

// What a polling thread needs from the program around it.
struct AcquisitionContext {
    Clock* clock = nullptr;                // default: systemClock()
    AcquisitionViews* views = nullptr;     // default: discards everything
    MessagePanel* messagePanel = nullptr;  // default: a panel of the thread's own
    LineFactory* lines = nullptr;          // default: systemLineFactory()
    LocaleFormat locale;
    std::function<void()> pumpEvents;  // called while a node connect is under way
    // No thread of its own: the caller drives RunPass (tests in virtual time, benchmarks).
    bool manualPasses = false;
    // Memory for pending data-log text shared with other devices; none: per channel only.
    PendingBudget* pendingBudget = nullptr;
};

// The polling thread of one device: walks its 247 slots, sends each due slot's request,
// waits for the reply and hands it to the reply check and the result handling.
// Created paused; OpenPort opens the line and lets it run, ClosePort pauses it between two
// passes and closes the line. Every wait inside a pass gives way to a pause at once; the
// visit it belonged to then ends without a sample or an error line. The thread sleeps only
// when no slot is due, until the first one is; a reply is taken as soon as it is whole.
class TSeriThread {
public:
    explicit TSeriThread(AcquisitionContext context = {});
    ~TSeriThread();  // stops and joins the thread
    TSeriThread(const TSeriThread&) = delete;
    TSeriThread& operator=(const TSeriThread&) = delete;

    // True once the thread runs. With SetRetryOpen, also for a line that is not there yet, and
    // at once for a node: its connect, which may take seconds, is the polling thread's first
    // step (a pause cuts it short), so the window never waits for it.
    bool OpenPort();
    bool ClosePort();
    // A device whose line cannot be opened (an adapter plugged in later, a gateway switched
    // on later) starts all the same, as one whose line was lost: its channels show time-outs
    // while the line is tried again in the background, and the message panel names it once.
    // Off (the register writer): OpenPort fails at once.
    void SetRetryOpen(bool on) { retryOpen_ = on; }
    // Holds the thread between two passes with its line left open, for a slot change that
    // must not meet a visit under way; ResumePasses lets an open device poll again.
    void HoldPasses();
    void ResumePasses();
    bool IsPortOpen() const { return portOpen_.load(std::memory_order_acquire) == 1; }
    LineState GetLineState() const;

    std::string GetPortName() const;
    void SetPortName(const std::string& name);
    int GetProtocol() const { return protocol_.load(); }
    void SetProtocol(int protocol) { protocol_.store(protocol); }
    int GetRunningCount() const { return runningCount_.load(); }
    void SetRunningCount(int count) {
        runningCount_.store(count);
        Wake();
    }
    // Makes a thread that waits for its next due slot look at its slots again; the channel
    // manager calls it (through OpenPort or the running count) after it changed a slot.
    void Wake() { wake_.nudge(); }
    int GetDeviceIndex() const { return deviceIndex_.load(); }
    void SetDeviceIndex(int index) { deviceIndex_.store(index); }
    // Whether a reply to one of this thread's reads came behind the request's own echo: the
    // line is half-duplex and hears itself, so a request's echo proves no slave is there.
    bool EchoHeard() const { return echoHeard_.load(std::memory_order_relaxed); }
    int GetErrorBalance() const { return errorBalance_.load(std::memory_order_relaxed); }
    int GetTransport() const { return transport_.load(); }
    void SetTransport(int transport) { transport_.store(transport); }

    // Serial settings: an open port is closed, changed and opened again.
    uint32_t GetBaudRate() const { return portSettings_.baudRate; }
    void SetBaudRate(uint32_t baud);
    int GetByteSize() const { return portSettings_.dataBits; }
    void SetByteSize(int bits);
    int GetParity() const { return portSettings_.parity; }
    void SetParity(int parity);
    int GetStopBits() const { return portSettings_.stopBits; }
    void SetStopBits(int stopBits);
    const SerialSettings& GetSerialSettings() const { return portSettings_; }
    // Of `candidates`, the baud rates the serial line takes, tried on the line itself: an
    // open line between two passes, a closed one opened for the moment. All of them when the
    // line cannot be opened.
    std::vector<uint32_t> BaudRatesTaken(const std::vector<uint32_t>& candidates);

    // Ethernet node: makes the thread a node client; the remote is set after it.
    void CreateSocket();
    bool HasSocket() const { return hasSocket_; }
    void SetRemote(const std::string& address, int port);
    const std::string& GetRemoteAddress() const { return remoteAddress_; }
    int GetRemotePort() const { return remotePort_; }

    // Channels on one slave and function, due together with one interval, whose registers
    // lie at most `gap` registers apart, are read with one request; kMergeOff: each alone.
    void SetMergeGap(int gap) { mergeGap_.store(std::clamp(gap, kMergeOff, kMaxMergeGap)); }
    int GetMergeGap() const { return mergeGap_.load(); }
    // What the device learned from merged reads its slaves refused, for the run.
    const MergeLimits& LearnedMergeLimits() const { return mergeLimits_; }

    // Device threads run at the best priority the user may have; the register writer does not.
    void SetTimeCritical(bool on) { timeCritical_ = on; }

    // Replaces the line the thread opens (tests; a fake line). Kept across OpenPort.
    void SetLine(std::unique_ptr<Transport> line);
    Transport* Line() { return line_.get(); }

    // The count of names in the channel manager's list for this device; bounds the walk.
    void SetChannelListCount(int count) { channelListCount_.store(count); }
    int GetChannelListCount() const { return channelListCount_.load(); }

    DeviceStr_& Slot(int index) { return slots_[index]; }
    const DeviceStr_& Slot(int index) const { return slots_[index]; }
    int32_t& RecordNumber(int index) { return recordNumbers_[index]; }

    // --- the polling loop's steps; public so tests can drive them in virtual time ---
    // One pass of the loop; `walkIndex` is the loop's local walk index (start with -1).
    void RunPass(int& walkIndex);
    int CurrentSlot() const { return currentSlot_; }
    uint64_t PassCount() const { return passCount_.load(std::memory_order_relaxed); }
    // Bytes thrown away as a flood: more than a few replies' worth within one wait.
    uint64_t FloodBytes() const { return floodBytes_.load(std::memory_order_relaxed); }
    // Replies that came after their request's time-out, seen on the line.
    uint64_t LateRepliesSeen() const { return lateRepliesSeen_.load(std::memory_order_relaxed); }
    bool SendRequest(int slot);
    bool SendRtuRequest(const DeviceStr_& request);
    bool SendAsciiRequest(const DeviceStr_& request);
    bool SendMbapRequest(const DeviceStr_& request);
    void HandleReply(int deviceIndex, int slot, double sampleTime, int count);

    uint8_t* ReceiveBuffer() { return receiveBuffer_.data(); }
    std::atomic<int32_t>& ErrorBalance() { return errorBalance_; }
    MessagePanel& Panel() { return *context_.messagePanel; }
    AcquisitionViews& Views() { return *context_.views; }
    Clock& GetClock() { return *context_.clock; }
    const LocaleFormat& Locale() const { return context_.locale; }
    // Sets the message panel's text and shows it.
    void ShowMessage(const std::string& text);
    // What this thread's log writers use: its clock, separators, the shared budget, and the
    // message panel for write failures.
    LogEnvironment DataLogEnvironment();

private:
    void Execute();
    bool makeLine();
    bool openLine();
    bool connectLine();
    void lineOpened(bool opened);
    void reconnectIfLost();
    void pause();
    void resume();
    // A sleep that a pause cuts short; false then.
    bool wait(uint32_t ms) { return context_.clock->waitMs(ms, wake_); }
    bool settleLine();
    bool lateReplyCanCome(bool sentOnLostLine) const;
    OpenRequest openRequest(const DeviceStr_& request, int slot, int64_t sentAt) const;
    bool sendRequestOf(const DeviceStr_& request);
    // Sends `request` on behalf of `slot` (its own, or a merged one stamped on the `members`
    // too) and waits for the answer: its byte count in the receive buffer, or -1 when the
    // visit ends without a reply check (a pause, a failed send).
    int exchange(DeviceStr_& request, int slot, std::span<const int> members);
    // The merged read of the current slot's group, with its fallback to single reads; false
    // when the slot has no group to read with.
    bool visitMerged(int count);
    // The mergeable reads due now on the lead's slave and function with its interval.
    void dueReads(const DeviceStr_& lead, int count, std::vector<MergeMember>& due);
    ExpectedReply expectedOf(const OpenRequest& request) const;
    void requestUnanswered(const OpenRequest& request, int64_t quietFloor);
    int watchLine(int64_t until);
    bool lateEvidence(int64_t arrivedAt, bool atLeast);
    void tellLate(const OpenRequest& request, int64_t lateMs, bool atLeast);
    int confirmAnswer(const OpenRequest& request, const OpenRequest& earlier, int& n);
    bool takeStrayException(const DeviceStr_& slot, int& have);
    void drainFound();
    int64_t floodBytes(int replyLength) const;
    static constexpr int64_t kFloodLookMs = 10;
    bool waitUntilDue(int count);
    int64_t dueCounter(const DeviceStr_& slot, int64_t now, int64_t freq) const;
    bool receiveReply(const DeviceStr_& slot, int64_t deadline, bool sentOnLostLine, int& have);
    bool takeReply(const DeviceStr_& slot, int& have);
    void rememberRequest(const uint8_t* frame, int size);

    AcquisitionContext context_;
    MessagePanel ownPanel_;
    NullViews nullViews_;

    std::atomic<int32_t> errorBalance_{0};
    std::atomic<int32_t> portOpen_{0};
    SerialSettings portSettings_;
    std::array<uint8_t, kReceiveBufferSize> receiveBuffer_{};
    std::array<uint8_t, 17> lastRequest_{};  // the frame last sent, to recognise its echo
    int lastRequestSize_ = 0;
    uint16_t transactionId_ = 0;  // of the last Modbus TCP request
    mutable std::mutex nameMutex_;
    std::string portName_ = "/dev/ttyS0";
    int currentSlot_ = -1;
    std::atomic<uint64_t> passCount_{0};
    std::atomic<int32_t> runningCount_{0};
    std::atomic<int32_t> deviceIndex_{0};
    std::atomic<int32_t> protocol_{kProtocolRtu};
    std::array<DeviceStr_, kSlotCount> slots_;
    std::array<int32_t, kSlotCount> recordNumbers_{};
    std::atomic<int32_t> transport_{kTransportSerial};
    std::atomic<int32_t> channelListCount_{0};
    std::atomic<bool> echoHeard_{false};
    std::atomic<int> mergeGap_{kMergeOff};
    MergeLimits mergeLimits_;  // polling thread only
    DeviceStr_ merged_;        // the request of the merged read under way
    std::vector<MergeMember> dueScratch_;

    bool timeCritical_ = false;
    bool retryOpen_ = false;
    // The panel has named the missing line; cleared once it opens.
    std::atomic<bool> absenceShown_{false};
    // Set by OpenPort for a node, cleared by the polling thread when its first connect ended.
    std::atomic<bool> connecting_{false};
    // Whether the line was lost when the polling thread last looked.
    std::atomic<bool> lineMissing_{false};
    // How long the reply being handled took from its request; -1: none came.
    int32_t replyTookMs_ = -1;
    bool hasSocket_ = false;
    std::string remoteAddress_;
    int remotePort_ = 0;
    std::unique_ptr<Transport> line_;
    bool lineInjected_ = false;

    // Reconnect backoff; used only on the polling thread.
    bool reconnectPending_ = false;
    int64_t nextReconnectCounter_ = 0;
    ReconnectBackoff backoff_;
    // After a request went unanswered, its late reply may still come: the next request waits
    // until this counter and discards what came meanwhile. 0: nothing to wait for.
    int64_t quietUntilCounter_ = 0;
    LateReplies late_;
    OpenRequest lastSent_;
    // When the line was last looked at and found to hold nothing unread.
    int64_t lineEmptyAt_ = 0;
    // Bytes read while no request waits, to tell a late reply from noise.
    std::array<uint8_t, 512> looseBytes_{};
    int looseCount_ = 0;
    // An exception frame from the asked slave with another function, kept from the wait in
    // case nothing else answers.
    std::array<uint8_t, 11> stray_{};
    int strayLength_ = 0;
    // The last reply the watch found to an open request.
    struct Match {
        int64_t sentAt = 0;  // of its request; 0: none
        bool inTime = false;
        std::vector<uint8_t> bytes;
    } lastMatch_;
    std::atomic<uint64_t> floodBytes_{0};
    std::atomic<uint64_t> lateRepliesSeen_{0};

    // The pass-boundary gate.
    std::thread thread_;
    std::mutex gateMutex_;
    std::condition_variable gateCv_;
    bool runRequested_ = false;
    bool paused_ = true;
    bool terminate_ = false;
    WakeSignal wake_;
};

}  // namespace tessarin
