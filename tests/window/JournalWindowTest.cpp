// The window's recording journal: every record goes to the journal of the table's life, New,
// the quantity switch and Exit end it with their reason, a recording left behind is offered back
// at start-up and goes on where it stopped, kept recordings open in a viewer from "Recent
// Recordings...", and a journal that cannot be written is said once while recording goes on.

#include "app/RecordingViewer.h"
#include "display/HistoryChart.h"
#include "display/TChartControl.h"
#include "records/JournalFormat.h"
#include "records/JournalStore.h"
#include "records/RecordJournal.h"
#include "records/RecordTable.h"
#include "support/WaitUntil.h"
#include "support_gui/WindowFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

namespace {

constexpr TReceivedTime kMorning = 1'765'436'400'000; // 2025-12-11 07:00 UTC

class JournalWindow : public WindowTest {
protected:
    void SetUp() override { Start(); }
    // A window on the test's journal folder, its start-up steps run.
    void Start(const QString& folder = {}) {
        TFCOMMEnvironment environment;
        environment.journalFolder = folder.isEmpty() ? Folder() : folder;
        MakeWindow(environment);
        QCoreApplication::processEvents();
        // A recording left behind is read back off the event thread.
        ASSERT_TRUE(WaitUntil([&] { return !window->FileWorkRunning(); }));
    }
    QString Folder() const { return QDir(dir.path()).filePath("rx47"); }
    void Offer(const QByteArray& humidity) {
        window->State.HumidityText = humidity;
        window->State.TemperatureText = "-23.4";
        window->State.UnitText = "#";
        window->State.ChartValue = 1.0f;
        window->INDataToTable();
    }
    std::vector<TJournalEntry> Journals() const { return TJournalStore(Folder()).List(); }
    // A journal of `count` records numbered from 1 with every third number skipped, as a crash
    // leaves it: no ending in the name, the last line cut short.
    QString LeaveBehind(int count, TJournalQuantity quantity) {
        QDir().mkpath(Folder());
        const QString path = TJournalStore(Folder()).NewJournalPath(
            QDateTime::currentDateTime().addSecs(-3600), quantity);
        TJournalLineFormatter formatter;
        QByteArray text = JournalHeader(), line;
        int32_t no = 0;
        for (int i = 0; i < count; ++i) {
            no += (i % 3 == 2) ? 2 : 1;
            TRecord record;
            record.No = no;
            record.TextOf(TField::Time) = "07:00";
            record.TextOf(TField::Value) = QByteArray::number(40 + i % 10) + ".5%RH";
            record.TextOf(TField::Range) = "-2" + QByteArray::number(i % 10) + ".4";
            record.TextOf(TField::Unit) = "#";
            record.Received = kMorning + i * 1000;
            formatter.Format(record, line);
            text += line;
            written.push_back(record);
        }
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text + "9\t07:0");
        return path;
    }

    QTemporaryDir dir;
    std::vector<TRecord> written;
};

TEST_F(JournalWindow, EveryRecordGoesToTheJournalAndEachLifeEndsWithItsReason) {
    Offer("45.3%RH");
    Offer("45.4%RH");
    ASSERT_EQ(Journals().size(), 1u);
    EXPECT_EQ(Journals()[0].end, TJournalEnd::None);
    EXPECT_EQ(SummarizeJournal(Journals()[0].path).records, 2);
    EXPECT_NE(window->cds1->ReceivedAt(0), kNoReceivedTime);

    window->RecordNewClick();
    Offer("45.5%RH");
    window->RHORTEMP->click(); // to temperature: the table and the life end
    Offer("45.6%RH");
    window.reset(); // Exit
    std::vector<TJournalEntry> journals = Journals();
    ASSERT_EQ(journals.size(), 3u); // newest first
    EXPECT_EQ(journals[0].end, TJournalEnd::Exit);
    EXPECT_EQ(journals[0].quantity, TJournalQuantity::Temperature);
    EXPECT_EQ(journals[1].end, TJournalEnd::Switch);
    EXPECT_EQ(journals[1].quantity, TJournalQuantity::Humidity);
    EXPECT_EQ(journals[2].end, TJournalEnd::New);
    EXPECT_EQ(SummarizeJournal(journals[2].path).records, 2);
    EXPECT_EQ(SummarizeJournal(journals[1].path).records, 1);
    EXPECT_TRUE(dialogs.questions.isEmpty()) << "Exit and the switch ask nothing";
}

