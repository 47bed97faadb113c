// A recording never mixed with a file: a file opened while the cable delivers readings comes in
// whole, with every live reading before or after it; a recording left behind and restored at a
// start with --connect keeps the readings of the link in the same table and journal.

#include "records/JournalFormat.h"
#include "records/JournalStore.h"
#include "records/JournalWriter.h"
#include "records/RecordJournal.h"
#include "records/RecordTable.h"
#include "sim/SimCableOnBus.h"
#include "sim/SimSerialCable.h"
#include "support/TestFiles.h"
#include "support/WaitUntil.h"
#include "support_gui/WindowFixture.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <mutex>
#include <thread>
#include <vector>

namespace {

class FileWhileRecording : public WindowTest {
protected:
    void SetUp() override {
        hidBus.Plug(SimCableInterface(std::make_shared<TSimSerialCable>()));
        TFCOMMEnvironment environment;
        environment.journalFolder = dir.filePath(QStringLiteral("rx47"));
        MakeWindow(environment);
        QCoreApplication::processEvents(); // start-up steps after the window is up
        // The cable delivers as fast as the window takes readings: no limit to stop at.
        window->limitess->trigger();
    }
    void TearDown() override {
        if (window && window->USBCon->isChecked())
            window->USBCon->click();
        WindowTest::TearDown();
    }

    QTemporaryDir dir;
};

TEST_F(FileWhileRecording, AFileOpensWholeBetweenLiveReadings) {
    constexpr int kFileRecords = 200000;
    constexpr int kFirstFileNo = 5000000;
    QByteArray text = "No\tTime\t%RH\tTemp\tUnit\r\n";
    for (int i = 0; i < kFileRecords; ++i)
        text += QByteArray::number(kFirstFileNo + i) + "\t10:20\t45.6%RH\t23.4\t#\r\n";
    const QString path = dir.filePath(QStringLiteral("big.txt"));
    ASSERT_TRUE(WriteAll(path, text));
    TRecordTable& table = *window->cds1;

    window->USBCon->click();
    ASSERT_TRUE(WaitUntil([&] { return table.Count() >= 20; }));
    dialogs.openAnswers.push_back(path);
    window->OpenDataFiles->click();
    ASSERT_TRUE(window->FileWorkRunning());
    EXPECT_FALSE(window->OpenDataFiles->isEnabled()) << "busy: no second file command";
    EXPECT_TRUE(window->StateLine->text().startsWith("Opening ")) << "busy, and says so";
    ASSERT_TRUE(WaitUntil([&] { return !window->FileWorkRunning(); }));
    const int64_t afterOpen = table.Count();
    ASSERT_TRUE(WaitUntil([&] { return table.Count() >= afterOpen + 20; }));
    window->USBCon->click(); // disconnect
    QCoreApplication::processEvents();

    // Live records numbered 1, 2, 3, ... in one run; the file's block lies whole among them.
    int64_t fileStart = -1;
    int32_t liveNo = 1;
    for (int64_t row = 0; row < table.Count(); ++row) {
        const int32_t no = *table.NoAt(row);
        if (no == kFirstFileNo) {
            ASSERT_EQ(fileStart, -1) << "one block";
            fileStart = row;
            for (int i = 0; i < kFileRecords; ++i)
                ASSERT_EQ(table.NoAt(row + i), kFirstFileNo + i) << "file record " << i;
            row += kFileRecords - 1;
            continue;
        }
        ASSERT_EQ(no, liveNo++) << "live record at row " << row;
    }
    ASSERT_GT(fileStart, 0) << "live records before the file";
    EXPECT_GT(table.Count(), fileStart + kFileRecords) << "live records after it";
    EXPECT_EQ(table.Count(), kFileRecords + liveNo - 1);
    EXPECT_EQ(window->State.RecordCount, liveNo - 1);
    EXPECT_TRUE(window->OpenDataFiles->isEnabled());
    EXPECT_TRUE(dialogs.messages.empty());
}

// A save while the cable delivers: the file holds the table as it stood at the command, every
// reading that came meanwhile follows in the table once the file is written.
TEST_F(FileWhileRecording, ASaveWritesTheTableAsItStoodAndReadingsFollow) {
    TRecordTable& table = *window->cds1;
    window->USBCon->click();
    ASSERT_TRUE(WaitUntil([&] { return table.Count() >= 20; }));
    // A long table quickly (no reading comes in while this loop holds the event thread).
    for (int i = 0; i < 200000; ++i) {
        TRecord record;
        record.No = 1000000 + i;
        record.TextOf(TField::Time) = "10:20";
        record.TextOf(TField::Value) = "45.6%RH";
        table.Append(record);
    }
    ASSERT_TRUE(WaitUntil([&] { return table.Count() >= 200040; }));
    const QString path = dir.filePath(QStringLiteral("saved.txt"));
    dialogs.saveAnswers.push_back(path);
    window->saveas->click();
    const int64_t atTheCommand = table.Count();
    ASSERT_TRUE(window->FileWorkRunning());
    ASSERT_TRUE(WaitUntil([&] { return !window->FileWorkRunning(); }));
    ASSERT_TRUE(WaitUntil([&] { return table.Count() >= atTheCommand + 20; }))
        << table.Count() - atTheCommand << " readings after the save; link "
        << (window->USBCon->isChecked() ? "up" : "down") << "; "
        << dialogs.Texts().join(" | ").toStdString() << "; history: "
        << (window->HistoryListBox->count()
                ? window->HistoryListBox->item(window->HistoryListBox->count() - 1)
                      ->text()
                      .toStdString()
                : "");
    window->USBCon->click();
    ASSERT_EQ(dialogs.Texts(), QStringList{"Save table to specified file: " + path + " Scuss!"});
    EXPECT_EQ(ReadAll(path).count("\r\n"), atTheCommand + 1) << "the header and the table";
}

// A journal left behind with `count` records, as a crash leaves it.
std::vector<TRecord> LeaveBehind(const QString& folder, int count) {
    QDir().mkpath(folder);
    const QString path = TJournalStore(folder).NewJournalPath(
        QDateTime::currentDateTime().addSecs(-60), TJournalQuantity::Temperature);
    TJournalLineFormatter formatter;
    QByteArray text = JournalHeader(), line;
    std::vector<TRecord> written;
    for (int i = 0; i < count; ++i) {
        TRecord record;
        record.No = i + 1;
        record.TextOf(TField::Time) = "07:00";
        record.TextOf(TField::Value) = "40.5%RH";
        record.TextOf(TField::Range) = "-20.4";
        record.TextOf(TField::Unit) = "#";
        record.Received = 1'765'436'400'000 + i * 1000;
        formatter.Format(record, line);
        text += line;
        written.push_back(record);
    }
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    return written;
}

TEST_F(FileWhileRecording, RestoreWithConnectKeepsEveryReadingInOneTable) {
    window.reset();
    const QString folder = dir.filePath(QStringLiteral("rx47"));
    const std::vector<TRecord> written = LeaveBehind(folder, 30);
    dialogs.yesNoAnswers = {true};
    int64_t recordedWhileAsked = -1;
    dialogs.onQuestion = [&](const QString&) {
        // The user reads the question for a while; the program goes on meanwhile.
        QElapsedTimer reading;
        reading.start();
        while (reading.elapsed() < 300)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        recordedWhileAsked = window->cds1->Count();
    };
    TFCOMMEnvironment environment;
    environment.journalFolder = folder;
    MakeWindow(environment);
    window->AfterStartup([this] { window->USBCon->click(); }); // what --connect does
    TRecordTable& table = *window->cds1;
    ASSERT_TRUE(WaitUntil([&] { return table.Count() >= 30 + 20; }));
    window->USBCon->click();
    QCoreApplication::processEvents();

    EXPECT_EQ(recordedWhileAsked, 0) << "the link waits for the answer";
    for (int64_t row = 0; row < 30; ++row)
        ASSERT_EQ(table.At(row), written[size_t(row)]) << row;
    for (int64_t row = 30; row < table.Count(); ++row)
        ASSERT_EQ(table.NoAt(row), row + 1) << "live readings go on after the restored ones";
    const int64_t count = table.Count();
    window.reset(); // Exit
    const std::vector<TJournalEntry> journals = TJournalStore(folder).List();
    ASSERT_EQ(journals.size(), 1u) << "no journal split off";
    EXPECT_EQ(journals[0].end, TJournalEnd::Exit);
    EXPECT_EQ(SummarizeJournal(journals[0].path).records, count);
}

} // namespace

