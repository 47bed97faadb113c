// Statistics, excursions and mean kinetic temperature over 10,000,000 records in one pass: first
// over a stream of values (the accumulator alone), then over the record table itself, parsing
// each row's texts in place. Neither pass copies the records.

#include "bench/BenchSize.h"
#include "records/LabStatistics.h"
#include "records/LabTable.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The processor time of this thread: on a machine shared with other work, the wall-clock time
// says more about the neighbours than about the pass.
double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// A fridge at 2..8 degC that wanders out now and then: tenths, one reading every 10 s.
int TenthsAt(int64_t i) {
    return 50 + int((i * 7919) % 61) - 30 + ((i / 5000) % 7 == 0 ? 40 : 0);
}

} // namespace

int main() {
    const int64_t kRecords = BenchSize<int64_t>(10'000'000, 10'000);
    const TReceivedTime start = 1'800'000'000'000;
    const TLabLimits limits{2.0, 8.0};

    auto began = Clock::now();
    double cpuBegan = CpuSeconds();
    TLabAccumulator accumulator(limits, TDegreeUnit::Celsius);
    for (int64_t i = 0; i < kRecords; ++i)
        accumulator.Add(TenthsAt(i) / 10.0, start + i * 10'000);
    const TLabSummary stream = accumulator.Finish();
    const double streamSeconds = Seconds(Clock::now() - began);
    const double streamCpu = CpuSeconds() - cpuBegan;

    TRecordTable table;
    for (int64_t i = 0; i < kRecords; ++i) {
        TRecord r;
        r.No = int32_t(i + 1);
        r.TextOf(TField::Time) = "10:20";
        r.TextOf(TField::Value) = "45.3%RH";
        const int tenths = TenthsAt(i);
        r.TextOf(TField::Range) = QByteArray::number(tenths / 10.0, 'f', 1);
        r.TextOf(TField::Unit) = "#";
        r.Received = start + i * 10'000;
        table.Append(r, false);
    }
    began = Clock::now();
    cpuBegan = CpuSeconds();
    const TLabTableRun run = LabStatisticsOfTable(table, TQuantity::Temperature, limits);
    const double tableSeconds = Seconds(Clock::now() - began);
    const double tableCpu = CpuSeconds() - cpuBegan;

    std::printf("lab statistics over %lld records: from values %.3f s (processor %.3f s), from the "
                "record table %.3f s (processor %.3f s, %.1f ns a record)\n",
                static_cast<long long>(kRecords), streamSeconds, streamCpu, tableSeconds, tableCpu,
                tableCpu * 1e9 / double(kRecords));
    std::printf("  %zu excursions, MKT %.2f degC, mean %.2f, table MKT %.2f\n",
                stream.excursions.size(), stream.mkt.value_or(0), stream.mean,
                run.summary.mkt.value_or(0));
    return run.summary.count == kRecords ? 0 : 1;
}
