#include "records/TableLoad.h"

#include "records/DataPacketFormat.h"
#include "records/RecordTable.h"
#include "records/WorkerDone.h"

#include <QObject>
#include <QTimer>
#include <algorithm>
#include <utility>

namespace {

constexpr int64_t kMaxTargetRecords = TDataPacketReader::kMaxRows;

TRecordView ViewOf(const TRecordTable& table, int64_t row) {
    TRecordView view;
    view.No = table.NoAt(row);
    view.Received = table.ReceivedAt(row);
    for (int f = 1; f < kFieldCount; ++f)
        view.Text[size_t(f - 1)] = table.TextAt(row, TField(f));
    return view;
}

} // namespace

TTableLoad::TTableLoad(TRecordTable& target)
    : target_(target), context_(new QObject),
      workerDone_(std::make_unique<TWorkerDone>([this] { WorkerFinished(); })) {}

TTableLoad::~TTableLoad() {
    if (worker_.joinable())
        worker_.join();
    if (suspended_)
        target_.ResumeUpdates();
}

bool TTableLoad::Start(const QString& fileName, TDone done) {
    if (running_)
        return false;
    running_ = true;
    done_ = std::move(done);
    format_ = FormatForFileName(fileName);
    read_ = std::make_unique<TRecordTable>();
    outcome_ = {};
    nextRow_ = 0;
    openedTrack_.Clear();
    openedRows_ = 0;
    openedReplaced_ = false;
    jobRunning_ = false;
    TWorkerDone* finished = workerDone_.get();
    worker_ = std::thread([this, fileName, finished] {
        // Only the worker touches read_ and outcome_ until the event thread joins it.
        outcome_ = LoadTableFromFile(fileName, *read_);
        openedTrack_.AddRows(*read_, 0, read_->Count());
        emit finished->finished();
    });
    return true;
}

bool TTableLoad::StartReading(std::function<void()> job, std::function<void()> done) {
    if (running_)
        return false;
    running_ = true;
    jobDone_ = std::move(done);
    jobRunning_ = true;
    TWorkerDone* finished = workerDone_.get();
    worker_ = std::thread([job = std::move(job), finished] {
        job();
        emit finished->finished();
    });
    return true;
}

void TTableLoad::WorkerFinished() {
    if (jobRunning_)
        JobFinished();
    else
        ReadFinished();
}

void TTableLoad::JobFinished() {
    worker_.join();
    running_ = false;
    std::function<void()> done = std::exchange(jobDone_, {});
    if (done)
        done();
    RunWaiting();
}

void TTableLoad::ReadFinished() {
    worker_.join();
    target_.SuspendUpdates(); // resumed by Finish: the listeners hear one reset
    suspended_ = true;
    if (format_ == TDataFileFormat::DataPacket) {
        firstOpened_ = 0;
        if (outcome_.ok) {
            openedRows_ = read_->Count();
            openedReplaced_ = true;
            target_.TakeFrom(*read_);
        }
        Finish();
        return;
    }
    firstOpened_ = target_.Count();
    if (target_.IsEmpty()) {
        // Nothing to append after: the rows, their flags and their change log are the read ones.
        openedRows_ = read_->Count();
        openedReplaced_ = true;
        target_.TakeFrom(*read_);
        Finish();
        return;
    }
    MoveSlice();
}

void TTableLoad::MoveSlice() {
    const int64_t end = std::min(read_->Count(), nextRow_ + kSliceRows);
    for (; nextRow_ < end; ++nextRow_) {
        if (target_.Count() >= kMaxTargetRecords) {
            outcome_.ok = false;
            outcome_.reason = QStringLiteral("table full");
            Finish();
            return;
        }
        target_.Append(ViewOf(*read_, nextRow_), read_->IsLoggedAppend(nextRow_));
        openedRows_ = nextRow_ + 1;
    }
    if (nextRow_ < read_->Count()) {
        QTimer::singleShot(0, context_.get(), [this] { MoveSlice(); });
        return;
    }
    Finish();
}

void TTableLoad::Finish() {
    read_.reset();
    if (std::exchange(suspended_, false))
        target_.ResumeUpdates();
    running_ = false;
    TDone done = std::move(done_);
    done_ = {};
    if (done)
        done(outcome_, firstOpened_);
    openedTrack_.Clear(); // its memory back
    RunWaiting();
}

void TTableLoad::RunAfter(std::function<void()> work) {
    if (!running_ && waiting_.empty()) {
        work();
        return;
    }
    waiting_.push_back(std::move(work));
    if (!running_)
        RunWaiting();
}

void TTableLoad::RunWaiting() {
    if (runningWaiting_)
        return; // the outer loop goes on with the rest
    runningWaiting_ = true;
    while (!running_ && !waiting_.empty()) {
        std::function<void()> work = std::move(waiting_.front());
        waiting_.pop_front();
        work();
    }
    runningWaiting_ = false;
}