namespace {

// New, the quantity switch and a journal's first record leave every sync of the journal (file and
// folder) to other threads: the event thread never waits for the disk.
TEST_F(FileWhileRecording, JournalSyncsRunOffTheEventThread) {
    std::mutex mutex;
    std::vector<std::thread::id> syncThreads;
    SetJournalSyncObserver([&] {
        std::lock_guard lock(mutex);
        syncThreads.push_back(std::this_thread::get_id());
    });
    const auto offer = [this](const QByteArray& humidity) {
        window->State.HumidityText = humidity;
        window->State.TemperatureText = "23.4";
        window->State.UnitText = "#";
        window->INDataToTable();
    };
    offer("45.0%RH");
    window->RecordNew->click();
    offer("45.1%RH");
    window->RHORTEMP->click();
    offer("45.2%RH");
    window->Recording->Journal()->WaitForClosing();
    window.reset(); // Exit: its own ending is waited for too
    SetJournalSyncObserver({});
    std::lock_guard lock(mutex);
    // Three journals: each synced with its folder once made, and when it ended.
    EXPECT_GE(syncThreads.size(), 9u);
    for (const std::thread::id id : syncThreads)
        EXPECT_NE(id, std::this_thread::get_id());
    EXPECT_EQ(TJournalStore(dir.filePath(QStringLiteral("rx47"))).List().size(), 3u);
}

} // namespace
