// The audit log written on its own thread: entries from any thread are all written, each
// thread's in the order it handed them over, also when the writer is ended at once; the caller
// never waits for the writing; a log that cannot be written is told once and later entries are
// kept.

#include "records/AuditWriter.h"
#include "FilesTestSupport.h"
#include "records/ChainKey.h"
#include "records/ChainVerify.h"

#include <QTemporaryDir>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <thread>

namespace {

class AuditWriter : public ::testing::Test {
protected:
    QString Folder() const { return dir_.filePath(QStringLiteral("rx47")); }
    std::vector<TAuditEntry> Entries(const QString& path) const {
        QString error;
        std::vector<TAuditEntry> entries = ReadAuditLog(path, error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        return entries;
    }
    QTemporaryDir dir_;
};

TEST_F(AuditWriter, EntriesFromManyThreadsAreAllWrittenInTheOrderEachHandedThemOver) {
    ASSERT_TRUE(LoadOrMakeChainKey(Folder()).madeNew) << "made here: not an entry of the log";
    constexpr int kThreads = 4, kEach = 40;
    QString path;
    const QDateTime when(QDate(2026, 12, 12), QTime(10, 20), Qt::OffsetFromUTC, 3600);
    {
        TAuditWriter writer(Folder(),
                            [](const QString& message) { ADD_FAILURE() << message.toStdString(); });
        path = writer.Path();
        // Stamped by the caller (the C library's local time zone is not for many threads).
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&writer, t, when] {
                for (int i = 0; i < kEach; ++i)
                    writer.Append({when.addSecs(i),
                                   {},
                                   QStringLiteral("thread %1").arg(t),
                                   QString::number(i),
                                   QString::number(i + 1),
                                   QStringLiteral("why\t%1").arg(i)});
            });
        for (std::thread& thread : threads)
            thread.join();
        // Ended at once: the destructor writes what is still waiting.
    }
    const std::vector<TAuditEntry> entries = Entries(path);
    ASSERT_EQ(entries.size(), size_t(kThreads * kEach));
    std::map<QString, int> next;
    for (const TAuditEntry& e : entries) {
        EXPECT_EQ(e.oldValue, QString::number(next[e.what])) << e.what.toStdString();
        EXPECT_EQ(e.why, QStringLiteral("why\t%1").arg(next[e.what]));
        EXPECT_EQ(e.who, AuditLoginName());
        EXPECT_EQ(e.when, when.addSecs(next[e.what]));
        ++next[e.what];
    }
    EXPECT_EQ(next.size(), size_t(kThreads));
    QString reason;
    const TChainVerification chain =
        VerifyChain(path, ReadChainKey(Folder(), reason).value_or(QByteArray()));
    EXPECT_EQ(chain.verdict, TChainVerdict::Intact) << chain.what.toStdString();
    EXPECT_EQ(chain.lines, kThreads * kEach + 1);
}

TEST_F(AuditWriter, EntriesWorkedOutFromTheLogSeeEveryEntryHandedOverBefore) {
    ASSERT_TRUE(LoadOrMakeChainKey(Folder()).madeNew);
    TAuditWriter writer(Folder(), {});
    // "Last value" semantics: a change is logged only when it differs from the last one logged.
    const auto setTo = [&writer](const QString& value) {
        writer.AppendFromLog([value](const std::vector<TAuditEntry>& logged) {
            const QString last = logged.empty() ? QString() : logged.back().newValue;
            return last == value ? std::vector<TAuditEntry>{}
                                 : std::vector<TAuditEntry>{{{}, {}, "x", last, value, {}}};
        });
    };
    for (const char* value : {"1", "1", "2", "2", "2", "1"})
        setTo(QString::fromLatin1(value));
    writer.Flush();
    const std::vector<TAuditEntry> entries = Entries(writer.Path());
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].newValue, "1");
    EXPECT_EQ(entries[1].oldValue, "1");
    EXPECT_EQ(entries[1].newValue, "2");
    EXPECT_EQ(entries[2].newValue, "1");
    EXPECT_TRUE(entries[2].when.isValid());
    EXPECT_EQ(entries[2].who, AuditLoginName());
}

TEST_F(AuditWriter, ALogThatCannotBeWrittenIsToldOnceWithoutHoldingUpTheCaller) {
    // The state folder's parent is a file: nothing can be made below it.
    const QString blocked = dir_.filePath(QStringLiteral("blocked"));
    ASSERT_TRUE(WriteAll(blocked, "a file"));
    std::mutex mutex;
    QStringList told;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    TAuditWriter writer(blocked + QStringLiteral("/rx47"), [&](const QString& message) {
        {
            const std::lock_guard lock(mutex);
            told.append(message);
        }
        released.wait(); // the user has not read it yet: the writer is held here
    });
    writer.Append(QStringLiteral("a"), {}, {});
    // While the writer is held, entries are still taken at once.
    for (int i = 0; i < 100; ++i)
        writer.Append(QStringLiteral("b"), QString::number(i), {});
    release.set_value();
    writer.Flush();
    {
        const std::lock_guard lock(mutex);
        ASSERT_EQ(told.size(), 1) << "told once";
        EXPECT_TRUE(told.front().contains("audit trail cannot be written"))
            << told.front().toStdString();
        EXPECT_TRUE(told.front().contains("Recording goes on")) << told.front().toStdString();
    }

    // Mended, the entries after it are kept, and nothing more is told.
    ASSERT_TRUE(QFile::remove(blocked));
    writer.Append(QStringLiteral("c"), QStringLiteral("1"), QStringLiteral("2"));
    writer.Flush();
    const std::vector<TAuditEntry> entries = Entries(writer.Path());
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().what, QStringLiteral("c"));
    const std::lock_guard lock(mutex);
    EXPECT_EQ(told.size(), 1);
}

} // namespace