TEST_F(JournalWindow, ARestoredRecordingComesBackAsRecordedAndGoesOn) {
    window.reset();
    const QString path = LeaveBehind(150, TJournalQuantity::Temperature);
    dialogs.yesNoAnswers = {true};
    Start();
    ASSERT_EQ(dialogs.questions.size(), 1);
    EXPECT_TRUE(dialogs.questions[0].contains("150 records")) << dialogs.questions[0].toStdString();
    TRecordTable& table = *window->cds1;
    ASSERT_EQ(table.Count(), 150);
    for (int64_t i = 0; i < 150; ++i)
        ASSERT_EQ(table.At(i), written[size_t(i)]) << i;
    EXPECT_TRUE(window->RHORTEMP->isChecked()) << "plotted as it was: temperature";
    EXPECT_EQ(window->Bt10->text(), "2") << "150 points at 100 per page";
    EXPECT_EQ(window->Chart->PageCount(), 2);
    EXPECT_EQ(window->State.RecordCount, 150);
    EXPECT_EQ(window->State.RecordNo, *written.back().No + 1);

    Offer("50.0%RH");
    ASSERT_EQ(table.Count(), 151);
    EXPECT_EQ(table.NoAt(150), *written.back().No + 1);
    // The same journal goes on: its cut line is gone, the new record follows.
    const TJournalSummary summary = SummarizeJournal(path);
    EXPECT_FALSE(summary.tornEnd);
    EXPECT_EQ(summary.records, 151);
    window.reset();
    ASSERT_EQ(Journals().size(), 1u);
    EXPECT_EQ(Journals()[0].end, TJournalEnd::Exit);
}

// The journal is read back by a worker while the window shows that it is busy: the state line
// says so, the file commands wait, and a reading meanwhile follows the restored records.
TEST_F(JournalWindow, ARestoreIsReadOffTheEventThreadBehindTheBusyState) {
    window.reset();
    const int kLeft = 300000; // long enough to be read while the window is looked at
    LeaveBehind(kLeft, TJournalQuantity::Humidity);
    dialogs.yesNoAnswers = {true};
    QString busyLine;
    bool openWaits = false;
    int64_t rowsWhileBusy = -1;
    dialogs.onQuestion = [&](const QString&) {
        window->limitess->trigger(); // more records than the default limit come back
        // Just after the answer: the restore has started.
        QTimer::singleShot(0, [&] {
            busyLine = window->StateLine->text();
            if (const QByteArray folder = qgetenv("RX47_SCREENSHOT_DIR"); !folder.isEmpty())
                window->grab().save(QString::fromLocal8Bit(folder) + "/restoring.png");
            openWaits = !window->OpenDataFiles->isEnabled();
            rowsWhileBusy = window->cds1->Count();
            Offer("50.0%RH");
        });
    };
    TFCOMMEnvironment environment;
    environment.journalFolder = Folder();
    MakeWindow(environment);
    ASSERT_TRUE(WaitUntil([&] { return rowsWhileBusy >= 0 && !window->FileWorkRunning(); }));
    EXPECT_TRUE(busyLine.startsWith("Restoring ")) << busyLine.toStdString();
    EXPECT_TRUE(openWaits);
    EXPECT_EQ(rowsWhileBusy, 0) << "the records come from the worker, later";
    EXPECT_TRUE(window->OpenDataFiles->isEnabled());
    EXPECT_TRUE(window->StateLine->text().isEmpty()) << window->StateLine->text().toStdString();
    ASSERT_EQ(window->cds1->Count(), kLeft + 1);
    EXPECT_EQ(window->cds1->At(kLeft - 1), written.back());
    EXPECT_EQ(window->cds1->At(kLeft).TextOf(TField::Value), "50.0%RH")
        << "the reading taken meanwhile follows";
}

