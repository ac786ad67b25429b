#pragma once
// An open (or any call that returns a result and an error) in a thread of its own, so that the
// test's thread can close meanwhile and then wait, bounded, for the open to return.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace zdtest {

// Declare it after the handle: it waits for the open's end when it goes.
class OpenInThread
{
public:
    // `open` returns the export's result and writes its error.
    explicit OpenInThread(std::function<int(int *err)> open)
        : m_thread([this, open] {
              int err = -1;
              const int result = open(&err);
              std::lock_guard<std::mutex> guard(m_lock);
              m_result = result;
              m_err = err;
              m_done = true;
              m_returned.notify_all();
          })
    {
    }
    ~OpenInThread() { m_thread.join(); }
    OpenInThread(const OpenInThread &) = delete;
    OpenInThread &operator=(const OpenInThread &) = delete;

    // Waits up to ms for the open to return; true when it did.
    bool waitReturned(int ms)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_returned.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_done; });
    }
    int result()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_result;
    }
    int err()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_err;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_returned;
    bool m_done = false;
    int m_result = -1;
    int m_err = -1;
    std::thread m_thread;   // last: it starts once the members it writes exist
};

} // namespace zdtest
