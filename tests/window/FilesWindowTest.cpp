/*
 * Drives the window's save and open commands end to end through answers queued on the scripted
 * dialogs, then checks the message boxes, the state line, the files on disk and the record table.
 * Save and Open work off the event thread, so each helper waits on FileWorkRunning before the test
 * reads any outcome. A CountingListener attached in SetUp and detached in TearDown counts how the
 * table reported its changes, which tells one reset per open apart from appends per record. Write
 * faults come from InjectWriteFault, and one test holds a file through the external flock tool.
 */
#include "base/FileWrite.h"
#include "files/FilesTestSupport.h"
#include "records/RecordTable.h"
#include "support/TestFiles.h"
#include "support/WaitUntil.h"
#include "support_gui/WindowFixture.h"

#include <QLabel>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

namespace {

// Counts table notifications only; the row ranges passed to RecordsAppended are ignored.
class CountingListener : public IRecordTableListener {
public:
    void RecordsAppended(int64_t, int64_t) override { ++appended; }
    void RecordsReset() override { ++resets; }
    int appended = 0;
    int resets = 0;
};

class FilesWindow : public WindowTest {
protected:
    // The base set-up runs first because it builds the window whose table the listener joins; if
    // cds1 is null the fatal assertion returns before AddListener, so no listener is attached.
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_NE(window->cds1, nullptr);
        table().AddListener(&listener);
    }
    void TearDown() override {
        // The listener is a member of the fixture, so it is taken off the table before the base
        // tear-down runs.
        table().RemoveListener(&listener);
        WindowTest::TearDown();
    }
    TRecordTable& table() { return *window->cds1; }
    QString Path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    // Saves as the user does and waits until the file is written (off the event thread).
    void Save(const QString& name) {
        // The queued name answers only the next save dialog; a fatal failure of the wait returns
        // from this helper alone, and the test goes on.
        dialogs.saveAnswers.push_back(name);
        window->saveas->click();
        ASSERT_TRUE(WaitUntil([&] { return !window->FileWorkRunning(); }));
    }
    // Opens as the user does and waits until the file has been read (off the event thread).
    void Open(const QString& name) {
        dialogs.openAnswers.push_back(name);
        window->OpenDataFiles->click();
        ASSERT_TRUE(WaitUntil([&] { return !window->FileWorkRunning(); }));
    }

    QTemporaryDir dir;
    CountingListener listener;
};

TEST_F(FilesWindow, SaveDialogStartsEmptyEveryTimeWithItsFilter) {
    // A stale name is planted to show the dialog ignores it: initialName is empty in both
    // requests.
    window->SaveDialog2.initialName = QStringLiteral("old.xls");
    // Nothing is queued, so both the button and the Save1 action see a cancelled dialog, and each
    // records its request.
    window->saveas->click();
    window->Save1->trigger();
    ASSERT_EQ(dialogs.saveRequests.size(), 2u);
    for (const auto& request : dialogs.saveRequests) {
        EXPECT_TRUE(request.initialName.isEmpty());
        // The save filter writes "XML(*.xml)" while the open filter writes "XML (*.xml)", so the
        // two dialogs keep separate filters.
        EXPECT_EQ(request.filter, "Excel File(*.xls)|*.xls|XML(*.xml)|*.xml|Txt File(*.txt)|*.txt");
        EXPECT_EQ(request.defaultExtension, "xls");
        EXPECT_TRUE(request.confirmOverwrite);
    }
    EXPECT_TRUE(dialogs.messages.empty()); // cancelled: nothing happens
}

TEST_F(FilesWindow, SavingShowsThePlainOutcomeBoxAndWritesTheFile) {
    FillSample(table());
    Save(Path("data.xls"));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text,
              "Save table to specified file: " + Path("data.xls") + " Scuss!");
    EXPECT_EQ(dialogs.messages[0].icon, TMessageIcon::None);
    EXPECT_EQ(ReadAll(Path("data.xls")), kSampleText);
    EXPECT_EQ(table().Count(), 3);
}

TEST_F(FilesWindow, SaveFailuresShowTheirOneMessage) {
    FillSample(table());
    // The "none" folder is never made, so both saves fail; text and XML report it with different
    // wording and icons.
    Save(Path("none/data.txt"));
    Save(Path("none/data.xml"));
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[0].text, "Could not save table to specified file: " +
                                            Path("none/data.txt") + " (No such file or directory)");
    EXPECT_EQ(dialogs.messages[0].icon, TMessageIcon::None);
    EXPECT_TRUE(dialogs.messages[1].text.startsWith("Cannot create file \"" +
                                                    Path("none/data.xml") + "\". "));
    EXPECT_EQ(dialogs.messages[1].icon, TMessageIcon::Information);
    EXPECT_EQ(table().Count(), 3);
    // A failed save leaves the table untouched, so no reset reaches the grid.
    EXPECT_EQ(listener.resets, 0); // nothing changed, so the grid has nothing to catch up on
}

