// One lock for every writer of a data file: while another program holds a file (here flock(1),
// as a recording holds its output), every writer of this program is refused with "in use" and
// the file stays as it was; once the lock is gone, the same writes succeed.

#include "FilesTestSupport.h"
#include "base/FileWrite.h"
#include "records/CsvExport.h"
#include "records/DataFiles.h"
#include "records/JournalWriter.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/file.h>

namespace {

// Another process holding the file's lock until it is ended.
class TOtherHolder {
public:
    explicit TOtherHolder(const QString& path) {
        process_.start(QStringLiteral("flock"),
                       {QStringLiteral("-x"), QStringLiteral("--no-fork"), path,
                        QStringLiteral("-c"), QStringLiteral("echo locked; exec sleep 60")});
        process_.waitForReadyRead(10000);
    }
    ~TOtherHolder() {
        process_.kill();
        process_.waitForFinished();
    }
    bool Holds() { return process_.state() == QProcess::Running; }

private:
    QProcess process_;
};

struct TWriter {
    const char* name;
    // Writes the file; the error text, empty on success.
    std::function<QString(const QString& path)> write;
};

const std::vector<TWriter>& Writers() {
    static const std::vector<TWriter> writers = {
        {"save as text",
         [](const QString& path) {
             TRecordTable table;
             FillSample(table);
             const TSaveOutcome saved = SaveTableToFile(table, path + ".txt");
             return saved.kind == TSaveOutcome::TKind::Saved ? QString() : saved.message;
         }},
        {"save as packet",
         [](const QString& path) {
             TRecordTable table;
             FillSample(table);
             const TSaveOutcome saved = SaveTableToFile(table, path + ".xml");
             return saved.kind == TSaveOutcome::TKind::Saved ? QString() : saved.message;
         }},
        {"export CSV",
         [](const QString& path) {
             TRecordTable table;
             FillSample(table);
             return ExportTableToCsv(table, path + ".csv", TCsvStyle::ForDecimalSeparator("."));
         }},
        {"whole file (picture, report)",
         [](const QString& path) { return WriteWholeFile(path + ".pdf", "%PDF-"); }},
        {"append (recording)",
         [](const QString& path) {
             TAppendFile file;
             QString error;
             if (file.Open(path + ".log", error))
                 file.Append("record\r\n", error);
             return error;
         }},
        {"journal",
         [](const QString& path) {
             TJournalWriter journal;
             QString error;
             journal.Continue(path + ".journal", 0, error);
             return error;
         }},
    };
    return writers;
}

TEST(WriterLock, EveryWriterIsRefusedWhileAnotherProgramHoldsTheFile) {
    QTemporaryDir dir;
    for (const TWriter& writer : Writers()) {
        SCOPED_TRACE(writer.name);
        const QString base = dir.filePath(QString::fromLatin1(writer.name).replace(' ', '_'));
        for (const char* extension : {".txt", ".xml", ".csv", ".pdf", ".log", ".journal"}) {
            const QString candidate = base + QLatin1String(extension);
            ASSERT_TRUE(WriteAll(candidate, "the other program's\r\n"));
        }
        {
            // Every name the writers use, each held by its own process.
            std::vector<std::unique_ptr<TOtherHolder>> holders;
            for (const char* extension : {".txt", ".xml", ".csv", ".pdf", ".log", ".journal"})
                holders.push_back(std::make_unique<TOtherHolder>(base + QLatin1String(extension)));
            for (auto& holder : holders)
                ASSERT_TRUE(holder->Holds());
            const QString error = writer.write(base);
            EXPECT_TRUE(error.contains("in use")) << error.toStdString();
            for (const char* extension : {".txt", ".xml", ".csv", ".pdf", ".log", ".journal"})
                EXPECT_EQ(ReadAll(base + QLatin1String(extension)), "the other program's\r\n");
        }
        EXPECT_EQ(writer.write(base).toStdString(), "");
    }
    // No temporary file is left behind by a refused replace.
    for (const QString& name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden))
        EXPECT_FALSE(name.endsWith(".tmp")) << name.toStdString();
}

// A recording's file is not replaced under it, and its own end (a packet written over the file it
// holds) is.
TEST(WriterLock, ARecordingHoldsItsFileAndMayReplaceItItself) {
    QTemporaryDir dir;
    const QString path = dir.filePath("live.txt");
    ASSERT_TRUE(WriteAll(path, "old\n"));
    ASSERT_EQ(WriteWholeFile(path, "new\n"), QString());
    TAppendFile file;
    QString error;
    ASSERT_TRUE(file.Open(path, error)) << error.toStdString();
    EXPECT_FALSE(WriteWholeFile(path, "third\n").isEmpty());
    ASSERT_TRUE(file.Append("more\n", error));
    EXPECT_EQ(ReadAll(path), "new\nmore\n");
    // The writer's own lock: its own replace goes through.
    TReplaceFile own(path);
    own.HeldLock(file);
    ASSERT_TRUE(own.Open() && own.Write("mine\n") && own.Commit()) << own.Error().toStdString();
    EXPECT_EQ(ReadAll(path), "mine\n");
}

} // namespace
