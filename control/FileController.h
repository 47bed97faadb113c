#pragma once
// The recording's files, without a widget: open, save, CSV export, the restore of a recording
// left behind and the list of recent recordings. The reading and writing run on a worker thread
// (TTableLoad) behind a busy state the window shows (the state line says what runs, busyChanged
// tells the window to hold its file commands); readings offered meanwhile wait in order and
// follow. Each command's outcome comes back once, on the event thread, to the callback it was
// given; nothing is thrown into the event loop.

#include "control/RecordingController.h"
#include "records/CsvExport.h"
#include "records/DataFiles.h"
#include "records/JournalStore.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class TFileController : public QObject {
    Q_OBJECT
public:
    explicit TFileController(TRecordingController& recording, QObject* parent = nullptr);

    bool Running() const;

    // firstOpened: the table's row of the first record the file brought.
    using TOpened = std::function<void(const TLoadOutcome& outcome, int64_t firstOpened)>;
    // A text table appends its records, a data packet replaces the table once read in full.
    // False (nothing started) while other file work runs.
    bool Open(const QString& fileName, TOpened done);

    using TSaved = std::function<void(const TSaveOutcome& outcome)>;
    bool Save(const QString& fileName, TSaved done);

    struct TExported {
        QString reason; // empty: written
        int64_t records = 0;
        int64_t notNumbers = 0; // values that held no number and were left empty
    };
    bool ExportCsv(const QString& fileName, const TCsvStyle& style,
                   std::function<void(const TExported&)> done);

    // A job over the table that writes a file of its own (a report) and says why not (empty:
    // written), run on the worker while readings offered meanwhile wait; `done` gets its answer.
    using TTableJob = std::function<QString(const TRecordTable& table)>;
    bool WriteFromTable(const QString& fileName, TTableJob job,
                        std::function<void(const QString& error)> done);

    using TFound = std::function<void(const std::optional<TRecordingController::TLeftBehind>&)>;
    // Looks for a recording left behind by a crash and lets old journals go (30 days, 1 GiB);
    // `done` gets the newest one with records, if any: at once when no journal was left behind,
    // else once a worker has read them.
    bool FindLeftBehind(TFound done);

    // Reads a recording left behind into the (empty) table; the recording then goes on from it.
    // `temperature`: it is plotted as temperature. `done` gets the outcome and how many records
    // came back.
    bool Restore(const TRecordingController::TLeftBehind& left, bool temperature,
                 std::function<void(const TLoadOutcome& outcome, int64_t restored)> done);

    // The kept recordings, newest first, without the one being written.
    std::vector<TJournalEntry> RecentRecordings() const;

signals:
    // File work started (true) or ended (false): the window holds or frees its file commands.
    void busyChanged(bool busy);

private:
    void Begin(const QString& what);
    void End();

    TRecordingController& recording_;
};
