#include "acquisition/delivery_queue.h"

#include <gtest/gtest.h>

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
        for (int i = 0; i < kPerThread; ++i) q.appendSample(device, 0, i, {});
    };
    std::thread a(produce, 0), b(produce, 1);
    std::vector<int> next(2, 0);
    size_t total = 0;
    auto check = [&] {
        for (auto& d : q.takeAll()) {
            EXPECT_EQ(int(d.sampleTime), next[d.deviceIndex]);
            next[d.deviceIndex]++;
            ++total;
        }
    };
    while (total < 2 * kPerThread - 100) check();
    a.join();
    b.join();
    check();
    EXPECT_EQ(total, size_t(2 * kPerThread));
}

}  // namespace
}  // namespace tessarin