TEST_F(JournalWindow, DecliningKeepsTheRecordingAmongTheRecentOnes) {
    window.reset();
    LeaveBehind(5, TJournalQuantity::Humidity);
    dialogs.yesNoAnswers = {false};
    Start();
    EXPECT_EQ(dialogs.questions.size(), 1);
    EXPECT_EQ(window->cds1->Count(), 0);
    ASSERT_EQ(Journals().size(), 1u);
    EXPECT_EQ(Journals()[0].end, TJournalEnd::Crash);

    // Asked once only: the next start finds nothing left behind.
    window.reset();
    Start();
    EXPECT_EQ(dialogs.questions.size(), 1);

    // "Recent Recordings..." lists it (at once, from its name) and opens it in a viewer of its
    // own: the live table, its numbering and its journal stay as they were.
    Offer("45.3%RH"); // a recording of this run (being written: not listed)
    dialogs.recordingAnswers = {Journals().back().path};
    window->RecentRecordings1->trigger();
    ASSERT_EQ(dialogs.recordingLists.size(), 1u);
    ASSERT_EQ(dialogs.recordingLists[0].size(), 1u);
    const TRecordingListItem& item = dialogs.recordingLists[0][0];
    EXPECT_EQ(item.quantity, "%RH");
    EXPECT_EQ(item.how, "crash");
    EXPECT_FALSE(item.started.isEmpty());
    const QList<TRecordingViewer*> viewers = window->findChildren<TRecordingViewer*>();
    ASSERT_EQ(viewers.size(), 1);
    TRecordingViewer& viewer = *viewers[0];
    ASSERT_TRUE(WaitUntil([&] { return !viewer.Loading(); }));
    ASSERT_EQ(viewer.Table().Count(), 5);
    EXPECT_EQ(viewer.Table().At(0), written[0]);
    EXPECT_EQ(viewer.Chart()->Values().size(), 5u) << "every record charted";
    EXPECT_TRUE(viewer.StatisticsLabel()->text().contains("5 readings"))
        << viewer.StatisticsLabel()->text().toStdString();
    Offer("45.4%RH"); // recording goes on beside the viewer
    ASSERT_EQ(window->cds1->Count(), 2);
    EXPECT_EQ(window->cds1->NoAt(0), 1);
    EXPECT_EQ(window->cds1->NoAt(1), 2);
    EXPECT_EQ(window->State.RecordNo, 3);
    EXPECT_EQ(window->State.RecordCount, 2);
    EXPECT_EQ(viewer.Table().Count(), 5);
}

// Recording stops at the record limit: the window says so in red on its state line and the
// journal ends "-limit"; a higher limit takes the line away and recording goes on.
TEST_F(JournalWindow, TheRecordLimitIsSaidAndEndsTheJournal) {
    window->N10001->trigger(); // 1000
    window->State.RecordCount = 998;
    Offer("45.3%RH");
    EXPECT_TRUE(window->StateLine->text().isEmpty());
    Offer("45.4%RH"); // the 1000th
    Offer("45.5%RH"); // refused
    EXPECT_EQ(window->cds1->Count(), 2);
    EXPECT_EQ(window->StateLine->text(), "Record limit 1000 reached: recording has stopped");
    EXPECT_TRUE(window->StateLine->toolTip().contains("higher limit")) << "and how it goes on";
    window->Recording->Journal()->WaitForClosing();
    std::vector<TJournalEntry> journals = Journals();
    ASSERT_EQ(journals.size(), 1u);
    EXPECT_EQ(journals[0].end, TJournalEnd::Limit);
    EXPECT_TRUE(journals[0].path.endsWith("-limit.txt")) << journals[0].path.toStdString();
    EXPECT_EQ(SummarizeJournal(journals[0].path).records, 2);

    window->limitess->trigger();
    EXPECT_TRUE(window->StateLine->text().isEmpty()) << "no longer true: not said";
    Offer("45.6%RH");
    EXPECT_EQ(window->cds1->Count(), 3);
    window->N10001->trigger(); // below the count: said again at once
    EXPECT_TRUE(window->StateLine->text().startsWith("Record limit 1000 reached"));
    window->RecordNewClick();
    EXPECT_TRUE(window->StateLine->text().isEmpty()) << "New clears what it was about";
}

