#pragma once
// The journal of the record table's current life: every record the window appends goes to it as
// it is appended, so the records can be had back after a crash, a kill or a power cut. One
// journal per life: a life begins when the table starts empty (start-up, New, the quantity
// switch) and ends when the table is cleared or the program ends. The file is made at the first
// record, so a life without records leaves none.
//
// A journal that cannot be written (disk full, no permission) stops being written for the rest
// of its life; the failure is to be said once, not again until a journal has worked since.
//
// Each journal is chained with the installation's key (ChainKey.h, LineChain.h) in a side file
// beside it. A key that had to be made anew is reported to the handler set with OnKeyMade (the
// audit log records it); a chain that cannot be written is said once, and the journal is
// written on without it. With the syncs in the background the key is read on a thread of its
// own as a life begins, ready by its first record.

#include "records/ChainKey.h"
#include "records/JournalStore.h"
#include "records/JournalWriter.h"

#include <QString>
#include <functional>
#include <future>
#include <memory>
#include <optional>

class TRecordJournal {
public:
    explicit TRecordJournal(TJournalStore store = TJournalStore());
    ~TRecordJournal(); // ends the life as Exit when it is still open
    TRecordJournal(const TRecordJournal&) = delete;
    TRecordJournal& operator=(const TRecordJournal&) = delete;

    // Called with why the old key could not be used ("" when there was none) when a new chain
    // key was made.
    void OnKeyMade(std::function<void(const QString& why)> handler) {
        keyMade_ = std::move(handler);
    }

    // A new life of an empty table.
    void Begin(TJournalQuantity quantity);
    // A record the window appended. A message to show when the journal failed and that failure
    // is to be said; nullopt otherwise.
    std::optional<QString> Record(const TRecord& record);
    // The life ends: the journal is synced, closed and named with its ending. A message when the
    // last sync failed and that is to be said.
    std::optional<QString> End(TJournalEnd how);
    // Goes on with a journal left behind whose records were put back into the table: its cut
    // last line is cut off and later records follow its last whole line.
    std::optional<QString> Continue(const TJournalEntry& entry, const TJournalSummary& summary);

    // The journal being written ("" before the first record of a life, or after a failure).
    QString CurrentPath() const { return writer_->IsOpen() ? writer_->Path() : QString(); }

    // From now on the disk syncs run on threads of their own, so the caller (the event thread)
    // never waits for the disk: a new journal is synced by its writer's thread, and an ending
    // life is synced, named with its ending and its folder synced by a closing thread, in the
    // order the lives ended. A sync that fails there reaches `lateFailure` on the caller's thread
    // (through its event loop) with the message to show, once as Record's failures are.
    // The destructor waits for the closing thread.
    void SyncInBackground(std::function<void(const QString& message)> lateFailure);
    // Waits until every ending handed to the closing thread is done (tests, Exit).
    void WaitForClosing();
    TJournalQuantity Quantity() const { return quantity_; }
    const TJournalStore& Store() const { return store_; }

private:
    std::optional<QString> Failed(const QString& reason);
    void TakeKey();
    std::optional<QString> ChainNotice(const QString& problem);

    TJournalStore store_;
    std::unique_ptr<TJournalWriter> writer_;
    class TCloser;
    std::unique_ptr<TCloser> closer_; // set by SyncInBackground
    std::function<void(const QString&)> lateFailure_;
    TJournalQuantity quantity_ = TJournalQuantity::Humidity;
    bool lifeFailed_ = false;  // nothing more is written in this life
    bool failureSaid_ = false; // said, and no journal has worked since
    bool chainProblemSaid_ = false;
    QString keyError_;
    std::function<void(const QString&)> keyMade_;
    std::future<TChainKeyLoad> keyLoad_; // read ahead off the caller's thread
};

// The message shown once when journals cannot be chained.
QString ChainFailedMessage(const QString& reason);

// The message shown once when the journal cannot be written.
QString JournalFailedMessage(const QString& reason);

// The chart value of a recorded record: its humidity or temperature text read back as the
// decoder made it (digits and a sign, tenths); `previous` when the text holds no number ("----").
float RecordChartValue(const TRecord& record, bool temperature, float previous);
