// Pausing a device (stop, removal, a settings change, exit) must not wait for the wait the
// polling thread is in, however long the channel's settings make it. Real thread, real clock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

#include "acquisition/modbus_rtu.h"
#include "acquisition/seri_thread.h"
#include "polling_fixture.h"
#include "support/support.h"

namespace tessarin {
namespace {

using Ms = std::chrono::milliseconds;
using test::FakeLine;

// Polls `done` every millisecond for at most `bound`.
bool waitUntil(const std::function<bool()>& done, Ms bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(Ms(1));
    }
    return true;
}

struct Case {
    const char* what;
    uint32_t responseTime;
    uint32_t timeOut;
    bool idle = false;      // no running channel: the 500 ms sleep of every pass
    bool echo = false;      // a half-duplex adapter hears the request; the slave is silent
    bool lostNode = false;  // the line is gone and an attempt to reach it is under way
};

TEST(PauseDuringAPass, ReturnsAtOnceWhateverTheWaitAndEndsTheVisitSilently) {
    const Case cases[] = {
        {"time-out wait", 1, 9'999},
        {"a response time of 49 days", 4'000'000'000u, 9'999},
        {"a time-out of 49 days", 1, 4'000'000'000u},
        {"the wait after an echo", 1, 9'999, false, true},
        {"an idle device", 1, 9'999, true},
        {"a reconnect under way", 1, 9'999, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::RecordingViews views;
        test::TempDir logs;
        AcquisitionContext ctx;
        ctx.views = &views;
        auto thread = std::make_unique<TSeriThread>(ctx);
        auto fake = std::make_unique<FakeLine>(systemClock(), c.lostNode);
        std::atomic<bool> inside{false};  // the thread has reached the wait under test
        fake->onWrite = [&](const std::vector<uint8_t>& request, FakeLine& line) {
            if (c.echo) line.arrive(0, request);
            if (!c.lostNode) inside = true;
        };
        if (c.lostNode) {
            fake->isLost = true;
            fake->duringReconnect = [&](const StopRequested& stop) {
                inside = true;
                for (int k = 0; k < 5'000 && !stop(); ++k) std::this_thread::sleep_for(Ms(1));
            };
            thread->SetTransport(kTransportNode);
        }
        thread->SetLine(std::move(fake));

        DeviceStr_& s = thread->Slot(0);
        test::fillHoldingChannel(s, "Slow", 0, {10, c.responseTime, c.timeOut}, logs.str(),
                                 systemClock());
        // Idle or lost: no request, so the passes reach the sleep or the attempt under test.
        s.active.store(!c.idle && !c.lostNode, std::memory_order_release);
        thread->SetChannelListCount(1);
        thread->SetRunningCount(c.idle ? 0 : 1);
        ASSERT_TRUE(thread->OpenPort());
        if (c.idle)
            ASSERT_TRUE(waitUntil([&] { return thread->PassCount() >= 2; }, Ms(3'000)));
        else
            ASSERT_TRUE(waitUntil([&] { return inside.load(); }, Ms(3'000)));
        std::this_thread::sleep_for(Ms(20));  // well inside the wait now

        const auto begin = std::chrono::steady_clock::now();
        ASSERT_TRUE(thread->ClosePort());
        const auto took = std::chrono::steady_clock::now() - begin;
        EXPECT_LT(took, Ms(100)) << std::chrono::duration_cast<Ms>(took).count() << " ms";
        EXPECT_FALSE(thread->IsPortOpen());

        // The visit that was cut short shows nothing and logs nothing.
        EXPECT_TRUE(views.items().empty());
        EXPECT_FALSE(std::filesystem::exists(logs.path() / "Slow_error.txt"));

        // And the destructor, with the thread running again, does not wait either.
        ASSERT_TRUE(thread->OpenPort());
        std::this_thread::sleep_for(Ms(20));
        const auto destroyed = std::chrono::steady_clock::now();
        thread.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - destroyed, Ms(100));
    }
}

// The serial dialog asks a running device's line which speeds it takes: between two passes,
// and the device polls on afterwards.
TEST(PauseDuringAPass, BaudRatesAreTriedOnARunningLineAndPollingGoesOn) {
    test::TempDir logs;
    auto thread = std::make_unique<TSeriThread>(AcquisitionContext{});
    auto fake = std::make_unique<FakeLine>(systemClock());
    std::atomic<int> requests{0};
    fake->onWrite = [&](const std::vector<uint8_t>&, FakeLine&) { ++requests; };
    fake->refusedBaudRates = {110, 115200};
    thread->SetLine(std::move(fake));
    DeviceStr_& s = thread->Slot(0);
    test::fillHoldingChannel(s, "Fast", 0, {10, 1, 20}, logs.str(), systemClock());
    s.active.store(true, std::memory_order_release);
    thread->SetChannelListCount(1);
    thread->SetRunningCount(1);
    ASSERT_TRUE(thread->OpenPort());
    ASSERT_TRUE(waitUntil([&] { return requests.load() >= 2; }, Ms(3'000)));

    EXPECT_EQ(thread->BaudRatesTaken({110, 9600, 19200, 115200}),
              (std::vector<uint32_t>{9600, 19200}));
    EXPECT_TRUE(thread->IsPortOpen());
    const int before = requests.load();
    EXPECT_TRUE(waitUntil([&] { return requests.load() >= before + 2; }, Ms(3'000)));
}

// A pause while a reply is on its way (a channel started or stopped beside it) ends the wait,
// but not the reply: it still arrives, and until the request's time-out it must not be taken
// for the answer of the next request of the same shape. A channel start closes the serial
// port and opens it again, which the device does not notice: it answers all the same.
TEST(PauseDuringAPass, AReplyStillOnItsWayIsNotTakenForTheNextRequests) {
    const struct {
        const char* what;
        bool reopen;
    } cases[] = {{"passes held", false}, {"port closed and opened again", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir logs;
        test::RecordingViews views;
        AcquisitionContext ctx;
        ctx.views = &views;
        auto thread = std::make_unique<TSeriThread>(ctx);
        auto fake = std::make_unique<FakeLine>(systemClock());
        std::atomic<int> requests{0};
        // The slave answers register r with 100 + r, 150 ms after the request.
        fake->onWrite = [&](const std::vector<uint8_t>& req, FakeLine& line) {
            ++requests;
            line.arrive(150, test::rtuReply({req[0], req[1], 2, 0, uint8_t(100 + req[3])}));
        };
        thread->SetLine(std::move(fake));
        DeviceStr_& first = thread->Slot(0);
        DeviceStr_& second = thread->Slot(1);
        test::fillHoldingChannel(first, "First", 0, {10, 1, 400}, logs.str(), systemClock());
        test::fillHoldingChannel(second, "Second", 1, {10, 1, 400}, logs.str(), systemClock());
        first.active.store(true, std::memory_order_release);
        thread->SetChannelListCount(2);
        thread->SetRunningCount(1);
        ASSERT_TRUE(thread->OpenPort());
        ASSERT_TRUE(waitUntil([&] { return requests.load() >= 1; }, Ms(3'000)));
        std::this_thread::sleep_for(Ms(20));  // the first reply is still on its way

        if (c.reopen)
            ASSERT_TRUE(thread->ClosePort());
        else
            thread->HoldPasses();
        first.active.store(false, std::memory_order_release);
        second.active.store(true, std::memory_order_release);
        if (c.reopen)
            ASSERT_TRUE(thread->OpenPort());
        else
            thread->ResumePasses();

        ASSERT_TRUE(waitUntil([&] { return !views.samples().empty(); }, Ms(3'000)));
        const auto samples = views.samples();
        EXPECT_EQ(samples.front().slotIndex, 1);
        EXPECT_EQ(samples.front().text, "101");
        thread.reset();
    }
}

// An exception inside a pass must not end the program with every pending record lost: it
// is shown and polling goes on.
TEST(PollingThread, AnExceptionInAPassIsShownAndPollingGoesOn) {
    test::RecordingViews views;
    test::TempDir logs;
    AcquisitionContext ctx;
    ctx.views = &views;
    auto thread = std::make_unique<TSeriThread>(ctx);
    auto fake = std::make_unique<FakeLine>(systemClock());
    std::atomic<int> requests{0};
    fake->onWrite = [&](const std::vector<uint8_t>& request, FakeLine& line) {
        if (++requests == 1) throw std::runtime_error("out of something");
        line.arrive(1, test::rtuReply({request[0], request[1], 2, 0, 42}));
    };
    thread->SetLine(std::move(fake));
    test::fillHoldingChannel(thread->Slot(0), "Ch0", 0, {10, 1, 200}, logs.str(), systemClock());
    thread->SetChannelListCount(1);
    thread->SetRunningCount(1);
    ASSERT_TRUE(thread->OpenPort());
    EXPECT_TRUE(waitUntil([&] { return !views.samples().empty(); }, Ms(10'000)));
    thread->ClosePort();
    const auto messages = views.messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.front(), "/dev/ttyS0 : POLLING ERROR: out of something");
}

}  // namespace
}  // namespace tessarin
