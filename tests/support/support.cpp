/*
 * Provides the files, the scripted line and the recorder that tests build on. FakeLine keeps
 * future bytes in a time-ordered queue and moves them to the waiting buffer when the clock has
 * reached them; the methods that look at input settle this first. Nothing arrives by itself: a
 * test or its onWrite handler must schedule it.
 */
#include "support/support.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tessarin::test {

TempDir::TempDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "tessarin-test-XXXXXX").string();
    // mkdtemp overwrites the X characters in place, so it needs the string's own writable buffer.
    if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    path_ = templ;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error code form does not throw on a failed removal, which matters in a destructor.
    std::filesystem::remove_all(path_, ec);
}

// A file that cannot be opened reads as an empty string.
std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeFile(const std::filesystem::path& file, const std::string& content) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << content;
}

void FakeLine::settle() {
    const int64_t now = clock_.counter();
    // Stopping at the first chunk not yet due is enough because arrive() keeps the queue sorted.
    while (!scheduled_.empty() && scheduled_.front().at <= now) {
        auto& b = scheduled_.front().bytes;
        waiting_.insert(waiting_.end(), b.begin(), b.end());
        scheduled_.pop_front();
    }
}

int FakeLine::bytesWaiting() {
    settle();
    return int(waiting_.size());
}

int FakeLine::read(uint8_t* buffer, int max) {
    settle();
    if (failRead) return waiting_.empty() ? 0 : -1;
    int n = std::min<int>(max, int(waiting_.size()));
    if (n > 0)
        readTimesMs.push_back(double(clock_.counter()) * 1000.0 / double(clock_.frequency()));
    std::copy(waiting_.begin(), waiting_.begin() + n, buffer);
    waiting_.erase(waiting_.begin(), waiting_.begin() + n);
    return n;
}

bool FakeLine::write(const uint8_t* data, int size) {
    // Recorded before the failure test, so failed writes are listed too. onWrite gets a reference
    // into this list and must not write to the line while still using it.
    writes.emplace_back(data, data + size);
    writeTimesMs.push_back(double(clock_.counter()) * 1000.0 / double(clock_.frequency()));
    if (failWrite) return false;
    if (onWrite) onWrite(writes.back(), *this);
    return true;
}

// Drops only what has arrived by now; chunks scheduled for later still come.
int FakeLine::discardInput() {
    settle();
    const int n = int(waiting_.size());
    waiting_.clear();
    discarded += n;
    return n;
}

bool FakeLine::waitForInput(Clock& clock, int64_t deadline, WakeSignal& wake) {
    if (bytesWaiting() > 0) return !wake.raised();
    const int64_t now = clock.counter();
    int64_t until = deadline;
    if (!scheduled_.empty()) until = std::min(until, scheduled_.front().at);
    const int64_t freq = clock.frequency();
    // Rounds up, so that the wait does not end just before the bytes are due: at 1,000,000 counts
    // per second, 5200 counts become 6 ms. A deadline already passed still gives 1 ms.
    const int64_t ms = std::max<int64_t>(1, ((until - now) * 1000 + freq - 1) / freq);
    return clock.waitMs(uint32_t(std::min<int64_t>(ms, UINT32_MAX)), wake);
}

ReconnectOutcome FakeLine::reconnect(const StopRequested& stop) {
    ++reconnectAttempts;
    reconnectTimesMs.push_back(double(clock_.counter()) * 1000.0 / double(clock_.frequency()));
    if (duringReconnect) duringReconnect(stop);
    // Read after duringReconnect, so that callback can still decide the outcome. A failure leaves
    // isLost and opened unchanged.
    if (reconnectResult) {
        isLost = false;
        opened = true;
    }
    return reconnectResult ? ReconnectOutcome::kConnected : failedReconnect;
}

void FakeLine::arrive(double delayMs, const std::vector<uint8_t>& data) {
    const int64_t at = clock_.counter() + int64_t(delayMs * double(clock_.frequency()) / 1000.0);
    // Keep arrival order by time.
    auto it = scheduled_.begin();
    while (it != scheduled_.end() && it->at <= at) ++it;
    // Chunks due at the same time keep the order of their calls, since the search passes over
    // equal times.
    scheduled_.insert(it, Chunk{at, data});
}

void FakeLine::arrive(double delayMs, const std::string& text) {
    arrive(delayMs, std::vector<uint8_t>(text.begin(), text.end()));
}

void RecordingViews::appendSample(int d, int s, double t, const std::string& v) {
    std::lock_guard lock(mutex_);
    items_.push_back(Delivery{Delivery::kSample, d, s, t, {}, v});
}

void RecordingViews::setChannelValue(const std::string& name, const std::string& v) {
    std::lock_guard lock(mutex_);
    items_.push_back(Delivery{Delivery::kValue, 0, 0, 0, name, v});
}

void RecordingViews::setMessage(const std::string& text) {
    std::lock_guard lock(mutex_);
    items_.push_back(Delivery{Delivery::kMessage, 0, 0, 0, {}, text});
}

// Returns a copy, so the caller can go through it while other threads keep recording.
std::vector<Delivery> RecordingViews::items() const {
    std::lock_guard lock(mutex_);
    return items_;
}

std::vector<Delivery> RecordingViews::samples() const {
    std::lock_guard lock(mutex_);
    std::vector<Delivery> out;
    for (auto& i : items_)
        if (i.kind == Delivery::kSample) out.push_back(i);
    return out;
}

std::vector<std::string> RecordingViews::messages() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (auto& i : items_)
        if (i.kind == Delivery::kMessage) out.push_back(i.text);
    return out;
}

void RecordingViews::clear() {
    std::lock_guard lock(mutex_);
    items_.clear();
}

std::vector<uint8_t> bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    for (int v : values) out.push_back(uint8_t(v));
    return out;
}

// Bytes must be separated by spaces: "01 03" gives two bytes, but "0103" is one number cut to
// 0x03. A token that does not start as a hex number throws.
std::vector<uint8_t> hexBytes(const std::string& hex) {
    std::vector<uint8_t> out;
    std::istringstream in(hex);
    std::string tok;
    while (in >> tok) out.push_back(uint8_t(std::stoul(tok, nullptr, 16)));
    return out;
}

}  // namespace tessarin::test
