// "Recent Recordings..." with 1 GiB of kept journals (the most the program keeps): the time from
// the command to the list on screen. Goal: below 200 ms. The journals are made in the benchmark's
// own temporary folder. For comparison, the time it takes to count the records of them all,
// which the list does afterwards on a thread of its own.

#include "app/RecentRecordingsDialog.h"
#include "bench/BenchSize.h"
#include "records/JournalFormat.h"
#include "records/JournalStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QWindow>
#include <cstdio>

namespace {

const int64_t kTotalBytes = BenchSize<int64_t>(int64_t(1) << 30, int64_t(1) << 20);
constexpr int kJournals = 64;

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const TJournalStore store(dir.path());
    {
        // One line repeated; each journal an equal share of the total.
        TJournalLineFormatter formatter;
        TRecord record;
        record.No = 1;
        record.TextOf(TField::Time) = "10:20:30";
        record.TextOf(TField::Value) = "45.6%RH";
        record.TextOf(TField::Range) = "23.4";
        record.TextOf(TField::Unit) = "#";
        record.Received = 1'765'436'400'000;
        QByteArray line;
        formatter.Format(record, line);
        const int64_t perJournal = kTotalBytes / kJournals;
        QByteArray block;
        while (block.size() < (1 << 20) && block.size() < perJournal)
            block += line;
        const QDateTime start = QDateTime::currentDateTime().addDays(-1);
        for (int i = 0; i < kJournals; ++i) {
            QString error;
            const QString path =
                store.NewJournalPath(start.addSecs(i * 60), TJournalQuantity::Humidity);
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly))
                return 1;
            file.write(JournalHeader());
            for (int64_t written = 0; written < perJournal; written += block.size())
                file.write(block);
            file.close();
            TJournalStore::MarkEnded(path, TJournalEnd::New, error);
        }
    }

    // What the window does on the command: the list from the names, then the dialog shown.
    QElapsedTimer shown;
    shown.start();
    std::vector<TRecordingListItem> items;
    for (const TJournalEntry& entry : store.List()) {
        TRecordingListItem item;
        item.path = entry.path;
        item.started = entry.started.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        item.quantity = QuantityText(entry.quantity);
        item.how = EndText(entry.end);
        items.push_back(item);
    }
    TRecentRecordingsDialog dialog(nullptr, items);
    dialog.show();
    while (!dialog.windowHandle() || !dialog.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents(); // its first paint
    const qint64 shownMs = shown.elapsed();
    QElapsedTimer counted;
    counted.start();
    while (dialog.Summarized() < int(items.size()))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const qint64 countedMs = counted.elapsed();

    int64_t records = 0;
    for (int row = 0; row < dialog.List()->rowCount(); ++row)
        records += dialog.List()->item(row, 2)->text().toLongLong();
    printf("recent recordings: %d journals, %lld MiB, %lld records\n", int(items.size()),
           static_cast<long long>(kTotalBytes >> 20), static_cast<long long>(records));
    printf("list on screen after %lld ms (goal below 200 ms)\n", static_cast<long long>(shownMs));
    printf("records of them all counted %lld ms later, off the event thread\n",
           static_cast<long long>(countedMs));
    return 0;
}
