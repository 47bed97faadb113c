#include "records/AuditWriter.h"

namespace {

// The time an entry is handed over, as a fixed offset from UTC: the local time zone is looked up
// here, on the caller's thread, and never on the writer's (the C library's time zone state is
// shared by all threads).
QDateTime Stamp(const QDateTime& when) {
    const QDateTime local = when.isValid() ? when : QDateTime::currentDateTime();
    return local.toOffsetFromUtc(local.offsetFromUtc());
}

} // namespace

TAuditWriter::TAuditWriter(QString folder, TFailure failure)
    : log_(std::move(folder)), failure_(std::move(failure)), thread_([this] { Run(); }) {}

TAuditWriter::~TAuditWriter() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void TAuditWriter::Append(const QString& what, const QString& oldValue, const QString& newValue,
                          const QString& why) {
    Append({{}, {}, what, oldValue, newValue, why});
}

void TAuditWriter::Append(TAuditEntry entry) {
    entry.when = Stamp(entry.when);
    {
        const std::lock_guard lock(mutex_);
        queue_.push_back({std::move(entry), {}});
    }
    wake_.notify_one();
}

void TAuditWriter::AppendFromLog(TFromLog entries) {
    {
        const std::lock_guard lock(mutex_);
        queue_.push_back({{Stamp({}), {}, {}, {}, {}, {}}, std::move(entries)});
    }
    wake_.notify_one();
}

void TAuditWriter::Write(TAuditEntry entry) {
    const std::optional<QString> message = log_.Append(std::move(entry));
    if (message && failure_)
        failure_(*message);
}

void TAuditWriter::Flush() {
    std::unique_lock lock(mutex_);
    written_.wait(lock, [this] { return queue_.empty() && !writing_; });
}

void TAuditWriter::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        if (queue_.empty())
            return; // stopped, and everything is written
        TJob job = std::move(queue_.front());
        queue_.pop_front();
        writing_ = true;
        lock.unlock();
        if (job.fromLog) {
            QString unread; // a log not there yet, or unreadable: nothing logged before
            for (TAuditEntry& entry : job.fromLog(ReadAuditLog(log_.Path(), unread))) {
                if (!entry.when.isValid())
                    entry.when = job.entry.when; // when it was handed over
                Write(std::move(entry));
            }
        } else {
            Write(std::move(job.entry));
        }
        lock.lock();
        writing_ = false;
        if (queue_.empty())
            written_.notify_all();
    }
}
