// Opening a file into the record table off the event thread: the file's records arrive whole and
// in order, work that comes meanwhile (live readings) waits and follows them, a packet replaces
// the table only when read in full, and the listeners hear one reset per open.

#include "records/TableLoad.h"
#include "files/FilesTestSupport.h"
#include "records/DataFiles.h"
#include "records/RecordTable.h"
#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class CountingListener : public IRecordTableListener {
public:
    void RecordsAppended(int64_t, int64_t) override { ++appended; }
    void RecordsReset() override { ++resets; }
    int appended = 0, resets = 0;
};

class TableLoadTest : public ::testing::Test {
protected:
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    // A text table of `count` records numbered from `first`.
    QString TextFile(const char* name, int count, int first = 1) {
        QByteArray text = "No\tTime\t%RH\tTemp\tUnit\r\n";
        for (int i = 0; i < count; ++i)
            text += QByteArray::number(first + i) + "\t10:20\t45.6%RH\t23.4\t#\r\n";
        EXPECT_TRUE(WriteAll(Path(name), text));
        return Path(name);
    }
    // Opens and waits; the outcome and where the file's records begin.
    TLoadOutcome Open(const QString& path, int64_t* firstOpened = nullptr) {
        TLoadOutcome result;
        bool done = false;
        EXPECT_TRUE(load.Start(path, [&](const TLoadOutcome& outcome, int64_t first) {
            result = outcome;
            if (firstOpened)
                *firstOpened = first;
            done = true;
        }));
        EXPECT_TRUE(WaitUntil([&] { return done; }));
        return result;
    }

    QTemporaryDir dir;
    TRecordTable table;
    TTableLoad load{table};
};

TEST_F(TableLoadTest, LiveRecordsWaitAndFollowTheWholeFile) {
    // More rows than one slice, so the event loop runs between slices while readings come.
    const int kFileRecords = int(TTableLoad::kSliceRows) * 3 + 17;
    const QString path = TextFile("big.txt", kFileRecords, 1000);
    table.Append(Rec(1, "09:00", "40.0%RH", "20.0", "#"));
    CountingListener listener;
    table.AddListener(&listener);

    int live = 0;
    QTimer cable; // a reading every millisecond, recorded through the open's queue
    QObject::connect(&cable, &QTimer::timeout, [&] {
        const int no = 2 + live++;
        load.RunAfter([this, no] { table.Append(Rec(no, "11:00", "50.0%RH", "21.0", "#")); });
    });
    cable.start(1);
    int64_t first = -1;
    bool done = false;
    ASSERT_TRUE(load.Start(path, [&](const TLoadOutcome& outcome, int64_t opened) {
        EXPECT_TRUE(outcome.ok);
        first = opened;
        done = true;
    }));
    EXPECT_TRUE(load.Running());
    EXPECT_FALSE(load.Start(path, {})) << "one open at a time";
    ASSERT_TRUE(WaitUntil([&] { return done && live >= 5; }));
    cable.stop();
    table.RemoveListener(&listener);

    EXPECT_EQ(first, 1);
    ASSERT_EQ(table.Count(), 1 + kFileRecords + live);
    for (int i = 0; i < kFileRecords; ++i)
        ASSERT_EQ(table.NoAt(1 + i), 1000 + i) << "file record " << i << " in order";
    for (int i = 0; i < live; ++i)
        ASSERT_EQ(table.NoAt(1 + kFileRecords + i), 2 + i) << "live record " << i << " after them";
    EXPECT_EQ(listener.resets, 1) << "the file's records are announced once";
    EXPECT_EQ(table.ChangeCount(), table.Count());
}

