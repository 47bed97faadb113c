// The web page's history over a year: three loggers with a reading every 2 s (47 million
// readings, about 3 GB of journals, written once into a temporary folder or into
// RX47_WEB_BENCH_DIR when set, so a second run reuses them). Prints the time to index them (the
// first question after serve starts), the time of a 1,000-column query over the whole year per
// logger (goal: under 100 ms) and over a day, the index's size and the process's resident
// memory (goal: under 100 MB). Under RX47_BENCH_SMOKE a day per logger.

#include "BenchSize.h"
#include "cli/WebHistory.h"
#include "records/JournalFormat.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int64_t kStartMs = 1735689600000; // 2025-01-01T00:00:00Z
constexpr int64_t kStepMs = 2000;
constexpr int kLoggers = 3;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

long ResidentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// A journal line as the recorder writes it, made without a time-zone lookup (UTC).
void WriteYear(const QString& path, int64_t readings, int logger) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    QByteArray chunk = JournalHeader();
    char line[128];
    QByteArray day;
    for (int64_t i = 0; i < readings; ++i) {
        const int64_t ms = kStartMs + i * kStepMs;
        const int64_t inDay = ms % 86400000;
        if (i == 0 || inDay < kStepMs)
            day = QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc())
                      .toString(QStringLiteral("yyyy-MM-dd"))
                      .toLatin1();
        const int humidity = 400 + int((i * 7 + logger * 31) % 300);
        const int temperature = 150 + int((i * 13 + logger) % 150);
        const int n = std::snprintf(
            line, sizeof line,
            "%lld\t%02d:%02d\t%d.%d%%RH\t%d.%d\t#\t%sT%02d:%02d:%02d.000+00:00\r\n",
            static_cast<long long>(i + 1), int(i / 60 % 100), int(i % 60), humidity / 10,
            humidity % 10, temperature / 10, temperature % 10, day.constData(),
            int(inDay / 3600000), int(inDay / 60000 % 60), int(inDay / 1000 % 60));
        chunk.append(line, n);
        if (chunk.size() > (8 << 20)) {
            file.write(chunk);
            chunk.clear();
        }
    }
    file.write(chunk);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int64_t readings = BenchSize<int64_t>(int64_t(365) * 86400000 / kStepMs, 43200);
    QTemporaryDir temporary;
    const QString folder = qEnvironmentVariableIsSet("RX47_WEB_BENCH_DIR") && !BenchSmoke()
                               ? qEnvironmentVariable("RX47_WEB_BENCH_DIR")
                               : temporary.path();
    const auto written = Clock::now();
    for (int l = 0; l < kLoggers; ++l) {
        const QString name = QStringLiteral("logger%1").arg(l);
        QDir(folder).mkpath(name);
        const QString path =
            folder + '/' + name + QStringLiteral("/rx47-20250101-000000-000-RH.txt");
        if (QFileInfo(path).size() < readings * 40)
            WriteYear(path, readings, l);
    }
    std::printf("journals: %d loggers x %lld readings every 2 s, ready in %.0f ms\n", kLoggers,
                static_cast<long long>(readings), MsSince(written));

    TWebHistory history(folder);
    const int64_t end = kStartMs + readings * kStepMs;
    const auto indexed = Clock::now();
    for (int l = 0; l < kLoggers; ++l)
        history.Query(QStringLiteral("logger%1").arg(l), kStartMs, end, 1);
    std::printf("index built from the journals (first question): %.0f ms, %.1f MB\n",
                MsSince(indexed), double(history.IndexBytes()) / 1e6);

    const struct {
        const char* what;
        int64_t from, to;
    } ranges[] = {{"whole range", kStartMs, end},
                  {"one day in the middle", kStartMs + (end - kStartMs) / 2,
                   kStartMs + (end - kStartMs) / 2 + 86400000},
                  {"ten minutes", kStartMs + 86400000, kStartMs + 86400000 + 600000}};
    for (const auto& range : ranges) {
        double worst = 0;
        int64_t count = 0;
        for (int round = 0; round < 5; ++round) {
            const auto start = Clock::now();
            for (int l = 0; l < kLoggers; ++l)
                count = history.Query(QStringLiteral("logger%1").arg(l), range.from, range.to, 1000)
                            .stats[0]
                            .count;
            worst = std::max(worst, MsSince(start) / kLoggers);
        }
        std::printf("1000 columns, %s (%lld readings per logger): %.2f ms per logger (worst of 5; "
                    "goal < 100 ms)\n",
                    range.what, static_cast<long long>(count), worst);
    }
    std::printf("resident memory: %.1f MB (goal < 100 MB)\n", double(ResidentKiB()) / 1024);
    return 0;
}
