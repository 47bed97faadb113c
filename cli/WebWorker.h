#pragma once
// The web page's one worker thread: history queries and downloads read journals here, never on
// the event thread. Jobs go in with a number; the event thread takes the finished answers when it
// looks (TWebServer looks every few milliseconds while jobs are out). Plain std::thread, mutex
// and condition variable, so the hand-over is visible to ThreadSanitizer.

#include <QByteArray>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

class TWebWorker {
public:
    TWebWorker();
    // Jobs not begun are dropped; the one under way is finished first.
    ~TWebWorker();
    TWebWorker(const TWebWorker&) = delete;
    TWebWorker& operator=(const TWebWorker&) = delete;

    void Post(uint64_t job, std::function<QByteArray()> work);
    // The answers finished since the last call, by job number.
    std::vector<std::pair<uint64_t, QByteArray>> TakeDone();

private:
    void Run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::pair<uint64_t, std::function<QByteArray()>>> todo_;
    std::vector<std::pair<uint64_t, QByteArray>> done_;
    bool stopping_ = false;
    std::thread thread_; // last: starts once the rest is there
};