TEST_F(JournalWindow, AJournalThatCannotBeWrittenIsSaidOnceAndRecordingGoesOn) {
    QFile blocker(QDir(dir.path()).filePath("blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Start(QDir(dir.path()).filePath("blocked/rx47"));
    for (int i = 0; i < 3; ++i)
        Offer(QByteArray::number(40 + i) + ".0%RH");
    QCoreApplication::processEvents(); // the message comes after the handler
    EXPECT_EQ(window->cds1->Count(), 3);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].text.contains("cannot be written"));
    EXPECT_TRUE(dialogs.messages[0].text.contains(dir.path())) << "says where";
}

// A line that cannot be read between good ones (a damaged disk, an editor): every readable
// record comes back, the message says which line was skipped, and the journal goes on.
TEST_F(JournalWindow, ARestoreReadsPastABadLineAndSaysWhichItSkipped) {
    window.reset();
    const QString path = LeaveBehind(6, TJournalQuantity::Humidity);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = file.readAll().split('\n');
    file.close();
    lines.insert(3, "3 07:00 bad line of seven items\r"); // line 4 of the file
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(lines.join('\n'));
    file.close();
    dialogs.yesNoAnswers = {true};
    Start();
    ASSERT_EQ(dialogs.questions.size(), 1);
    EXPECT_TRUE(dialogs.questions[0].contains("6 records")) << dialogs.questions[0].toStdString();
    ASSERT_EQ(window->cds1->Count(), 6);
    for (int64_t i = 0; i < 6; ++i)
        EXPECT_EQ(window->cds1->At(i), written[size_t(i)]) << i;
    QCoreApplication::processEvents(); // said after the start-up
    // The skipped line is said once; this hand-written journal has no chain beside it, which the
    // journal's writer says too when it goes on in it.
    const QString skipped = path + ": 1 line could not be read and was skipped (line 4).";
    QStringList others;
    int skippedSaid = 0;
    for (const auto& message : dialogs.messages) {
        if (message.text == skipped)
            ++skippedSaid;
        else
            others << message.text;
    }
    EXPECT_EQ(skippedSaid, 1);
    ASSERT_LE(others.size(), 1) << others.join('\n').toStdString();
    if (!others.isEmpty()) {
        EXPECT_TRUE(others[0].contains("cannot be verified")) << others[0].toStdString();
    }
    Offer("50.0%RH");
    EXPECT_EQ(SummarizeJournal(path).records, 7);
}

// Two recordings left behind: each start offers one, until each is restored or declined.
TEST_F(JournalWindow, EveryRecordingLeftBehindIsOfferedInTurn) {
    window.reset();
    const QString older = LeaveBehind(2, TJournalQuantity::Humidity);
    const QString newer = TJournalStore(Folder()).NewJournalPath(QDateTime::currentDateTime(),
                                                                 TJournalQuantity::Humidity);
    ASSERT_TRUE(QFile::copy(older, newer));
    dialogs.yesNoAnswers = {false, false};
    Start();
    ASSERT_EQ(dialogs.questions.size(), 1);
    window.reset();
    Start();
    ASSERT_EQ(dialogs.questions.size(), 2);
    window.reset();
    Start();
    EXPECT_EQ(dialogs.questions.size(), 2) << "both declined: asked no more";
    for (const TJournalEntry& entry : Journals())
        EXPECT_NE(entry.end, TJournalEnd::None) << entry.path.toStdString();
}

} // namespace
