/*
 * Checks the queue that carries samples, channel values and messages from producing threads to a
 * consumer. The first two tests empty it, through drainTo into a recording view or through takeAll
 * as a list, and compare the order. The other two call waitForItems, whose result tells a notice
 * of items (true) from a stop or a passed deadline (false). Notice and drain are coupled: a notice
 * once taken is not given again until the queue has been drained and a new item added.
 */
#include "acquisition/delivery_queue.h"

#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "support/support.h"

namespace tessarin {
namespace {

TEST(DeliveryQueue, DrainsEveryKindInDeliveryOrder) {
    DeliveryQueue q;
    q.appendSample(1, 2, 45000.25, "1.5");
    q.setChannelValue("Temp", "1.5");
    q.setMessage("Temp : TIMEOUT ERROR");
    q.showSample(3, 4, 45000.5, "Flow", "2.25");  // a point and a cell, in that order
    q.setMessage("");
    test::RecordingViews target;
    // Five calls give six items, because showSample queues a sample and then a value.
    EXPECT_EQ(q.drainTo(target), 6u);
    auto items = target.items();
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items[0].kind, Delivery::kSample);
    EXPECT_EQ(items[0].deviceIndex, 1);
    EXPECT_EQ(items[0].slotIndex, 2);
    EXPECT_DOUBLE_EQ(items[0].sampleTime, 45000.25);
    EXPECT_EQ(items[1].name, "Temp");
    EXPECT_EQ(items[2].text, "Temp : TIMEOUT ERROR");
    EXPECT_EQ(items[3].kind, Delivery::kSample);
    EXPECT_EQ(items[3].deviceIndex, 3);
    EXPECT_EQ(items[3].slotIndex, 4);
    EXPECT_DOUBLE_EQ(items[3].sampleTime, 45000.5);
    EXPECT_EQ(items[3].text, "2.25");
    EXPECT_EQ(items[4].kind, Delivery::kValue);
    EXPECT_EQ(items[4].name, "Flow");
    EXPECT_EQ(items[4].text, "2.25");
    EXPECT_EQ(items[5].kind, Delivery::kMessage);
    EXPECT_EQ(q.drainTo(target), 0u);
}

TEST(DeliveryQueue, KeepsEachProducersOrderUnderConcurrentDrains) {
    DeliveryQueue q;
    constexpr int kPerThread = 20000;
    auto produce = [&](int device) {
        // The sample time carries the producer's running number, so the consumer can spot a lost,
        // repeated or swapped item.
        for (int i = 0; i < kPerThread; ++i) q.appendSample(device, 0, i, {});
    };
    std::thread a(produce, 0), b(produce, 1);
    std::vector<int> next(2, 0);
    size_t total = 0;
    // Runs only on the test's own thread, so next and total need no lock.
    auto check = [&] {
        for (auto& d : q.takeAll()) {
            EXPECT_EQ(int(d.sampleTime), next[d.deviceIndex]);
            next[d.deviceIndex]++;
            ++total;
        }
    };
    while (total < 2 * kPerThread - 100) check();
    // The loop above may stop up to 100 items short, at 39,900 of 40,000. Joining first means the
    // last check sees whatever the producers still added.
    a.join();
    b.join();
    check();
    EXPECT_EQ(total, size_t(2 * kPerThread));
}


using Steady = std::chrono::steady_clock;

// A consumer asleep without a deadline wakes for what matters: an item from a polling thread,
// or a stop. The waits are bounded, so a consumer that never wakes fails instead of hanging.
TEST(DeliveryQueue, ASleepingConsumerWakesForAnItemOrAStop) {
    struct Case {
        const char* what;
        std::function<void(DeliveryQueue&, int stopFd)> act;
        // The expected result of waitForItems: a stop ends the sleep too, but returns false.
        bool notice;
    };
    const uint64_t one = 1;
    const Case cases[] = {
        {"a sample", [](DeliveryQueue& q, int) { q.appendSample(0, 0, 1, "1"); }, true},
        {"a value", [](DeliveryQueue& q, int) { q.setChannelValue("T", "1"); }, true},
        {"a message", [](DeliveryQueue& q, int) { q.setMessage("T : TIMEOUT ERROR"); }, true},
        {"a stop", [&](DeliveryQueue&, int fd) { (void)!::write(fd, &one, sizeof one); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An item or stop given before the wait begins must end it just as one given during it.
        for (const bool beforeTheSleep : {false, true}) {
            DeliveryQueue q;
            const int stopFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
            ASSERT_GE(stopFd, 0);
            if (beforeTheSleep) c.act(q, stopFd);
            auto woke = std::async(std::launch::async, [&] {
                return q.waitForItems(Steady::now() + std::chrono::hours(1), stopFd);
            });
            if (!beforeTheSleep) {
                // Gives the consumer time to fall asleep. If it is slower than 20 ms, the run
                // merely repeats the other order, with the same result expected.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                std::thread([&] { c.act(q, stopFd); }).join();
            }
            const bool ended = woke.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
            // Without this, woke.get() would block until the one-hour deadline.
            if (!ended) (void)!::write(stopFd, &one, sizeof one);  // frees the sleeper
            EXPECT_TRUE(ended) << (beforeTheSleep ? "given before the sleep" : "during it");
            EXPECT_EQ(woke.get(), c.notice);
            ::close(stopFd);
        }
    }
}

// Nothing but work ends the sleep: a consumer that took the notice and drained sleeps to its
// deadline, and items added before its drain give no second notice.
TEST(DeliveryQueue, TheNoticeComesOncePerDrain) {
    DeliveryQueue q;
    test::RecordingViews target;
    const auto sleepsToDeadline = [&] {
        const auto start = Steady::now();
        const bool notice = q.waitForItems(start + std::chrono::milliseconds(300));
        // Both halves matter: no notice, and no early return either.
        return !notice && Steady::now() - start >= std::chrono::milliseconds(300);
    };
    EXPECT_TRUE(sleepsToDeadline()) << "an empty queue";
    q.appendSample(0, 0, 1, "1");
    q.setChannelValue("T", "1");
    EXPECT_TRUE(q.waitForItems({}));
    q.setMessage("more before the drain");
    EXPECT_TRUE(sleepsToDeadline()) << "items past the first gave a notice";
    // The drain also takes the message added after the notice, so an item without a notice of its
    // own is not lost.
    EXPECT_EQ(q.drainTo(target), 3u);
    EXPECT_TRUE(sleepsToDeadline()) << "after the drain";
    q.setMessage("after the drain");
    EXPECT_TRUE(q.waitForItems({}));
}

}  // namespace
}  // namespace tessarin
