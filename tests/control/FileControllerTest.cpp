// The recording's files without a window: an open, a save, a CSV export and a restore run off the
// event thread while readings keep coming; those wait in order and follow the file's records, and
// every outcome comes back once.

#include "base/FileWrite.h"
#include "control/ControlTestSupport.h"
#include "records/JournalFormat.h"
#include "records/RecordJournal.h"
#include "records/TableLoad.h"
#include "support/CaseName.h"

#include <QDateTime>
#include <QFile>
#include <QTest>
#include <QTimer>

namespace {

class FileControl : public ControlTest {
protected:
    // Looks as the window's start-up does, and waits for the worker's answer.
    // `worker`: journals were left behind, and a worker reads them.
    std::optional<TRecordingController::TLeftBehind> FindLeftBehind(bool worker = true) {
        bool done = false;
        std::optional<TRecordingController::TLeftBehind> found;
        EXPECT_TRUE(files.FindLeftBehind([&](const auto& left) {
            found = left;
            done = true;
        }));
        EXPECT_EQ(done, !worker) << "read by a worker only when something was left behind";
        EXPECT_EQ(files.Running(), worker) << "behind the busy state";
        EXPECT_TRUE(WaitUntil([&] { return done; }));
        return found;
    }
};

// Offers a reading at every turn of the event loop while it runs: a cable faster than any.
class LiveReadings {
public:
    explicit LiveReadings(std::function<void(int)> offer) {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this, offer] { offer(++offered); });
        timer_.start();
    }
    void Stop() { timer_.stop(); }
    int offered = 0;

private:
    QTimer timer_;
};

TEST_F(FileControl, AnOpenKeepsItsRecordsTogetherAndLiveReadingsFollowInOrder) {
    const int kFileRecords = int(TTableLoad::kSliceRows) * 3 + 17; // several turns of the loop
    const QString path = TextFile("big.txt", kFileRecords, 1000);
    // However slow the reading (a sanitizer build), the live readings never meet the record limit.
    state.RecordLimit = 1'000'000;
    Offer(1);
    bool opened = false;
    int64_t firstOpened = -1;
    int busyChanges = 0;
    QObject::connect(&files, &TFileController::busyChanged, [&](bool) { ++busyChanges; });
    ASSERT_TRUE(files.Open(path, [&](const TLoadOutcome& outcome, int64_t first) {
        EXPECT_TRUE(outcome.ok) << outcome.reason.toStdString();
        firstOpened = first;
        opened = true;
    }));
    EXPECT_TRUE(files.Running());
    EXPECT_TRUE(recording->StateLine().Text().startsWith("Opening ")) << "busy, and says so";
    EXPECT_FALSE(files.Open(path, [](const TLoadOutcome&, int64_t) {})) << "one at a time";
    LiveReadings live([this](int n) { Offer(1 + n); });
    ASSERT_TRUE(WaitUntil([&] { return opened; }));
    EXPECT_GT(live.offered, 0) << "readings came while the file was read";
    const int atOpen = live.offered;
    ASSERT_TRUE(WaitUntil([&] { return live.offered >= atOpen + 20; }));
    live.Stop();
    EXPECT_EQ(busyChanges, 2);
    EXPECT_TRUE(recording->StateLine().Kind() != TStateKind::Busy);

    const TRecordTable& table = recording->Table();
    EXPECT_EQ(firstOpened, 1);
    ASSERT_EQ(table.Count(), 1 + kFileRecords + live.offered) << "every record, none twice";
    EXPECT_EQ(table.NoAt(0), 1);
    for (int i = 0; i < kFileRecords; ++i)
        ASSERT_EQ(table.NoAt(1 + i), 1000 + i) << "the file's record " << i;
    // The live ones after the file, in the order they came, numbered on from the first.
    for (int n = 1; n <= live.offered; ++n) {
        const int64_t row = kFileRecords + n;
        ASSERT_EQ(table.NoAt(row), 1 + n) << row;
        ASSERT_EQ(ValueAt(row), Reading(1 + n).Humidity) << row;
    }
    EXPECT_TRUE(said.isEmpty()) << said.join('\n').toStdString();
}

TEST_F(FileControl, AFileThatDoesNotOpenSaysSoOnceAndTheReadingsAreKept) {
    bool failed = false;
    int calls = 0;
    ASSERT_TRUE(files.Open(Path("missing.txt"), [&](const TLoadOutcome& outcome, int64_t) {
        failed = !outcome.ok;
        ++calls;
    }));
    Offer(1);
    Offer(2);
    ASSERT_TRUE(WaitUntil([&] { return calls > 0; }));
    QTest::qWait(20);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(failed);
    EXPECT_EQ(recording->Table().Count(), 2) << "the waiting readings are recorded";
    EXPECT_FALSE(files.Running());
}

