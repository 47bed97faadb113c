#pragma once
// The audit log (AuditLog.h) written on a thread of its own, so that whoever audits a change (the
// window's event thread) never waits for the disk: entries are stamped with the time they are
// handed over and appended and synced there in the order they came. The destructor writes every
// entry still waiting and joins the thread: none is lost at exit. A log that cannot be written
// is told once (TAuditLog's rule) through the failure handler, which runs on the writer's thread:
// the window passes it on to its event loop.

#include "records/AuditLog.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class TAuditWriter {
public:
    using TFailure = std::function<void(const QString& message)>;

    TAuditWriter(QString folder, TFailure failure);
    ~TAuditWriter();
    TAuditWriter(const TAuditWriter&) = delete;
    TAuditWriter& operator=(const TAuditWriter&) = delete;

    // An entry of now by the login name.
    void Append(const QString& what, const QString& oldValue, const QString& newValue,
                const QString& why = {});
    // An entry as given (an invalid `when` is now; an empty `who` the login name).
    void Append(TAuditEntry entry);
    // Entries worked out from the log as written so far (its entries, oldest first; none when it
    // cannot be read), on the writer's thread in their turn: what changed since the last run.
    using TFromLog = std::function<std::vector<TAuditEntry>(const std::vector<TAuditEntry>&)>;
    void AppendFromLog(TFromLog entries);
    // Waits until every entry handed over so far is written (a reader that must see them all).
    void Flush();

    QString Path() const { return log_.Path(); }

private:
    struct TJob {
        TAuditEntry entry; // with fromLog: only its time, for the entries without one
        TFromLog fromLog;  // set: entries from the log instead of `entry`
    };
    void Run();
    void Write(TAuditEntry entry);

    TAuditLog log_; // the writer thread's only
    const TFailure failure_;
    std::mutex mutex_;
    std::condition_variable wake_;    // an entry came, or the end
    std::condition_variable written_; // the queue ran empty
    std::deque<TJob> queue_;
    bool writing_ = false;
    bool stop_ = false;
    std::thread thread_; // last: started when everything above exists
};
