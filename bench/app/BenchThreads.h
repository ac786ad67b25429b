#pragma once
// The bare side of a benchmark whose own side parses on several threads (base/ParallelEach.h):
// the same work on as many plain std::threads, each taking the next item from a shared counter,
// so the ratio compares like with like whatever the processor count.

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace benchthreads {

// Calls work(i) for every i in [0, count) on `threads` threads (the caller is one of them).
template <typename Work>
void bareParallel(int count, int threads, Work work)
{
    std::atomic<int> next{0};
    auto share = [&] {
        for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1))
            work(i);
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < std::max(1, threads); ++t)
        pool.emplace_back(share);
    share();
    for (std::thread &thread : pool)
        thread.join();
}

} // namespace benchthreads