// The table as it was at the command goes to the file; readings meanwhile follow in the table.
enum class TWriteKind { Save, ExportCsv, TableJob };
struct WriteCase {
    const char* name;
    TWriteKind kind;
};

class FileWrites : public ControlTest, public ::testing::WithParamInterface<WriteCase> {
protected:
    // Starts the write; true once it has been started.
    bool Start(const QString& path, std::function<void(QString)> done) {
        if (GetParam().kind == TWriteKind::TableJob) {
            // A job of the window's own over the table (its report): a line a record.
            const auto job = [path](const TRecordTable& table) {
                QByteArray text = "header\n";
                for (int64_t row = 0; row < table.Count(); ++row)
                    text += QByteArray::number(table.NoAt(row).value_or(0)) + '\n';
                return WriteWholeFile(path, text);
            };
            return files.WriteFromTable(path, job, done);
        }
        if (GetParam().kind == TWriteKind::ExportCsv)
            return files.ExportCsv(path, TCsvStyle{},
                                   [done](const TFileController::TExported& exported) {
                                       EXPECT_EQ(exported.notNumbers, 0);
                                       done(exported.reason);
                                   });
        return files.Save(path, [done](const TSaveOutcome& outcome) {
            done(outcome.kind == TSaveOutcome::TKind::Saved ? QString() : outcome.message);
        });
    }
};

TEST_P(FileWrites, RunOffTheEventThreadWhileReadingsWait) {
    const int kRecords = 50000;
    state.RecordLimit = kRecordLimitItems[5].limit; // "limitless"
    for (int n = 1; n <= kRecords; ++n)
        Offer(n);
    const QString path = Path(GetParam().kind == TWriteKind::ExportCsv ? "out.csv" : "out.txt");
    bool done = false;
    QString failure;
    ASSERT_TRUE(Start(path, [&](const QString& reason) {
        failure = reason;
        done = true;
    }));
    EXPECT_FALSE(done) << "the command returns before the file is written";
    EXPECT_TRUE(files.Running());
    Offer(kRecords + 1);
    Offer(kRecords + 2);
    EXPECT_EQ(recording->Table().Count(), kRecords) << "the table stays as it is meanwhile";
    ASSERT_TRUE(WaitUntil([&] { return done; }));
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    EXPECT_EQ(recording->Table().Count(), kRecords + 2) << "the waiting readings follow";

    const QList<QByteArray> lines = ReadAll(path).split('\n');
    // A header line, a line a record, and the last line's ending.
    ASSERT_EQ(lines.size(), kRecords + 2);
    EXPECT_TRUE(lines[kRecords].contains(QByteArray::number(kRecords)))
        << lines[kRecords].toStdString();
}

TEST_P(FileWrites, AFileThatCannotBeWrittenIsSaidOnce) {
    Offer(1);
    int calls = 0;
    QString failure;
    ASSERT_TRUE(Start(Path("no-such-folder/out.txt"), [&](const QString& reason) {
        failure = reason;
        ++calls;
    }));
    ASSERT_TRUE(WaitUntil([&] { return calls > 0; }));
    QTest::qWait(20);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(failure.isEmpty());
    EXPECT_FALSE(files.Running());
    EXPECT_EQ(recording->StateLine().Kind(), TStateKind::None) << "the busy line is gone";
}

INSTANTIATE_TEST_SUITE_P(Kinds, FileWrites,
                         ::testing::Values(WriteCase{"Save", TWriteKind::Save},
                                           WriteCase{"ExportCsv", TWriteKind::ExportCsv},
                                           WriteCase{"TableJob", TWriteKind::TableJob}),
                         [](const auto& c) { return CaseName(c.index, c.param.name); });

// A journal left behind by a crash: `count` records numbered from 1, the last line cut short.
QString LeaveBehind(const QString& folder, int count) {
    QDir().mkpath(folder);
    const QString path = TJournalStore(folder).NewJournalPath(
        QDateTime::currentDateTime().addSecs(-3600), TJournalQuantity::Humidity);
    TJournalLineFormatter formatter;
    QByteArray text = JournalHeader(), line;
    for (int i = 0; i < count; ++i) {
        TRecord record;
        record.No = i + 1;
        record.TextOf(TField::Time) = "07:00";
        record.TextOf(TField::Value) = QByteArray::number(40 + i % 10) + ".5%RH";
        record.TextOf(TField::Range) = "21.0";
        record.TextOf(TField::Unit) = "#";
        record.Received = 1'765'436'400'000 + int64_t(i) * 1000;
        formatter.Format(record, line);
        text += line;
    }
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text + "9\t07:0");
    return path;
}

