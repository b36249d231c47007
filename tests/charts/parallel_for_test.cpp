#include "charts/parallel_for.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <thread>
#include <vector>

namespace tessarin {
namespace {

// A reload started under a CPU set (taskset, a container's limit) uses the processors it
// may run on, not every one the machine has; an explicit limit and the item count still cap.
TEST(ParallelFor, WorkersFollowTheProcessorsThisThreadMayUse) {
    cpu_set_t allowed;
    ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
    std::vector<int> cpus;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &allowed)) cpus.push_back(c);
    struct Case {
        size_t processors;  // the first this many of the allowed ones
        size_t items;
        unsigned maxThreads;
        size_t workers;
    } cases[] = {
        {1, 100, 0, 1}, {2, 100, 0, 2}, {2, 1, 0, 1}, {1, 100, 3, 3}, {2, 0, 0, 1},
    };
    for (const Case& c : cases) {
        if (c.processors > cpus.size()) continue;  // a machine too small for the case
        size_t workers = 0;
        std::thread([&] {
            cpu_set_t set;
            CPU_ZERO(&set);
            for (size_t k = 0; k < c.processors; ++k) CPU_SET(cpus[k], &set);
            if (::sched_setaffinity(0, sizeof set, &set) == 0)
                workers = parallelWorkers(c.items, c.maxThreads);
        }).join();
        EXPECT_EQ(workers, c.workers) << c.processors << " processors, " << c.items << " items";
    }
}

}  // namespace
}  // namespace tessarin
