#pragma once
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace tessarin {

// The processors this thread may run on (a CPU set or a container's limit gives fewer than
// the machine has); the machine's count when the system cannot tell.
inline unsigned usableProcessors() {
    cpu_set_t allowed;
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
        return unsigned(CPU_COUNT(&allowed));
    return std::max(1u, std::thread::hardware_concurrency());
}

// Threads parallelFor uses for count items: at most maxThreads (0: one per usable
// processor), never more than the items.
inline size_t parallelWorkers(size_t count, unsigned maxThreads) {
    return std::max<size_t>(1,
                            std::min<size_t>(count, maxThreads ? maxThreads : usableProcessors()));
}

// Runs fn(i, worker) for i = 0 ... count - 1 on parallelWorkers(count, maxThreads) threads,
// the calling thread included (worker 0); worker < parallelWorkers() tells each thread's
// own state apart. Returns when all are done; the first exception of fn is rethrown here.
template <typename Fn>
void parallelFor(size_t count, unsigned maxThreads, Fn&& fn) {
    const size_t threads = parallelWorkers(count, maxThreads);
    if (threads <= 1) {
        for (size_t i = 0; i < count; ++i) fn(i, size_t(0));
        return;
    }
    std::atomic<size_t> next{0};
    std::exception_ptr failure;
    std::mutex failureMutex;
    auto work = [&](size_t worker) {
        for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;) {
            try {
                fn(i, worker);
            } catch (...) {
                std::lock_guard lock(failureMutex);
                if (!failure) failure = std::current_exception();
            }
        }
    };
    std::vector<std::thread> pool;
    pool.reserve(threads - 1);
    for (size_t t = 1; t < threads; ++t) {
        try {
            pool.emplace_back(work, t);
        } catch (const std::system_error&) {
            break;  // fewer threads then; the calling thread still does the rest
        }
    }
    work(0);
    for (auto& t : pool) t.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace tessarin