// A full disk: no success message, the reason said, and the old files as they were.
TEST_F(FilesWindow, SaveOnAFullDiskSaysWhyAndKeepsTheOldFile) {
    FillSample(table());
    for (const char* name : {"data.txt", "data.xml"})
        ASSERT_TRUE(WriteAll(Path(name), "previous"));
    // The fault stays set for both saves and is cleared before the checks.
    InjectWriteFault(0);
    Save(Path("data.txt"));
    Save(Path("data.xml"));
    InjectWriteFault(-1);
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[0].text, "Could not save table to specified file: " +
                                            Path("data.txt") + " (No space left on device)");
    EXPECT_EQ(dialogs.messages[1].text,
              "Cannot create file \"" + Path("data.xml") + "\". No space left on device");
    for (const char* name : {"data.txt", "data.xml"})
        EXPECT_EQ(ReadAll(Path(name)), "previous") << name;
}

TEST_F(FilesWindow, SaveMessageSaysWhatTheTextTableCouldNotHold) {
    // The value holds a newline, which the success message counts as one value written with
    // spaces.
    table().Append(Rec(1, "10:20", "two\nlines", "23.4", "#"));
    Save(Path("data.txt"));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text,
              "Save table to specified file: " + Path("data.txt") +
                  " Scuss!\n1 value had its line breaks written as spaces (a text table cannot "
                  "hold them).");
}

TEST_F(FilesWindow, OpenDialogHasItsOwnFilterAndKeepsTheLastName) {
    FillSample(table());
    Save(Path("a.txt"));
    Open(Path("a.txt"));
    // With nothing queued this open is cancelled, yet its request already carries the last opened
    // path as its initial name.
    window->OpenDataFiles->click(); // cancelled
    ASSERT_EQ(dialogs.openRequests.size(), 2u);
    EXPECT_EQ(dialogs.openRequests[0].filter,
              "Excel File(*.xls)|*.xls|XML (*.xml)|*.xml|Txt File(*.txt)|*.txt");
    EXPECT_TRUE(dialogs.openRequests[0].defaultExtension.isEmpty());
    EXPECT_EQ(dialogs.openRequests[1].initialName, Path("a.txt"));
}

TEST_F(FilesWindow, OpeningAppendsOnceNotifiedAndLeavesTheCountersAlone) {
    FillSample(table());
    Save(Path("a.txt"));
    // Nonzero counters show that opening records changes neither the next number nor the count.
    window->State.RecordNo = 4;
    window->State.RecordCount = 3;
    // Clears the counts left by FillSample and the save, so only the two opens are counted.
    listener = {};
    Open(Path("a.txt"));
    Open(Path("a.txt"));
    // Three sample records, plus three appended by each open: 3 + 3 + 3 = 9.
    EXPECT_EQ(table().Count(), 9);
    EXPECT_EQ(listener.appended, 0); // suspended during the open: one reset per open instead
    EXPECT_EQ(listener.resets, 2);
    EXPECT_EQ(window->State.RecordNo, 4);
    EXPECT_EQ(window->State.RecordCount, 3);
    EXPECT_EQ(dialogs.messages.size(), 1u); // the save's only
}

TEST_F(FilesWindow, AFailedOpenShowsOneErrorBox) {
    FillSample(table());
    ASSERT_TRUE(WriteAll(Path("bad.xml"), "<?xml version=\"1.0\"?><DATAPACKET/>"));
    // The text row carries six items, where a good row such as "7 10:20 45.6%RH 23.4 #" carries
    // five.
    ASSERT_TRUE(WriteAll(Path("bad.txt"), "h\r\n1 2 3 4 5 6\r\n"));
    for (const char* name : {"bad.xml", "bad.txt", "missing.xls"}) {
        dialogs.messages.clear();
        Open(Path(name));
        ASSERT_EQ(dialogs.messages.size(), 1u) << name;
        EXPECT_EQ(dialogs.messages[0].text, "Failed to Load File!");
        EXPECT_EQ(dialogs.messages[0].icon, TMessageIcon::Error);
        EXPECT_EQ(dialogs.messages[0].caption, "Error");
    }
    EXPECT_EQ(table().Count(), 3);
}