TEST_F(TableLoadTest, IdleWorkRunsAtOnce) {
    bool ran = false;
    load.RunAfter([&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_EQ(load.Waiting(), 0u);
}

TEST_F(TableLoadTest, OutcomesAsTheSynchronousOpen) {
    FillSample(table);
    ASSERT_EQ(SaveTableToFile(table, Path("p.xml")).kind, TSaveOutcome::TKind::Saved);
    ASSERT_TRUE(WriteAll(Path("bad.txt"), "h\r\n8 a\r\n9 b\r\nx\r\n"));
    ASSERT_TRUE(WriteAll(Path("bad.xml"), "<?xml version=\"1.0\"?><DATAPACKET/>"));
    struct Case {
        const char* file;
        bool ok;
        int64_t count;       // afterwards, from the 3 sample records
        int64_t firstOpened; // where the file's records begin
    };
    for (const Case& c :
         {Case{"bad.txt", false, 5, 3}, // the lines before the failing one
          Case{"bad.xml", false, 5, 0}, // the table as it was
          Case{"missing.txt", false, 5, 5}, Case{"p.xml", true, 3, 0}}) { // replaces
        int64_t first = -1;
        const TLoadOutcome outcome = Open(Path(c.file), &first);
        EXPECT_EQ(outcome.ok, c.ok) << c.file;
        EXPECT_EQ(table.Count(), c.count) << c.file;
        EXPECT_EQ(first, c.firstOpened) << c.file;
    }
    EXPECT_EQ(table.At(0), Rec(1, "10:20", "45.6%RH", "23.4", "#"));
}

TEST_F(TableLoadTest, AnEmptyTableTakesTheFileAsRead) {
    const QString path = TextFile("small.txt", 3);
    EXPECT_TRUE(Open(path).ok);
    ASSERT_EQ(table.Count(), 3);
    EXPECT_EQ(table.NoAt(2), 3);
    EXPECT_TRUE(table.IsLoggedAppend(2));
}

TEST_F(TableLoadTest, DestroyedWhileReadingWaitsForTheReader) {
    const QString path = TextFile("big.txt", 50000);
    {
        TRecordTable own;
        TTableLoad early(own);
        EXPECT_TRUE(early.Start(path, [](const TLoadOutcome&, int64_t) { FAIL(); }));
    } // must neither crash nor call back
    QCoreApplication::processEvents();
}

} // namespace

namespace {

// A save runs on the worker while the table stays as it is: work that comes meanwhile follows.
TEST_F(TableLoadTest, ASaveReadsTheTableWhileWorkWaits) {
    FillSample(table);
    const QString path = Path("saved.txt");
    TSaveOutcome outcome;
    bool done = false;
    ASSERT_TRUE(
        load.StartReading([&] { outcome = SaveTableToFile(table, path); }, [&] { done = true; }));
    EXPECT_FALSE(load.Start(path, {})) << "one file command at a time";
    load.RunAfter([this] { table.Append(Rec(4, "10:23", "48.0%RH", "23.6", "#")); });
    EXPECT_EQ(table.Count(), 3) << "waits for the save";
    ASSERT_TRUE(WaitUntil([&] { return done; }));
    EXPECT_EQ(table.Count(), 4);
    EXPECT_EQ(outcome.kind, TSaveOutcome::TKind::Saved);
    EXPECT_EQ(ReadAll(path).count("\r\n"), 4) << "the header and the three records saved";
}

// The worker reads both figures of each opened record from its texts for the derived track: the
// records that joined the table, after it or in its place.
TEST_F(TableLoadTest, OpenedRecordsBringTheirFiguresForTheDerivedQuantities) {
    FillSample(table);
    ASSERT_EQ(SaveTableToFile(table, Path("p.xml")).kind, TSaveOutcome::TKind::Saved);
    ASSERT_TRUE(WriteAll(Path("two.txt"), "No\tTime\t%RH\tTemp\tUnit\r\n"
                                          "1\t10:20\t60.0%RH\t25.0\t#\r\n"
                                          "2\t10:21\tabc\t25.0\t#\r\n"));
    ASSERT_TRUE(WriteAll(Path("bad.xml"), "<?xml version=\"1.0\"?><DATAPACKET/>"));
    const struct {
        const char* file;
        int64_t rows;  // joined the table
        bool replaced; // in place of its records
        int64_t withDewPoint;
    } cases[] = {
        {"two.txt", 2, false, 1},
        {"p.xml", 3, true, 1}, // the sample: 45.6 %RH at 23.4 degC, no humidity, unit "$"
        {"bad.xml", 0, false, 0},
    };
    for (const auto& c : cases) {
        int64_t rows = -1, withDewPoint = -1;
        bool replaced = false, done = false;
        ASSERT_TRUE(load.Start(Path(c.file), [&](const TLoadOutcome&, int64_t) {
            rows = load.OpenedRows();
            replaced = load.OpenedReplaced();
            TDerivedTrack track;
            track.Append(load.OpenedTrack(), rows);
            withDewPoint = track.Statistics(TDerivedChoice::DewPoint, nullptr).count;
            done = true;
        }));
        ASSERT_TRUE(WaitUntil([&] { return done; }));
        EXPECT_EQ(rows, c.rows) << c.file;
        EXPECT_EQ(replaced, c.replaced) << c.file;
        EXPECT_EQ(withDewPoint, c.withDewPoint) << c.file;
    }
    EXPECT_EQ(load.OpenedTrack().Count(), 0); // its memory given back after the open
}

} // namespace
