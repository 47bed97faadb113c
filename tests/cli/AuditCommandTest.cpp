// rx47-cli audit: the audit trail as a tab-separated table.

#include "CliTestSupport.h"
#include "records/AuditLog.h"
#include "records/JournalStore.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(AuditCommand, PrintsTheTrailAndFailsOnAMissingOrDamagedOne) {
    QTemporaryDir state;
    const QByteArray oldState = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
    TAuditLog log(DefaultJournalFolder());
    const QDateTime when(QDate(2026, 12, 12), QTime(10, 20, 31, 5), Qt::OffsetFromUTC, 3600);
    ASSERT_FALSE(log.Append({when, QStringLiteral("anna"), QStringLiteral("high limit"),
                             QStringLiteral("8"), QStringLiteral("9"), QStringLiteral("a\tb")}));

    const TCliRun run = RunCliInProcess({"audit"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QList<QByteArray> lines = run.out.split('\n');
    ASSERT_EQ(lines.size(), 4); // header, the new key, the entry, ""
    EXPECT_EQ(lines[0], "When\tWho\tWhat\tOld\tNew\tWhy");
    EXPECT_TRUE(lines[1].contains("\tchain key\t"));
    EXPECT_EQ(lines[2], "2026-12-12T10:20:31.005+01:00\tanna\thigh limit\t8\t9\ta\\tb");

    const TCliRun missing = RunCliInProcess({"audit", state.filePath(QStringLiteral("none.txt"))});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains("none.txt")) << missing.err.toStdString();
    EXPECT_EQ(RunCliInProcess({"audit", "a", "b"}).exitCode, 2);
    qputenv("XDG_STATE_HOME", oldState);
}

} // namespace
