// rx47-cli verify: one line per file, exit code 1 unless every file is intact.

#include "CliTestSupport.h"
#include "cli/ServeJournal.h"
#include "records/ChainVerify.h"
#include "records/JournalStore.h"
#include "records/LineChain.h"
#include "records/RecordJournal.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(VerifyCommand, SaysForEachFileIntactOrItsFirstBadLineAndFailsUnlessAllAreIntact) {
    QTemporaryDir state;
    const QByteArray oldState = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
    TRecordJournal journal;
    journal.Begin(TJournalQuantity::Humidity);
    for (int32_t no = 1; no <= 3; ++no) {
        TRecord r;
        r.No = no;
        r.Text = {QByteArray("10:20"), QByteArray::number(40 + no) + ".0%RH", QByteArray("23.4"),
                  QByteArray("#")};
        r.Received = 1'765'470'336'123 + no;
        ASSERT_FALSE(journal.Record(r));
    }
    journal.End(TJournalEnd::Exit);
    const QString intact = TJournalStore().List().front().path;
    const QString altered = state.filePath(QStringLiteral("altered.txt"));
    QByteArray text = ReadFile(intact);
    ASSERT_TRUE(QFile::copy(ChainPathOf(intact), ChainPathOf(altered)));
    QFile out(altered);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(text.replace("42.0%RH", "42.5%RH"));
    out.close();

    const TCliRun good = RunCliInProcess({"verify", intact});
    EXPECT_EQ(good.exitCode, 0) << good.err.toStdString();
    EXPECT_EQ(good.out, (intact + ": intact: 4 lines, sealed\n").toLocal8Bit());

    const TCliRun bad = RunCliInProcess({"verify", intact, altered, "missing.txt"});
    EXPECT_EQ(bad.exitCode, 1);
    const QList<QByteArray> lines = bad.out.split('\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines[0].endsWith(": intact: 4 lines, sealed"));
    EXPECT_EQ(lines[1], (altered + ": altered: line 3 was changed").toLocal8Bit());
    EXPECT_TRUE(lines[2].startsWith("missing.txt: cannot be verified")) << lines[2].toStdString();

    // Without the installation's key nothing can be verified.
    QFile::remove(state.filePath(QStringLiteral("rx47/chain.key")));
    const TCliRun noKey = RunCliInProcess({"verify", intact});
    EXPECT_EQ(noKey.exitCode, 1);
    EXPECT_TRUE(noKey.out.contains("cannot be verified: this installation has no key"))
        << noKey.out.toStdString();

    const TCliRun usage = RunCliInProcess({"verify"});
    EXPECT_EQ(usage.exitCode, 2);
    qputenv("XDG_STATE_HOME", oldState);
}

TEST(VerifyCommand, ServiceJournalsAreChainedWithTheKeyOfTheServiceStateFolder) {
    QTemporaryDir state;
    QString path;
    {
        TServeJournal journal(state.filePath(QStringLiteral("fridge")));
        TRecord r;
        r.No = 1;
        r.Text = {QByteArray("10:20"), QByteArray("41.0%RH"), QByteArray("23.4"), QByteArray("#")};
        r.Received = 1'765'470'336'123;
        ASSERT_FALSE(journal.Record(r));
        ASSERT_FALSE(journal.End());
        path = TJournalStore(state.filePath(QStringLiteral("fridge"))).List().front().path;
    }
    const TCliRun run = RunCliInProcess({"verify", "--state", state.path(), path});
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(run.out.endsWith(": intact: 2 lines, sealed\n")) << run.out.toStdString();
}

} // namespace
