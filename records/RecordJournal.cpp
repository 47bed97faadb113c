#include "records/RecordJournal.h"

#include "records/ChainKey.h"

#include <QDateTime>
#include <QObject>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

QString JournalFailedMessage(const QString& reason) {
    return QStringLiteral("The recording journal cannot be written (%1). Recording goes on in "
                          "memory only; save the records before you end the program.")
        .arg(reason);
}

QString ChainFailedMessage(const QString& reason) {
    return QStringLiteral("The recording journal cannot be protected against alteration (%1). "
                          "It is written all the same, but cannot be verified.")
        .arg(reason);
}

// Ends lives on a thread of its own, one after the other: sync, name with the ending, sync the
// folder. Failures go back to the owner's thread through the event loop.
class TRecordJournal::TCloser {
public:
    explicit TCloser(std::function<void(const QString&)> failed)
        : failed_(std::move(failed)), thread_([this] { Run(); }) {}
    ~TCloser() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    void Close(std::unique_ptr<TJournalWriter> writer, TJournalEnd how) {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back({std::move(writer), how});
        }
        wake_.notify_all();
    }
    void Wait() {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return jobs_.empty() && !busy_; });
    }

private:
    struct TJob {
        std::unique_ptr<TJournalWriter> writer;
        TJournalEnd how;
    };
    void Run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
            if (jobs_.empty())
                return; // stopping, and everything handed over is done
            TJob job = std::move(jobs_.front());
            jobs_.pop_front();
            busy_ = true;
            lock.unlock();
            QString error;
            const QString path = job.writer->Path();
            const bool synced = job.writer->Close(error);
            if (synced) {
                QString ignored; // a journal not renamed is still found (as left behind)
                const QString ended = TJournalStore::MarkEnded(path, job.how, ignored);
                if (ended != path)
                    SyncParentFolder(ended, ignored);
            }
            QMetaObject::invokeMethod(
                &context_,
                [failed = failed_, synced, error] {
                    if (!synced)
                        failed(error);
                },
                Qt::QueuedConnection);
            lock.lock();
            busy_ = false;
            idle_.notify_all();
        }
    }

    std::function<void(const QString&)> failed_;
    QObject context_; // lives on the owner's thread: failures are told there
    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<TJob> jobs_;
    bool busy_ = false;
    bool stop_ = false;
    std::thread thread_;
};

TRecordJournal::TRecordJournal(TJournalStore store)
    : store_(std::move(store)), writer_(std::make_unique<TJournalWriter>()) {}

TRecordJournal::~TRecordJournal() {
    End(TJournalEnd::Exit);
    closer_.reset(); // waits until every life handed over has ended
}

void TRecordJournal::SyncInBackground(std::function<void(const QString&)> lateFailure) {
    lateFailure_ = std::move(lateFailure);
    closer_ = std::make_unique<TCloser>([this](const QString& error) {
        if (const std::optional<QString> message = Failed(error); message && lateFailure_)
            lateFailure_(*message);
    });
}

void TRecordJournal::WaitForClosing() {
    if (closer_)
        closer_->Wait();
}

void TRecordJournal::Begin(TJournalQuantity quantity) {
    End(TJournalEnd::New); // a life still open ends here; callers end it with its reason first
    quantity_ = quantity;
    lifeFailed_ = false;
    if (closer_ && !keyLoad_.valid())
        keyLoad_ = std::async(std::launch::async, LoadOrMakeChainKey, store_.Folder());
}

std::optional<QString> TRecordJournal::Failed(const QString& reason) {
    lifeFailed_ = true;
    if (failureSaid_)
        return std::nullopt;
    failureSaid_ = true;
    return JournalFailedMessage(reason);
}

void TRecordJournal::TakeKey() {
    const TChainKeyLoad key =
        keyLoad_.valid() ? keyLoad_.get() : LoadOrMakeChainKey(store_.Folder());
    if (key.madeNew && keyMade_)
        keyMade_(key.why);
    keyError_ = key.error;
    writer_->SetChainKey(key.key);
}

std::optional<QString> TRecordJournal::ChainNotice(const QString& problem) {
    if (problem.isEmpty() || chainProblemSaid_)
        return std::nullopt;
    chainProblemSaid_ = true;
    return ChainFailedMessage(problem);
}

std::optional<QString> TRecordJournal::Record(const TRecord& record) {
    if (lifeFailed_)
        return std::nullopt;
    QString error;
    bool created = false;
    if (!writer_->IsOpen()) {
        if (!store_.EnsureFolder(error))
            return Failed(error);
        TakeKey();
        if (!writer_->Create(store_.NewJournalPath(QDateTime::currentDateTime(), quantity_), error,
                             closer_ ? TJournalWriter::TSyncNow::OnSyncThread
                                     : TJournalWriter::TSyncNow::Here))
            return Failed(error);
        created = true;
    }
    if (!writer_->Append(record, error))
        return Failed(error);
    failureSaid_ = false;
    if (created)
        return ChainNotice(keyError_.isEmpty() ? writer_->ChainProblem() : keyError_);
    return std::nullopt;
}

std::optional<QString> TRecordJournal::End(TJournalEnd how) {
    if (!writer_->IsOpen())
        return std::nullopt;
    if (closer_) {
        closer_->Close(std::exchange(writer_, std::make_unique<TJournalWriter>()), how);
        return std::nullopt;
    }
    const QString path = writer_->Path();
    QString error;
    const bool synced = writer_->Close(error);
    if (synced) {
        const QString ended = TJournalStore::MarkEnded(path, how, error);
        if (ended != path)
            SyncParentFolder(ended, error);
    }
    if (!synced)
        return Failed(error);
    return std::nullopt;
}

std::optional<QString> TRecordJournal::Continue(const TJournalEntry& entry,
                                                const TJournalSummary& summary) {
    End(TJournalEnd::New);
    quantity_ = entry.quantity;
    lifeFailed_ = false;
    QString error;
    TakeKey();
    if (!writer_->Continue(entry.path, summary.completeBytes, error))
        return Failed(error);
    return ChainNotice(keyError_.isEmpty() ? writer_->ChainProblem() : keyError_);
}

float RecordChartValue(const TRecord& record, bool temperature, float previous) {
    const std::optional<QByteArray>& text =
        record.TextOf(temperature ? TField::Range : TField::Value);
    if (!text)
        return previous;
    // The decoder writes [sign] digits, the decimal separator, one digit, then "%RH" for
    // humidity: the value is the digits read as tenths.
    int value = 0;
    int digits = 0;
    bool negative = false;
    for (const char c : *text) {
        if (c >= '0' && c <= '9') {
            value = value * 10 + (c - '0');
            if (++digits > 6)
                return previous;
        } else if (c == '-') {
            if (digits > 0)
                return previous;
            negative = true;
        } else if (c == '%') {
            break;
        }
    }
    if (digits < 2)
        return previous;
    return float((negative ? -value : value) * 0.1);
}
