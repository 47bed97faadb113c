#pragma once
// The recording, without a widget: the record table cds1, the logging policy and its counters
// (interval in use, repeat filter, sample countdown, last record key, the record limit), the
// journal of the table's lives, and the state line's news. The window reads its controls, calls
// in here, and shows what comes out: chart points (pointAdded), appended readings, the state
// line (StateLine().changed) and messages to say once (said).
//
// Readings offered while file work runs (an open, a save, an export, a restore) wait in order and
// are recorded after it (TTableLoad). Nothing here throws into the event loop on its own: errors
// of background work come back as `said`; a bad interval text raises EConvertError to the
// handler that passed it, which shows it.

#include "control/AlarmWatch.h"
#include "control/StateLine.h"
#include "records/JournalFormat.h"
#include "records/JournalStore.h"
#include "records/LoggingPolicy.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

struct TProgramState;
class TRecordTable;
class TRecordJournal;
class TTableLoad;
class TReadingStatistics;

// The counters of the logging policy that are not the program state's own.
struct TLoggingCounters {
    QByteArray LastRecordKey; // humidity + temperature + unit of the last record (survives New)
    int32_t SampleCountdown = 0;
    QByteArray IntervalInUse = "10"; // the last interval text that was a number
};

// The check boxes of the logging policy as they were when a reading was offered.
struct TLoggingChoice {
    bool SamplingInterval = false;
    bool RepeatFilter = false;
};

class TRecordingController : public QObject {
    Q_OBJECT
public:
    // The record numbers and the limit stay in the program state (the readout and the link read
    // them too).
    explicit TRecordingController(TProgramState& state, QObject* parent = nullptr);
    ~TRecordingController() override;

    TRecordTable& Table() { return *table_; }
    const TRecordTable& Table() const { return *table_; }
    // File work on the table and the work that waits for it.
    TTableLoad& Load() { return *load_; }
    TStateLine& StateLine() { return stateLine_; }
    TLoggingCounters& Counters() { return counters_; }
    const TLoggingCounters& Counters() const { return counters_; }
    TRecordJournal* Journal() { return journal_.get(); }
    // The figures of the table's records of the plotted quantity (opened and restored ones too).
    TReadingStatistics& Statistics() { return *statistics_; }
    TAlarmWatch& Alarms() { return alarms_; }

    // ---- The journal -------------------------------------------------------------------------
    // Starts the first life's journal in `folder` (empty: the user's state folder). Disk syncs
    // run on the journal's own threads.
    void StartJournal(const QString& folder, TJournalQuantity quantity);
    // Where the journals are kept.
    TJournalStore JournalStore() const;
    // The newest of the journals left behind by a crash (`store.LeftBehind()`) that holds records,
    // with its summary; those without records are marked crashed on the way. Reads the journals:
    // for a worker thread (TFileController::FindLeftBehind).
    struct TLeftBehind {
        TJournalEntry entry;
        TJournalSummary summary;
    };
    static std::optional<TLeftBehind> NewestWithRecords(const std::vector<TJournalEntry>& left);
    // The user declined it: kept among the recent recordings as a crashed one.
    static void Decline(const TJournalEntry& entry);

    // ---- Readings ----------------------------------------------------------------------------
    // Whether file work runs or work waits for it: an offered reading then waits.
    bool FileWorkRunning() const;
    // A decoded reading: recorded now, or after the file work that runs.
    void Offer(const TReading& reading, float chartValue, const TLoggingChoice& choice);
    // One tick of the sampling interval (every second).
    void Tick(bool samplingInterval);
    // A new interval text; a text that is no number raises EConvertError, once per text.
    void SetIntervalText(const QByteArray& text);
    // A "Record" menu limit.
    void SetRecordLimit(int32_t limit);

    // ---- Lives of the table ------------------------------------------------------------------
    // New: the life ends as New, the table starts empty.
    void New(TJournalQuantity quantity);
    // The plotted quantity switched: the life ends as Switch, the table starts empty, and the
    // statistics count the new quantity.
    void SwitchQuantity(TJournalQuantity quantity);
    // Empties the table and the chart and resets the counters (the journal is not touched).
    void Clear();
    // A recording left behind was read into the table from row `firstRow` (a worker read it):
    // its counters, chart points and numbering go on after it, and so does its journal when the
    // read was whole.
    void RestoredFrom(const TLeftBehind& left, int64_t firstRow, bool whole, bool temperature);

signals:
    // A chart point: the window adds it to its chart.
    void pointAdded(float value);
    // A live reading became a record (after pointAdded).
    void readingRecorded(const TReading& reading);
    // The table was emptied: the window empties its chart.
    void recordsCleared();
    // A message to say once, after the handler that caused it has returned.
    void said(const QString& message);
    // A new chain key had to be made (the audit trail records why).
    void keyMade(const QString& why);

private:
    // The reading's way into the journal, the table and the chart, now.
    void Record(const TReading& reading, float chartValue, const TLoggingChoice& choice);
    TLoggingState PolicyState();
    void LimitReached();
    void LimitMayNoLongerHold();
    void NextLife(TJournalEnd how, TJournalQuantity quantity);
    void SayLater(const std::optional<QString>& message);

    TProgramState& state_;
    std::unique_ptr<TRecordTable> table_;
    std::unique_ptr<TTableLoad> load_;
    std::unique_ptr<TReadingStatistics> statistics_;
    TAlarmWatch alarms_;
    std::unique_ptr<TRecordJournal> journal_;
    TStateLine stateLine_;
    TLoggingCounters counters_;
    QByteArray reportedIntervalText_; // a bad interval text already reported
    bool limitSaid_ = false;
};
