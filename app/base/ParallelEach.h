#pragma once
// Runs a function on every item of a vector, spread over a few threads of its own, and parses
// many files that way.
//
// For many independent pieces of file work (a project's per-image files). Plain std::threads
// joined at the end, not the Qt thread pool: the join orders every item's writes before the
// caller's reads in a way the thread sanitizer sees, which Qt 5's futex-based waits are not.

#include "base/UsableCores.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <utility>
#include <vector>

// The threads parallelEach runs `items` items on: one per `minItemsPerThread` items, no more than
// the processors this process may use (its affinity mask) nor `maxThreads`; at least 1.
inline std::size_t parallelThreadCount(std::size_t items, std::size_t minItemsPerThread = 32, int maxThreads = 8)
{
    const std::size_t byCount = minItemsPerThread ? items / minItemsPerThread : items;
    return std::max<std::size_t>(
        1, std::min<std::size_t>({byCount, std::size_t(usableCoreCount()), std::size_t(std::max(1, maxThreads))}));
}

template <typename T, typename Function>
void parallelEach(std::vector<T> &items, Function function, std::size_t minItemsPerThread = 32,
                  int maxThreads = 8)
{
    const std::size_t threads = parallelThreadCount(items.size(), minItemsPerThread, maxThreads);
    if (threads <= 1) {
        std::for_each(items.begin(), items.end(), function);
        return;
    }
    // Items are handed out one at a time, so a slow file does not hold up a whole share.
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i = next.fetch_add(1, std::memory_order_relaxed); i < items.size();
             i = next.fetch_add(1, std::memory_order_relaxed))
            function(items[i]);
    };
    std::vector<std::thread> pool;
    pool.reserve(threads - 1);
    for (std::size_t t = 1; t < threads; ++t)
        pool.emplace_back(work);
    work();
    for (std::thread &thread : pool)
        thread.join();
}

// Parses every file of paths side by side with parse(path, &key, &result), which returns whether
// the file was usable, then hands each usable result to take(key, result) on the calling thread,
// in the order of paths: a later file still overrides an earlier one of the same key.
template <typename Result, typename Parse, typename Take>
void parseFilesInOrder(const QStringList &paths, Parse parse, Take take, std::size_t minFilesPerThread = 32)
{
    struct Parsed
    {
        QString path;
        QString key;
        Result result{};
        bool ok = false;
    };
    std::vector<Parsed> parsed(std::size_t(paths.size()));
    for (int i = 0; i < paths.size(); ++i)
        parsed[std::size_t(i)].path = paths.at(i);
    parallelEach(parsed, [&parse](Parsed &file) { file.ok = parse(file.path, &file.key, &file.result); },
                 minFilesPerThread);
    for (Parsed &file : parsed) {
        if (file.ok)
            take(file.key, std::move(file.result));
    }
}