TEST_F(FileControl, ARestoreReadsOffTheEventThreadAndTheRecordingGoesOnInOneJournal) {
    const int kLeft = 30000;
    state.RecordLimit = kRecordLimitItems[5].limit; // "limitless"
    const QString path = LeaveBehind(Folder(), kLeft);
    StartJournal();
    const std::optional<TRecordingController::TLeftBehind> left = FindLeftBehind();
    ASSERT_TRUE(left);
    EXPECT_EQ(left->summary.records, kLeft);
    bool done = false;
    int64_t restored = 0;
    ASSERT_TRUE(files.Restore(*left, false, [&](const TLoadOutcome& outcome, int64_t count) {
        EXPECT_TRUE(outcome.ok);
        restored = count;
        done = true;
    }));
    EXPECT_EQ(recording->Table().Count(), 0) << "read by a worker, not here";
    EXPECT_TRUE(files.Running());
    // Readings taken while it is read (the link already up) wait and follow it.
    Offer(1);
    Offer(2);
    ASSERT_TRUE(WaitUntil([&] { return done; }));
    EXPECT_EQ(restored, kLeft);
    ASSERT_EQ(recording->Table().Count(), kLeft + 2);
    EXPECT_EQ(state.RecordCount, kLeft + 2);
    EXPECT_EQ(recording->Table().NoAt(kLeft - 1), kLeft);
    EXPECT_EQ(recording->Table().NoAt(kLeft), kLeft + 1) << "the numbering goes on";
    EXPECT_EQ(recording->Table().NoAt(kLeft + 1), kLeft + 2);
    EXPECT_EQ(points.size(), size_t(kLeft + 2)) << "restored records are charted too";

    recording.reset();
    const std::vector<TJournalEntry> journals = Journals();
    ASSERT_EQ(journals.size(), 1u) << "no journal split off the restored one";
    EXPECT_EQ(journals[0].end, TJournalEnd::Exit);
    EXPECT_EQ(SummarizeJournal(journals[0].path).records, kLeft + 2);
    EXPECT_FALSE(SummarizeJournal(journals[0].path).tornEnd);
    EXPECT_TRUE(said.isEmpty()) << said.join('\n').toStdString();
    Q_UNUSED(path);
}

TEST_F(FileControl, TheNewestRecordingLeftBehindWithRecordsIsFoundOffTheEventThread) {
    const QString older = LeaveBehind(Folder(), 4);
    // A newer one without records: the crash came before its first record.
    QDir().mkpath(Folder());
    const QString empty = TJournalStore(Folder()).NewJournalPath(QDateTime::currentDateTime(),
                                                                 TJournalQuantity::Humidity);
    ASSERT_TRUE(WriteAll(empty, JournalHeader()));
    StartJournal();
    const std::optional<TRecordingController::TLeftBehind> left = FindLeftBehind();
    ASSERT_TRUE(left);
    EXPECT_EQ(left->entry.path, older);
    EXPECT_EQ(left->summary.records, 4);
    const std::vector<TJournalEntry> journals = Journals();
    ASSERT_EQ(journals.size(), 2u);
    for (const TJournalEntry& entry : journals) {
        if (entry.path != older) {
            EXPECT_EQ(entry.end, TJournalEnd::Crash) << "the empty one is ended as a crash";
        }
    }
    // Declined: it stays among the recent recordings, no longer left behind.
    TRecordingController::Decline(left->entry);
    EXPECT_FALSE(FindLeftBehind(false)) << "known from the names alone: nothing left behind";
}

TEST_F(FileControl, TheRecentListLeavesOutTheRecordingBeingWritten) {
    LeaveBehind(Folder(), 3);
    StartJournal();
    Offer(1); // the current journal now exists
    const std::vector<TJournalEntry> recent = files.RecentRecordings();
    ASSERT_EQ(Journals().size(), 2u);
    ASSERT_EQ(recent.size(), 1u);
    EXPECT_NE(recent[0].path, recording->Journal()->CurrentPath());
}

} // namespace
