// record --out FILE.xml keeps every record safe as it is taken: in FILE.xml-records.txt beside
// the packet, turned into the packet at the end and removed. On a real disk that fills (a 64 KiB
// tmpfs) the run stops at the first record it cannot write and says where the records are; a
// journal left behind is taken in by the next run.

#include "CliTestSupport.h"

#include "cli/ExitCodes.h"
#include "cli/RecordSinks.h"
#include "records/DataFiles.h"
#include "records/RecordTable.h"
#include "support/SmallDisk.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// `count` frames, one a line: 40.0 %RH upwards, logger times 00:00 upwards.
QString Replay(const QString& path, int count) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    for (int i = 0; i < count; ++i)
        file.write(FrameHex(4, 0, i % 10, 2, (i / 10) % 10, i % 10, 0, 0, 0, i % 60) + '\n');
    return QStringLiteral("--simulate=") + path;
}

// The records 1 .. n, in order.
void ExpectNumbered(const TRecordTable& table, int64_t n) {
    ASSERT_EQ(table.Count(), n);
    for (int64_t row = 0; row < n; ++row)
        EXPECT_EQ(table.At(row).No, int32_t(row + 1));
}

TEST(PacketJournal, TheJournalBecomesThePacketAndGoes) {
    QTemporaryDir dir;
    const QString out = dir.filePath("log.xml");
    const TCliRun run =
        RunCliSimulated({"record", "--out", out, Replay(dir.filePath("frames.hex"), 30)});
    ASSERT_EQ(run.exitCode, kExitOk) << run.err.constData();
    EXPECT_FALSE(QFile::exists(PacketJournalPath(out)));
    TRecordTable table;
    ASSERT_TRUE(LoadTableFromFile(out, table).ok);
    ExpectNumbered(table, 30);
}

TEST(PacketJournal, AJournalLeftBehindIsTakenInByTheNextRun) {
    QTemporaryDir dir;
    const QString out = dir.filePath("log.xml");
    // A run killed after three records: an empty packet file and its journal.
    ASSERT_TRUE(WriteAll(out, ""));
    ASSERT_TRUE(WriteAll(PacketJournalPath(out), "No\tTime\t%RH\tTemp\tUnit\r\n"
                                                 "1\t00:00\t40.0%RH\t20.0\t#\r\n"
                                                 "2\t00:01\t40.1%RH\t20.1\t#\r\n"
                                                 "3\t00:02\t40.2%RH\t20.2\t#"));
    const TCliRun run =
        RunCliSimulated({"record", "--out", out, Replay(dir.filePath("frames.hex"), 4)});
    ASSERT_EQ(run.exitCode, kExitOk) << run.err.constData();
    TRecordTable table;
    ASSERT_TRUE(LoadTableFromFile(out, table).ok);
    ExpectNumbered(table, 7);
    EXPECT_FALSE(QFile::exists(PacketJournalPath(out)));
}

TEST(PacketJournal, AFullDiskStopsTheRunAndSaysWhereTheRecordsAre) {
    const TSmallDisk disk;
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Reason().toStdString();
    QTemporaryDir dir;
    const QString out = disk.Path("log.xml");
    // Room for a few hundred records of the journal, and not for the packet besides.
    ASSERT_TRUE(WriteAll(disk.Path("filler"), QByteArray(56 << 10, 'f')));
    const TCliRun run =
        RunCliSimulated({"record", "--out", out, Replay(dir.filePath("frames.hex"), 1000)});
    EXPECT_EQ(run.exitCode, kExitFailed);
    EXPECT_TRUE(run.err.contains("No space left on device")) << run.err.constData();
    const QString journal = PacketJournalPath(out);
    EXPECT_TRUE(run.err.contains(journal.toLocal8Bit())) << run.err.constData();

    // Every record taken is in the journal, whole; with room again it becomes the packet.
    TRecordTable kept;
    const TLoadOutcome loaded = LoadTableFromFile(journal, kept);
    ASSERT_TRUE(loaded.ok) << loaded.reason.toStdString();
    EXPECT_GT(kept.Count(), 100);
    EXPECT_LT(kept.Count(), 1000);
    ExpectNumbered(kept, kept.Count());
    EXPECT_TRUE(run.err.contains(QByteArray::number(kept.Count()) + " records taken are kept"))
        << run.err.constData();
    ASSERT_TRUE(QFile::remove(disk.Path("filler")));
    const TCliRun convert = RunCliInProcess({"convert", journal, out});
    ASSERT_EQ(convert.exitCode, kExitOk) << convert.err.constData();
    TRecordTable packet;
    ASSERT_TRUE(LoadTableFromFile(out, packet).ok);
    ExpectNumbered(packet, kept.Count());
}

} // namespace
