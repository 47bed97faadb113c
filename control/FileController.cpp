#include "control/FileController.h"

#include "records/RecordJournal.h"
#include "records/RecordTable.h"
#include "records/TableLoad.h"

#include <QDateTime>
#include <QFileInfo>
#include <memory>

TFileController::TFileController(TRecordingController& recording, QObject* parent)
    : QObject(parent), recording_(recording) {}

bool TFileController::Running() const {
    return recording_.FileWorkRunning();
}

void TFileController::Begin(const QString& what) {
    recording_.StateLine().Say(what, TStateKind::Busy);
    emit busyChanged(true);
}

void TFileController::End() {
    recording_.StateLine().ClearIf(TStateKind::Busy);
    emit busyChanged(false);
}

bool TFileController::Open(const QString& fileName, TOpened done) {
    if (Running())
        return false;
    Begin(QStringLiteral("Opening %1 ...").arg(fileName));
    return recording_.Load().Start(
        fileName, [this, done = std::move(done)](const TLoadOutcome& outcome, int64_t first) {
            End();
            done(outcome, first);
        });
}

bool TFileController::Save(const QString& fileName, TSaved done) {
    if (Running())
        return false;
    // The table stays as it is until the file is written: readings meanwhile wait.
    Begin(QStringLiteral("Saving %1 ...").arg(fileName));
    TRecordTable& table = recording_.Table();
    table.SuspendUpdates();
    auto outcome = std::make_shared<TSaveOutcome>();
    return recording_.Load().StartReading(
        [&table, fileName, outcome] { *outcome = SaveTableToFile(table, fileName); },
        [this, &table, outcome, done = std::move(done)] {
            table.ResumeUpdates();
            End();
            done(*outcome);
        });
}

bool TFileController::ExportCsv(const QString& fileName, const TCsvStyle& style,
                                std::function<void(const TExported&)> done) {
    if (Running())
        return false;
    Begin(QStringLiteral("Exporting %1 ...").arg(fileName));
    const TRecordTable& table = recording_.Table();
    auto exported = std::make_shared<TExported>();
    return recording_.Load().StartReading(
        [&table, fileName, style, exported] {
            exported->records = table.Count();
            exported->reason = ExportTableToCsv(table, fileName, style, {}, &exported->notNumbers);
        },
        [this, exported, done = std::move(done)] {
            End();
            done(*exported);
        });
}

bool TFileController::WriteFromTable(const QString& fileName, TTableJob job,
                                     std::function<void(const QString&)> done) {
    if (Running())
        return false;
    Begin(QStringLiteral("Writing %1 ...").arg(fileName));
    const TRecordTable& table = recording_.Table();
    auto error = std::make_shared<QString>();
    return recording_.Load().StartReading(
        [&table, job = std::move(job), error] { *error = job(table); },
        [this, error, done = std::move(done)] {
            End();
            done(*error);
        });
}

bool TFileController::FindLeftBehind(TFound done) {
    if (Running())
        return false;
    // Found by their names alone; only their records are counted by the worker.
    const TJournalStore store = recording_.JournalStore();
    std::vector<TJournalEntry> left = store.LeftBehind();
    store.Prune(QDateTime::currentDateTime());
    if (left.empty()) {
        done(std::nullopt);
        return true;
    }
    Begin(QStringLiteral("Looking at the recordings left behind ..."));
    auto found = std::make_shared<std::optional<TRecordingController::TLeftBehind>>();
    return recording_.Load().StartReading(
        [left = std::move(left), found] { *found = TRecordingController::NewestWithRecords(left); },
        [this, found, done = std::move(done)] {
            End();
            done(*found);
        });
}

bool TFileController::Restore(const TRecordingController::TLeftBehind& left, bool temperature,
                              std::function<void(const TLoadOutcome&, int64_t)> done) {
    if (Running())
        return false;
    Begin(QStringLiteral("Restoring %1 ...").arg(QFileInfo(left.entry.path).fileName()));
    return recording_.Load().Start(
        left.entry.path, [this, left, temperature,
                          done = std::move(done)](const TLoadOutcome& outcome, int64_t first) {
            End();
            recording_.RestoredFrom(left, first, outcome.ok, temperature);
            done(outcome, recording_.Table().Count() - first);
        });
}

std::vector<TJournalEntry> TFileController::RecentRecordings() const {
    TRecordJournal* journal = recording_.Journal();
    const QString current = journal ? journal->CurrentPath() : QString();
    const TJournalStore store = journal ? journal->Store() : TJournalStore();
    std::vector<TJournalEntry> entries;
    for (const TJournalEntry& entry : store.List()) {
        if (entry.path != current)
            entries.push_back(entry);
    }
    return entries;
}