TEST_F(FilesWindow, OpeningSaysHowManyRecordsAndShowsTheFirstOfThem) {
    window->show();
    for (int i = 1; i <= 30; ++i)
        table().Append(Rec(i, "10:20", "45.6%RH", "23.4", "#"));
    Save(Path("a.txt"));
    Save(Path("p.xml"));
    ASSERT_TRUE(WriteAll(Path("one.txt"), "h\r\n7 10:20 45.6%RH 23.4 #\r\n"));
    ASSERT_TRUE(WriteAll(Path("bad.txt"), "h\r\n8 a\r\n9 b\r\nx\r\n"));
    QTableView* grid = window->DBGrid1;
    struct Case {
        const char* file;
        QString line;
        int firstRow; // of the records opened: current, at the top of the grid where it can be
    };
    // Traced: a.txt appends its 30 rows after the 30 in the table, so row 30 is first; p.xml
    // replaces everything, so row 0; one.txt then lands at row 30 of the 30-row table; bad.txt
    // adds two rows at 31 before failing.
    for (const Case& c : {Case{"a.txt", "30 records opened", 30}, // appended after the 30
                          Case{"p.xml", "30 records opened", 0},  // replaces the table
                          Case{"one.txt", "1 record opened", 30},
                          Case{"bad.txt", "2 records opened before the file failed", 31}}) {
        Open(Path(c.file));
        EXPECT_EQ(window->StateLine->text(), c.line) << c.file;
        EXPECT_EQ(grid->currentIndex().row(), c.firstRow) << c.file;
        const QRect first = grid->visualRect(grid->currentIndex());
        EXPECT_TRUE(grid->viewport()->rect().contains(first)) << c.file;
        // The top-row check applies only when at least 20 rows follow, since near the end the grid
        // cannot scroll the first opened row to the top.
        if (c.firstRow + 20 < grid->model()->rowCount()) {
            EXPECT_EQ(grid->rowAt(0), c.firstRow) << c.file;
        }
    }
    EXPECT_EQ(dialogs.Texts().count("Failed to Load File!"), 1); // the failure keeps its box

    Open(Path("missing.xls"));
    // A failed open with no records clears the state line instead of leaving the previous count.
    EXPECT_TRUE(window->StateLine->text().isEmpty());
}

TEST_F(FilesWindow, OpeningAPacketReplacesTheTable) {
    FillSample(table());
    Save(Path("p.xml"));
    // A fourth record with empty fields, which opening the packet must remove.
    table().Append(Rec(4, "x", nullptr, nullptr, nullptr));
    Open(Path("p.xml"));
    EXPECT_EQ(table().Count(), 3);
    // The change log also holds only the packet's three records, so the replaced table's log went
    // too.
    EXPECT_EQ(table().ChangeLog().size(), 3u);
}

// Reading stops at a zero byte as it always has; the window now says where and what it left.
TEST_F(FilesWindow, OpenSaysWhereAZeroByteStoppedTheReading) {
    const QString path = Path("zero.txt");
    // The header takes 23 bytes and the first row 24, so the zero byte is byte 48 counted from 1,
    // and it plus the 24-byte row after it make the 25 unread bytes.
    ASSERT_TRUE(WriteAll(path, "No\tTime\t%RH\tTemp\tUnit\r\n1\t10:20\t45.6%RH\t23.4\t#\r\n" +
                                   QByteArray(1, 0) + "2\t10:21\t45.6%RH\t23.4\t#\r\n"));
    Open(path);
    EXPECT_EQ(table().Count(), 1);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text,
              path + ": reading stopped at a zero byte on line 3 (byte 48 of the file); the 25 "
                     "bytes from there on were not read.");
    EXPECT_EQ(dialogs.messages[0].icon, TMessageIcon::Information);
}

// A file another program holds (a recording) is not replaced by Save.
TEST_F(FilesWindow, SaveDoesNotReplaceAFileAnotherProgramHolds) {
    FillSample(table());
    const QString path = Path("held.txt");
    ASSERT_TRUE(WriteAll(path, "recording\r\n"));
    // flock takes an exclusive lock and prints "locked" once it holds it; waiting for that output
    // makes the save run only while the lock is held.
    QProcess holder;
    holder.start(QStringLiteral("flock"),
                 {QStringLiteral("-x"), QStringLiteral("--no-fork"), path, QStringLiteral("-c"),
                  QStringLiteral("echo locked; exec sleep 60")});
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    Save(path);
    holder.kill();
    holder.waitForFinished();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].text.startsWith(
        "Could not save table to specified file: " + path + " (the file is in use"))
        << dialogs.messages[0].text.toStdString();
    EXPECT_EQ(ReadAll(path), "recording\r\n");
}

} // namespace

namespace {

// What an open said is news: it goes after a while, and at once when the records it was about are
// cleared.
TEST_F(FilesWindow, WhatAnOpenSaidGoesWhenItIsNoLongerTrue) {
    FillSample(table());
    Save(Path("a.txt"));
    // A 20 ms news time lets the first message expire within the wait.
    window->Recording->StateLine().SetNewsMs(20);
    Open(Path("a.txt"));
    EXPECT_EQ(window->StateLine->text(), "3 records opened");
    EXPECT_TRUE(WaitUntil([&] { return window->StateLine->text().isEmpty(); }));
    // The normal news time keeps the second message up, so only New can be what clears it.
    window->Recording->StateLine().SetNewsMs(TStateLine::kNewsMs);
    Open(Path("a.txt"));
    EXPECT_EQ(window->StateLine->text(), "3 records opened");
    window->RecordNewClick();
    EXPECT_TRUE(window->StateLine->text().isEmpty());
}

} // namespace
