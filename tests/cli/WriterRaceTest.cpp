// convert racing a live `record` on the same file: the recording holds its file for the whole
// run, convert is refused with "in use" and leaves it alone, and the recording ends with every
// record it took and none of convert's.

#include "CliTestSupport.h"

#include "cli/ExitCodes.h"
#include "records/DataFiles.h"
#include "records/RecordTable.h"
#include "support/TestFiles.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// Seven records numbered 101 to 107: foreign to any recording.
QByteArray ForeignTable() {
    QByteArray text = "No\tTime\t%RH\tTemp\tUnit\r\n";
    for (int no = 101; no <= 107; ++no)
        text += QByteArray::number(no) + "\t10:20\t99.9%RH\t-88.8\t#\r\n";
    return text;
}

class WriterRace : public ::testing::TestWithParam<const char*> {};

TEST_P(WriterRace, ConvertIsRefusedWhileRecordHoldsTheFile) {
    QTemporaryDir dir;
    const QString live = dir.filePath(QStringLiteral("live.") + GetParam());
    const QString base = dir.filePath("base.txt");
    ASSERT_TRUE(WriteAll(base, ForeignTable()));

    QProcess record;
    record.start(CliProgramPath(), {"record", "--out", live, "--simulate"});
    ASSERT_TRUE(record.waitForStarted(60000));
    QElapsedTimer clock;
    clock.start();
    // The run holds its file from before its first reading; let it take a few.
    while (!QFile::exists(live) && clock.elapsed() < 60000)
        record.waitForFinished(20);
    record.waitForFinished(2500);
    ASSERT_EQ(record.state(), QProcess::Running) << record.readAllStandardError().constData();

    const TCliRun convert = RunCliProgram({"convert", base, live});
    EXPECT_EQ(convert.exitCode, kExitFailed);
    EXPECT_TRUE(convert.err.contains("in use")) << convert.err.constData();

    ::kill(pid_t(record.processId()), SIGTERM);
    ASSERT_TRUE(record.waitForFinished(60000));
    EXPECT_EQ(record.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(record.exitCode(), kExitOk) << record.readAllStandardError().constData();

    EXPECT_FALSE(ReadAll(live).contains("-88.8"));
    if (live.endsWith(".csv"))
        return;
    TRecordTable table;
    const TLoadOutcome loaded = LoadTableFromFile(live, table);
    ASSERT_TRUE(loaded.ok) << loaded.reason.toStdString();
    ASSERT_GE(table.Count(), 2);
    for (int64_t row = 0; row < table.Count(); ++row)
        EXPECT_EQ(table.At(row).No, int32_t(row + 1)) << "record " << row;
}

INSTANTIATE_TEST_SUITE_P(Formats, WriterRace, ::testing::Values("txt", "xml", "csv"),
                         [](const auto& format) { return std::string(format.param); });

} // namespace
