#include "cli/WebWorker.h"

TWebWorker::TWebWorker() : thread_([this] { Run(); }) {}

TWebWorker::~TWebWorker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        todo_.clear();
    }
    wake_.notify_one();
    thread_.join();
}

void TWebWorker::Post(uint64_t job, std::function<QByteArray()> work) {
    {
        std::lock_guard lock(mutex_);
        todo_.emplace_back(job, std::move(work));
    }
    wake_.notify_one();
}

std::vector<std::pair<uint64_t, QByteArray>> TWebWorker::TakeDone() {
    std::lock_guard lock(mutex_);
    return std::exchange(done_, {});
}

void TWebWorker::Run() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stopping_ || !todo_.empty(); });
        if (stopping_)
            return;
        auto [job, work] = std::move(todo_.front());
        todo_.pop_front();
        lock.unlock();
        QByteArray answer = work();
        work = nullptr; // what it holds goes here, on this thread
        lock.lock();
        done_.emplace_back(job, std::move(answer));
    }
}
