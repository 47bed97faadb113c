#pragma once
// Opening a data file into a record table without holding up the event thread. The file is read
// on a worker thread into a table of its own; its records then join the target table on the event
// thread in slices, with the event loop running between them and the target's listeners told once
// at the end. While an open runs, work that must not interleave with it (recording a reading, New,
// another file command) waits in the order it came and runs once the open has ended, so a file's
// records are never split by live readings.
//
// A text table appends its records (those before a failing line, when one fails); a data packet
// replaces the target's content only once it has been read in full. The event loop must run for
// an open to end; the owner's destruction waits for a read in progress. A save runs the same
// way (StartReading): the worker only reads the target, and nothing changes it until it is done.
//
// The worker also reads both figures of every opened record from its texts (a file's records
// carry nothing else): OpenedTrack, for the derived quantities of the opened records.

#include "records/DataFiles.h"
#include "records/DerivedTrack.h"

#include <QString>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <thread>

class QObject;
class TRecordTable;

class TTableLoad {
public:
    // Rows moved into the target per turn of the event loop (about 1 ms of work).
    static constexpr int64_t kSliceRows = 10000;

    explicit TTableLoad(TRecordTable& target);
    ~TTableLoad();
    TTableLoad(const TTableLoad&) = delete;
    TTableLoad& operator=(const TTableLoad&) = delete;

    // firstOpened: the row of the first record the file brought (0 for a packet).
    using TDone = std::function<void(const TLoadOutcome& outcome, int64_t firstOpened)>;
    // Starts opening the file; false (nothing started) while an open runs. `done` runs on the
    // event thread once the records are in the table, before any waiting work.
    bool Start(const QString& fileName, TDone done);
    // Runs `job` on a worker thread while the target may only be read there (a save walks it);
    // work meanwhile waits as during an open. `done` runs on the event thread after the job.
    // False (nothing started) while an open or a job runs.
    bool StartReading(std::function<void()> job, std::function<void()> done);
    bool Running() const { return running_; }
    // Runs `work` at once when no open runs, else after the open, in the order given. The work
    // must not throw (the window runs it guarded).
    void RunAfter(std::function<void()> work);
    // In `done`: the derived track of the records that joined the target (OpenedRows of them,
    // the file's first ones), and whether they replaced its content (a data packet, or an
    // empty target) rather than followed it.
    const TDerivedTrack& OpenedTrack() const { return openedTrack_; }
    int64_t OpenedRows() const { return openedRows_; }
    bool OpenedReplaced() const { return openedReplaced_; }
    // How many pieces of work wait (for tests and the busy line).
    size_t Waiting() const { return waiting_.size(); }

private:
    void WorkerFinished(); // on the event thread: ReadFinished or JobFinished
    void ReadFinished();
    void JobFinished();
    void MoveSlice();
    void Finish();
    void RunWaiting();

    TRecordTable& target_;
    std::unique_ptr<QObject> context_;              // runs the slices on the event thread
    std::unique_ptr<class TWorkerDone> workerDone_; // the worker's end, told on the event thread
    bool jobRunning_ = false; // the worker runs a job (StartReading), not a file's reading
    std::thread worker_;
    std::unique_ptr<TRecordTable> read_; // the worker's table; the event thread's once read
    TLoadOutcome outcome_;
    TDataFileFormat format_ = TDataFileFormat::TextTable;
    TDone done_;
    std::function<void()> jobDone_;
    bool running_ = false;
    int64_t firstOpened_ = 0;
    int64_t nextRow_ = 0;
    TDerivedTrack openedTrack_; // the worker's until read; then the event thread's
    int64_t openedRows_ = 0;
    bool openedReplaced_ = false;
    std::deque<std::function<void()>> waiting_;
    bool runningWaiting_ = false;
    bool suspended_ = false;
};
