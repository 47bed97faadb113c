// The audit trail: entries read back as written, whoever appends; a key made anew starts a new
// log and keeps the old one aside; a log that cannot be written is said once and loses nothing
// else.

#include "records/AuditLog.h"
#include "FilesTestSupport.h"
#include "records/ChainKey.h"
#include "records/ChainVerify.h"
#include "records/LineChain.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

int SplitCount(const QByteArray& text) {
    return int(text.count('\n'));
}

class AuditLog : public ::testing::Test {
protected:
    QString Folder() const { return dir_.filePath(QStringLiteral("rx47")); }
    TChainVerification Verify(const QString& path) const {
        QString reason;
        return VerifyChain(path, ReadChainKey(Folder(), reason).value_or(QByteArray()));
    }
    QTemporaryDir dir_;
};

TEST_F(AuditLog, EntriesReadBackAsWrittenWhoeverAppendsAndTheLogStaysIntact) {
    const QDateTime when =
        QDateTime(QDate(2026, 12, 12), QTime(10, 20, 31, 123), Qt::OffsetFromUTC, 3600);
    const std::vector<TAuditEntry> written = {
        {when,
         QStringLiteral("anna"),
         QStringLiteral("high limit"),
         QStringLiteral("8"),
         QStringLiteral("9"),
         {}},
        {when.addSecs(60), QStringLiteral("bo"), QStringLiteral("acknowledge temperature"),
         QStringLiteral("alarm"), QStringLiteral("acknowledged"),
         QStringLiteral("door\topen \\ \"5 min\"\nclosed; Grad °C")},
        {when.addSecs(120),
         QStringLiteral("anna"),
         QStringLiteral("New"),
         QStringLiteral("12 records"),
         {},
         {}},
    };
    ASSERT_TRUE(LoadOrMakeChainKey(Folder()).madeNew) << "made here: not an entry of the log";
    // Two writers (the window and rx47-cli) take turns on the same log.
    TAuditLog window(Folder()), cli(Folder());
    for (size_t i = 0; i < written.size(); ++i)
        EXPECT_FALSE((i % 2 ? cli : window).Append(written[i]));
    QString error;
    const std::vector<TAuditEntry> read = ReadAuditLog(window.Path(), error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_EQ(read.size(), written.size());
    for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].when, written[i].when);
        EXPECT_EQ(read[i].who, written[i].who);
        EXPECT_EQ(read[i].what, written[i].what);
        EXPECT_EQ(read[i].oldValue, written[i].oldValue);
        EXPECT_EQ(read[i].newValue, written[i].newValue);
        EXPECT_EQ(read[i].why, written[i].why);
    }
    EXPECT_EQ(SplitCount(ReadAll(window.Path())), 4) << "one line an entry, after the header";
    const TChainVerification result = Verify(window.Path());
    EXPECT_EQ(result.verdict, TChainVerdict::Intact) << result.what.toStdString();
    EXPECT_TRUE(result.sealed);

    // An entry without a name is the login name's.
    EXPECT_FALSE(
        window.Append(QStringLiteral("interval"), QStringLiteral("10"), QStringLiteral("5")));
    EXPECT_EQ(ReadAuditLog(window.Path(), error).back().who, AuditLoginName());
    EXPECT_FALSE(AuditLoginName().isEmpty());
}

TEST_F(AuditLog, ANewKeyIsAnEntryOfANewLogAndTheOldLogIsKeptAsideUnverifiable) {
    TAuditLog log(Folder());
    EXPECT_FALSE(
        log.Append(QStringLiteral("high limit"), QStringLiteral("8"), QStringLiteral("9")));
    QString error;
    EXPECT_EQ(ReadAuditLog(log.Path(), error).front().what, QStringLiteral("chain key"))
        << "the first key of an installation is made and logged";

    ASSERT_TRUE(WriteAll(ChainKeyPath(Folder()), "damaged"));
    EXPECT_FALSE(log.Append(QStringLiteral("low limit"), QStringLiteral("2"), QStringLiteral("3")));
    const std::vector<TAuditEntry> fresh = ReadAuditLog(log.Path(), error);
    ASSERT_EQ(fresh.size(), 2u);
    EXPECT_EQ(fresh[0].what, QStringLiteral("chain key"));
    EXPECT_TRUE(fresh[0].oldValue.contains("damaged")) << fresh[0].oldValue.toStdString();
    EXPECT_EQ(fresh[1].what, QStringLiteral("low limit"));
    EXPECT_EQ(Verify(log.Path()).verdict, TChainVerdict::Intact);

    const QStringList aside =
        QDir(Folder()).entryList({QStringLiteral("audit-until-*.txt")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    const QString old = QDir(Folder()).filePath(aside.front());
    EXPECT_EQ(ReadAuditLog(old, error).back().what, QStringLiteral("high limit"));
    const TChainVerification oldResult = Verify(old);
    EXPECT_EQ(oldResult.verdict, TChainVerdict::CannotVerify);
    EXPECT_TRUE(VerificationText(oldResult).startsWith("cannot be verified"));
}

TEST_F(AuditLog, ALogThatCannotBeWrittenIsSaidOnceAndLaterEntriesAreKept) {
    ASSERT_TRUE(WriteAll(dir_.filePath(QStringLiteral("blocked")), "a file"));
    TAuditLog log(dir_.filePath(QStringLiteral("blocked/rx47")));
    const std::optional<QString> first = log.Append(QStringLiteral("a"), {}, {});
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->contains("audit trail cannot be written")) << first->toStdString();
    EXPECT_FALSE(log.Append(QStringLiteral("b"), {}, {})) << "said once";

    QFile::remove(dir_.filePath(QStringLiteral("blocked")));
    EXPECT_FALSE(log.Append(QStringLiteral("c"), {}, {}));
    QString error;
    const std::vector<TAuditEntry> entries = ReadAuditLog(log.Path(), error);
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().what, QStringLiteral("c"));

    ASSERT_TRUE(QFile::setPermissions(log.Path(), QFileDevice::ReadOwner));
    if (QFileInfo(log.Path()).isWritable())
        GTEST_SKIP() << "running as root: permissions do not stop the write";
    EXPECT_TRUE(log.Append(QStringLiteral("d"), {}, {})) << "said again after it had worked";
}

TEST_F(AuditLog, ADamagedLineEndsTheReadingWithItsNumberAndKeepsTheEntriesBefore) {
    TAuditLog log(Folder());
    EXPECT_FALSE(log.Append(QStringLiteral("a"), {}, {}));
    QByteArray text = ReadAll(log.Path());
    ASSERT_TRUE(WriteAll(log.Path(), text + "not an entry\n" + text.mid(text.indexOf('\n') + 1)));
    QString error;
    EXPECT_EQ(ReadAuditLog(log.Path(), error).size(), 2u);
    EXPECT_TRUE(error.contains("line 4")) << error.toStdString();
}

} // namespace
