#pragma once
// The loggers' history for the web page, read from their journals (STATE/NAME/rx47-*.txt, which
// stay the one crash-safe record). An index in memory keeps, per block of 128 records, the time
// span, the file offset and the minimum, maximum and sum of each quantity; it is built from the
// journals at the first question and grows with their tails at every later one. A year at 2 s is
// about 250,000 blocks per logger (15 MB), so a query over a year reads no journal at all except
// the blocks cut by the range's ends, which are read line by line so the statistics are exact.
//
// Each pixel column gets the minimum and maximum of its readings, never a mean: a block that
// lies in one column counts whole in it; where blocks are wider than a column the block's lines
// are read, so zooming in ends at single readings. Safe to call from any thread (one lock).

#include "records/Measurement.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

enum class THistoryQuantity : uint8_t { Humidity = 0, Second = 1 };

struct THistoryColumn {
    bool any = false;
    int32_t minTenths = 0, maxTenths = 0;
};

struct THistoryStats {
    int64_t count = 0;
    int32_t minTenths = 0, maxTenths = 0;
    int64_t sumTenths = 0;
};

struct THistoryAnswer {
    std::vector<THistoryColumn> columns[2]; // by THistoryQuantity
    THistoryStats stats[2];
    bool dewPoint = false, fahrenheit = false; // of the last reading in the range
    int64_t firstMs = 0, lastMs = 0;           // of the whole history (0 when empty)
};

class TWebHistory {
public:
    static constexpr int kBlockRecords = 128;

    // Journals of logger NAME are in `stateFolder`/NAME.
    explicit TWebHistory(QString stateFolder) : stateFolder_(std::move(stateFolder)) {}

    // [fromMs, toMs) in `width` columns. The logger's journals are indexed up to their last
    // whole line first.
    THistoryAnswer Query(const QString& logger, int64_t fromMs, int64_t toMs, int width);
    // The journal lines (with their CR LF) received in [fromMs, toMs), oldest first, at most
    // maxRecords; false when there are more.
    bool Lines(const QString& logger, int64_t fromMs, int64_t toMs, int64_t maxRecords,
               QByteArray& lines);
    // Calls `each(receivedMs, measurement)` for every reading received in [fromMs, toMs), oldest
    // first; false, before reading any line, when the range holds more than maxRecords.
    bool ForEachReading(const QString& logger, int64_t fromMs, int64_t toMs, int64_t maxRecords,
                        const std::function<void(int64_t, const TMeasurement&)>& each);
    // Memory the index takes, for the benchmark.
    size_t IndexBytes();

private:
    struct TQuantityBlock {
        int32_t min = 0, max = 0, sum = 0;
        uint16_t n = 0;
    };
    struct TBlock {
        int64_t firstMs = 0;
        int64_t offset = 0;
        uint32_t spanMs = 0;
        uint32_t bytes = 0;
        uint16_t file = 0;
        uint16_t count = 0;
        uint8_t flags = 0; // bit 0 dew point, bit 1 Fahrenheit (of the block's last reading)
        TQuantityBlock q[2];
        int64_t LastMs() const { return firstMs + spanMs; }
    };
    struct TFile {
        QString path;
        int64_t indexed = 0; // bytes of whole lines indexed
    };
    struct TLoggerIndex {
        std::map<QString, uint16_t> byStamp; // "rx47-20261211-162536-123" -> file number
        std::vector<TFile> files;
        std::vector<TBlock> blocks; // in time order
    };

    TLoggerIndex& Refresh(const QString& logger);
    void IndexTail(TLoggerIndex& index, uint16_t file);
    // Calls `each(receivedMs, measurement, line)` for every record of a block.
    template <class Each> void ReadBlock(const TLoggerIndex& index, const TBlock& block, Each each);

    QString stateFolder_;
    std::mutex mutex_;
    std::map<QString, TLoggerIndex> loggers_;
};

// One journal line's received time and numbers; false for a line that is no record.
bool ParseJournalLine(const char* begin, const char* end, int64_t& receivedMs, TMeasurement& m);
