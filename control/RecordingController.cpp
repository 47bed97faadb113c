#include "control/RecordingController.h"

#include "base/Exceptions.h"
#include "base/ProgramState.h"
#include "records/ReadingStatistics.h"
#include "records/RecordJournal.h"
#include "records/RecordTable.h"
#include "records/TableLoad.h"

#include <QDateTime>
#include <QTimer>
#include <utility>

TRecordingController::TRecordingController(TProgramState& state, QObject* parent)
    : QObject(parent), state_(state), table_(std::make_unique<TRecordTable>()),
      load_(std::make_unique<TTableLoad>(*table_)),
      statistics_(std::make_unique<TReadingStatistics>(*table_)) {}

// The journal ends its life (Exit) before the table and its loader go.
TRecordingController::~TRecordingController() {
    journal_.reset();
    load_.reset();
    statistics_.reset();
}

TLoggingState TRecordingController::PolicyState() {
    return {state_.RecordNo, state_.RecordCount, state_.RecordLimit, counters_.LastRecordKey,
            counters_.SampleCountdown};
}

void TRecordingController::SayLater(const std::optional<QString>& message) {
    if (!message)
        return;
    // Said after the handler that met the failure has returned, so recording is never held up.
    QTimer::singleShot(0, this, [this, text = *message] { emit said(text); });
}

void TRecordingController::StartJournal(const QString& folder, TJournalQuantity quantity) {
    journal_ = std::make_unique<TRecordJournal>(folder.isEmpty() ? TJournalStore()
                                                                 : TJournalStore(folder));
    journal_->OnKeyMade([this](const QString& why) { emit keyMade(why); });
    // The event thread never waits for the disk: syncs at New, the switch and a journal's start
    // run on threads of the journal's own; a failure there is said like any other.
    journal_->SyncInBackground([this](const QString& message) { SayLater(message); });
    journal_->Begin(quantity);
}

TJournalStore TRecordingController::JournalStore() const {
    return journal_ ? journal_->Store() : TJournalStore();
}

std::optional<TRecordingController::TLeftBehind>
TRecordingController::NewestWithRecords(const std::vector<TJournalEntry>& left) {
    for (const TJournalEntry& entry : left) {
        TJournalSummary summary = SummarizeJournal(entry.path);
        if (summary.records == 0) {
            Decline(entry);
            continue;
        }
        // The newest one with records; older ones are offered at later starts, one at a time.
        return TLeftBehind{entry, summary};
    }
    return std::nullopt;
}

void TRecordingController::Decline(const TJournalEntry& entry) {
    QString ignored;
    TJournalStore::MarkEnded(entry.path, TJournalEnd::Crash, ignored);
}

bool TRecordingController::FileWorkRunning() const {
    return load_->Running();
}

void TRecordingController::Offer(const TReading& reading, float chartValue,
                                 const TLoggingChoice& choice) {
    if (!load_->Running() && load_->Waiting() == 0) {
        Record(reading, chartValue, choice);
        return;
    }
    // A file is being opened into the table or written from it: the reading waits, in order, and
    // follows the file's records. An error of the waiting work is said, not thrown into the loop.
    load_->RunAfter([this, reading, chartValue, choice] {
        try {
            Record(reading, chartValue, choice);
        } catch (...) {
            emit said(ExceptionMessage());
        }
    });
}

void TRecordingController::Record(const TReading& reading, float chartValue,
                                  const TLoggingChoice& choice) {
    TLoggingState counters = PolicyState();
    // The interval in use is the last one the box held as a number: a text that is no number
    // (pasted) was reported when it was typed and must not cost a reading.
    const TLoggingControls controls{choice.SamplingInterval, choice.RepeatFilter,
                                    counters_.IntervalInUse};
    // The journal first: a record the table shows is always in the journal.
    LogReading(
        counters, controls, reading, *table_,
        [this, chartValue, &reading] {
            emit pointAdded(chartValue);
            emit readingRecorded(reading);
        },
        [this](const TRecord& record) {
            if (journal_)
                SayLater(journal_->Record(record));
        });
    if (state_.RecordCount >= state_.RecordLimit)
        LimitReached();
}

void TRecordingController::Tick(bool samplingInterval) {
    TLoggingState counters = PolicyState();
    SamplingTick(counters, samplingInterval);
}

void TRecordingController::SetIntervalText(const QByteArray& text) {
    int32_t interval = 0;
    try {
        interval = SampleInterval(text);
    } catch (const EConvertError&) {
        // Said once per bad text: a change of another box does not repeat it. The countdown and
        // the interval in use stay as they were.
        if (std::exchange(reportedIntervalText_, text) == text)
            return;
        throw;
    }
    reportedIntervalText_.clear();
    counters_.IntervalInUse = text;
    counters_.SampleCountdown = interval;
}

void TRecordingController::SetRecordLimit(int32_t limit) {
    state_.RecordLimit = limit;
    LimitMayNoLongerHold();
}

void TRecordingController::LimitReached() {
    if (std::exchange(limitSaid_, true))
        return;
    // Recording stops here: said where the user looks, and the journal ends with the reason.
    stateLine_.Say(
        QStringLiteral("Record limit %1 reached: recording has stopped").arg(state_.RecordLimit),
        TStateKind::Limit,
        QStringLiteral("New, or a higher limit in the \"Record\" menu, starts recording again"));
    if (journal_)
        SayLater(journal_->End(TJournalEnd::Limit));
}

void TRecordingController::LimitMayNoLongerHold() {
    if (state_.RecordCount >= state_.RecordLimit) {
        LimitReached();
        return;
    }
    limitSaid_ = false;
    stateLine_.ClearIf(TStateKind::Limit);
}

void TRecordingController::NextLife(TJournalEnd how, TJournalQuantity quantity) {
    if (!journal_)
        return;
    SayLater(journal_->End(how));
    journal_->Begin(quantity);
}

void TRecordingController::New(TJournalQuantity quantity) {
    NextLife(TJournalEnd::New, quantity);
    Clear();
}

void TRecordingController::SwitchQuantity(TJournalQuantity quantity) {
    NextLife(TJournalEnd::Switch, quantity);
    Clear();
    statistics_->SetQuantity(quantity == TJournalQuantity::Temperature ? TQuantity::Temperature
                                                                       : TQuantity::Humidity);
}

void TRecordingController::Clear() {
    if (!table_->IsEmpty())
        table_->Clear();
    TLoggingState counters = PolicyState();
    ResetCounters(counters);
    emit recordsCleared();
    // What the line said was about the records just cleared.
    stateLine_.Clear();
    limitSaid_ = false;
}

void TRecordingController::RestoredFrom(const TLeftBehind& left, int64_t firstRow, bool whole,
                                        bool temperature) {
    // The records come back as if they had just been recorded: the chart, the numbering that
    // goes on after them and the repeat filter's key.
    float value = state_.ChartValue;
    for (int64_t row = firstRow; row < table_->Count(); ++row) {
        const TRecord record = table_->At(row);
        value = RecordChartValue(record, temperature, value);
        emit pointAdded(value);
        if (record.No)
            state_.RecordNo = *record.No + 1;
        ++state_.RecordCount;
        counters_.LastRecordKey = record.TextOf(TField::Value).value_or(QByteArray()) +
                                  record.TextOf(TField::Range).value_or(QByteArray()) +
                                  record.TextOf(TField::Unit).value_or(QByteArray());
    }
    state_.ChartValue = value;
    // A restore that failed part-way leaves the journal left behind: it is offered again.
    if (whole && journal_)
        SayLater(journal_->Continue(left.entry, left.summary));
}
