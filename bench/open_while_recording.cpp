// Open of a 1,000,000-record text table while the window records from the simulated cable (at the
// instant pace: as many readings as the event thread takes). Figure: the event thread's longest
// stall while the file is opened, seen as the longest gap between the ticks of a 1 ms timer.
// Goal: below 50 ms. For comparison, the time the same file takes to read, which an open on the
// event thread would stall it for.

#include "app/TFCOMM.h"
#include "bench/BenchSize.h"
#include "records/DataFiles.h"
#include "records/RecordTable.h"
#include "sim/SimCableOnBus.h"
#include "sim/SimHidBus.h"
#include "sim/SimSerialCable.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cstdio>

namespace {

const int kRecords = BenchSize(1'000'000, 2'000);

class TBenchDialogs : public IUserDialogs {
public:
    void ShowMessage(const QString& text, TMessageIcon, const QString&) override {
        fprintf(stderr, "message: %s\n", qPrintable(text));
    }
    std::optional<QString> AskSaveFileName(const TFileDialogRequest&) override {
        return std::nullopt;
    }
    std::optional<QString> AskOpenFileName(const TFileDialogRequest&) override { return file; }
    QString file;
};

void RunFor(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.txt"));
    {
        QByteArray text = "No\tTime\t%RH\tTemp\tUnit\r\n";
        text.reserve(qsizetype(kRecords) * 32);
        for (int i = 0; i < kRecords; ++i)
            text += QByteArray::number(i + 1) + "\t10:20:30\t45.6%RH\t23.4\t#\r\n";
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            return 1;
    }
    QElapsedTimer readTime;
    readTime.start();
    {
        TRecordTable table;
        LoadTableFromFile(path, table);
    }
    const qint64 readMs = readTime.elapsed();

    TSimHidBus bus;
    bus.Plug(SimCableInterface(std::make_shared<TSimSerialCable>()));
    TBenchDialogs dialogs;
    dialogs.file = path;
    TFCOMMEnvironment environment;
    environment.dialogs = &dialogs;
    environment.hidPlatform = &bus;
    environment.journalFolder = dir.filePath(QStringLiteral("journal"));
    TFCOMM window(environment);
    window.show();
    RunFor(200);
    window.USBCon->click();
    RunFor(500);
    const int64_t before = window.cds1->Count();

    QElapsedTimer sinceTick, total;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout,
                     [&] { longest = std::max(longest, sinceTick.restart()); });
    ticker.start(1);
    sinceTick.start();
    total.start();
    window.OpenDataFiles->click();
    longest = std::max(longest, sinceTick.restart()); // the click itself
    while (window.FileWorkRunning())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const qint64 openMs = total.elapsed();
    ticker.stop();
    RunFor(200);
    window.USBCon->click();
    const int64_t live = window.cds1->Count() - kRecords - before;

    printf("open while recording: %d records in %lld ms, %lld live readings recorded meanwhile "
           "and after\n",
           kRecords, static_cast<long long>(openMs), static_cast<long long>(live));
    printf("event thread's longest stall during the open: %lld ms (goal below 50 ms)\n",
           static_cast<long long>(longest));
    printf("reading the file alone (what an open on the event thread stalls it for): %lld ms\n",
           static_cast<long long>(readMs));
    return 0;
}
