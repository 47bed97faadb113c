#include "cli/WebHistory.h"

#include "records/JournalFormat.h"
#include "records/ReadingValues.h"

#include <QDir>
#include <QFile>
#include <algorithm>

namespace {

constexpr qint64 kChunkBytes = 4 << 20;
constexpr int kFields = 6;

// The journal's fields are readout texts; a quoted one (empty, or with a space) loses its quotes.
QByteArrayView Unquoted(const char* begin, const char* end) {
    if (end - begin >= 2 && *begin == '"' && end[-1] == '"')
        return QByteArrayView(begin + 1, end - 1);
    return QByteArrayView(begin, end);
}

} // namespace

bool ParseJournalLine(const char* begin, const char* end, int64_t& receivedMs, TMeasurement& m) {
    if (end > begin && end[-1] == '\r')
        --end;
    QByteArrayView field[kFields];
    int n = 0;
    const char* start = begin;
    for (const char* p = begin; p <= end && n < kFields; ++p)
        if (p == end || *p == '\t') {
            field[n++] = Unquoted(start, p);
            start = p + 1;
        }
    if (n != kFields)
        return false;
    const auto received = ParseReceivedText(field[5].data(), size_t(field[5].size()));
    if (!received)
        return false;
    receivedMs = *received;
    m = TMeasurement();
    m.Received = *received;
    int32_t tenths = 0;
    if (ReadTenthsText(field[2], true, tenths) == TTextReading::Number)
        m.HumidityTenths = tenths;
    if (ReadTenthsText(field[3], false, tenths) == TTextReading::Number)
        m.SecondTenths = tenths;
    m.Second = IsDewPoint(field[4]) ? TSecondQuantity::DewPoint : TSecondQuantity::Temperature;
    m.Unit = UnitOf(field[4]) == TTemperatureUnit::Fahrenheit ? TDegreeUnit::Fahrenheit
                                                              : TDegreeUnit::Celsius;
    return true;
}

TWebHistory::TLoggerIndex& TWebHistory::Refresh(const QString& logger) {
    TLoggerIndex& index = loggers_[logger];
    const QDir folder(QDir(stateFolder_).filePath(logger));
    const QStringList names =
        folder.entryList({QStringLiteral("rx47-*.txt")}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        // The start stamp names a journal for life; its ending (-exit, ...) comes later.
        const QString stamp = name.left(24);
        auto found = index.byStamp.find(stamp);
        if (found == index.byStamp.end()) {
            if (index.files.size() >= 0xFFFF)
                continue;
            found = index.byStamp.emplace(stamp, uint16_t(index.files.size())).first;
            index.files.push_back({});
        }
        index.files[found->second].path = folder.filePath(name);
        IndexTail(index, found->second);
    }
    return index;
}

void TWebHistory::IndexTail(TLoggerIndex& index, uint16_t fileNo) {
    TFile& file = index.files[fileNo];
    QFile in(file.path);
    if (!in.open(QIODevice::ReadOnly) || in.size() <= file.indexed)
        return;
    // A last block left short goes on with this tail.
    TBlock block;
    if (!index.blocks.empty() && index.blocks.back().file == fileNo &&
        index.blocks.back().count < kBlockRecords && index.blocks.back().LastMs() >= 0 &&
        index.blocks.back().offset + index.blocks.back().bytes == file.indexed) {
        block = index.blocks.back();
        index.blocks.pop_back();
    }
    const int64_t lastBefore = index.blocks.empty() ? INT64_MIN : index.blocks.back().LastMs();
    const size_t firstNew = index.blocks.size();
    in.seek(file.indexed);
    int64_t offset = file.indexed;
    QByteArray carry;
    const auto addLine = [&](const char* begin, const char* end, int64_t lineOffset,
                             int64_t lineBytes) {
        int64_t ms = 0;
        TMeasurement m;
        if (lineOffset == 0 && IsJournalHeader(begin, end[-1] == '\r' ? end - 1 : end))
            return;
        if (!ParseJournalLine(begin, end, ms, m))
            return;
        if (block.count == 0) {
            block = TBlock();
            block.firstMs = ms;
            block.offset = lineOffset;
            block.file = fileNo;
        }
        block.bytes = uint32_t(lineOffset + lineBytes - block.offset);
        block.spanMs = uint32_t(std::clamp<int64_t>(ms - block.firstMs, 0, UINT32_MAX));
        block.flags = uint8_t((m.Second == TSecondQuantity::DewPoint ? 1 : 0) |
                              (m.Unit == TDegreeUnit::Fahrenheit ? 2 : 0));
        const std::optional<int32_t> values[2] = {m.HumidityTenths, m.SecondTenths};
        for (int q = 0; q < 2; ++q)
            if (values[q]) {
                TQuantityBlock& b = block.q[q];
                b.min = b.n ? std::min(b.min, *values[q]) : *values[q];
                b.max = b.n ? std::max(b.max, *values[q]) : *values[q];
                b.sum += *values[q];
                ++b.n;
            }
        if (++block.count == kBlockRecords) {
            index.blocks.push_back(block);
            block = TBlock();
        }
    };
    while (true) {
        const QByteArray chunk = in.read(kChunkBytes);
        if (chunk.isEmpty())
            break;
        carry += chunk;
        const char* data = carry.constData();
        qsizetype start = 0;
        for (qsizetype nl; (nl = carry.indexOf('\n', start)) >= 0; start = nl + 1)
            addLine(data + start, data + nl, offset + start, nl + 1 - start);
        offset += start;
        carry.remove(0, start);
    }
    file.indexed = offset; // a torn last line waits for its end
    if (block.count > 0)
        index.blocks.push_back(block);
    // An older journal that grew (it should not) keeps the blocks in time order all the same.
    if (firstNew < index.blocks.size() && index.blocks[firstNew].firstMs < lastBefore)
        std::stable_sort(index.blocks.begin(), index.blocks.end(),
                         [](const TBlock& a, const TBlock& b) { return a.firstMs < b.firstMs; });
}

template <class Each>
void TWebHistory::ReadBlock(const TLoggerIndex& index, const TBlock& block, Each each) {
    QFile in(index.files[block.file].path);
    if (!in.open(QIODevice::ReadOnly) || !in.seek(block.offset))
        return;
    const QByteArray bytes = in.read(block.bytes);
    const char* data = bytes.constData();
    qsizetype start = 0;
    for (qsizetype nl; (nl = bytes.indexOf('\n', start)) >= 0; start = nl + 1) {
        int64_t ms = 0;
        TMeasurement m;
        if (ParseJournalLine(data + start, data + nl, ms, m))
            each(ms, m, QByteArrayView(data + start, nl + 1 - start));
    }
}

THistoryAnswer TWebHistory::Query(const QString& logger, int64_t fromMs, int64_t toMs, int width) {
    std::lock_guard lock(mutex_);
    TLoggerIndex& index = Refresh(logger);
    THistoryAnswer answer;
    for (auto& columns : answer.columns)
        columns.assign(size_t(width), THistoryColumn());
    if (index.blocks.empty() || toMs <= fromMs || width <= 0)
        return answer;
    answer.firstMs = index.blocks.front().firstMs;
    answer.lastMs = index.blocks.back().LastMs();
    const double columnMs = double(toMs - fromMs) / width;
    const auto columnOf = [&](int64_t ms) {
        return std::clamp(int((double(ms - fromMs)) / columnMs), 0, width - 1);
    };
    const auto addValue = [&](int q, int column, int32_t lo, int32_t hi, int64_t sum, int64_t n) {
        THistoryColumn& c = answer.columns[q][size_t(column)];
        c.minTenths = c.any ? std::min(c.minTenths, lo) : lo;
        c.maxTenths = c.any ? std::max(c.maxTenths, hi) : hi;
        c.any = true;
        THistoryStats& s = answer.stats[q];
        s.minTenths = s.count ? std::min(s.minTenths, lo) : lo;
        s.maxTenths = s.count ? std::max(s.maxTenths, hi) : hi;
        s.count += n;
        s.sumTenths += sum;
    };
    // The first block that may reach into the range: blocks are in time order and short.
    auto it = std::lower_bound(index.blocks.begin(), index.blocks.end(), fromMs,
                               [](const TBlock& b, int64_t ms) { return b.LastMs() < ms; });
    for (; it != index.blocks.end() && it->firstMs < toMs; ++it) {
        const TBlock& block = *it;
        const bool inside = block.firstMs >= fromMs && block.LastMs() < toMs;
        const int first = columnOf(block.firstMs), last = columnOf(block.LastMs());
        if (inside && (first == last || double(block.spanMs) * 4 < columnMs)) {
            // Whole: its extremes go to the column of its middle, a fraction of a column off.
            const int column = columnOf(block.firstMs + block.spanMs / 2);
            for (int q = 0; q < 2; ++q)
                if (block.q[q].n)
                    addValue(q, column, block.q[q].min, block.q[q].max, block.q[q].sum,
                             block.q[q].n);
        } else {
            ReadBlock(index, block, [&](int64_t ms, const TMeasurement& m, QByteArrayView) {
                if (ms < fromMs || ms >= toMs)
                    return;
                const std::optional<int32_t> values[2] = {m.HumidityTenths, m.SecondTenths};
                for (int q = 0; q < 2; ++q)
                    if (values[q])
                        addValue(q, columnOf(ms), *values[q], *values[q], *values[q], 1);
            });
        }
        answer.dewPoint = block.flags & 1;
        answer.fahrenheit = block.flags & 2;
    }
    return answer;
}

bool TWebHistory::Lines(const QString& logger, int64_t fromMs, int64_t toMs, int64_t maxRecords,
                        QByteArray& lines) {
    std::lock_guard lock(mutex_);
    TLoggerIndex& index = Refresh(logger);
    int64_t count = 0;
    auto it = std::lower_bound(index.blocks.begin(), index.blocks.end(), fromMs,
                               [](const TBlock& b, int64_t ms) { return b.LastMs() < ms; });
    for (; it != index.blocks.end() && it->firstMs < toMs; ++it) {
        bool full = false;
        ReadBlock(index, *it, [&](int64_t ms, const TMeasurement&, QByteArrayView line) {
            if (ms < fromMs || ms >= toMs || full)
                return;
            if (++count > maxRecords) {
                full = true;
                return;
            }
            lines += line;
        });
        if (full)
            return false;
    }
    return true;
}

bool TWebHistory::ForEachReading(const QString& logger, int64_t fromMs, int64_t toMs,
                                 int64_t maxRecords,
                                 const std::function<void(int64_t, const TMeasurement&)>& each) {
    std::lock_guard lock(mutex_);
    TLoggerIndex& index = Refresh(logger);
    const auto first =
        std::lower_bound(index.blocks.begin(), index.blocks.end(), fromMs,
                         [](const TBlock& b, int64_t ms) { return b.LastMs() < ms; });
    // The blocks wholly inside the range count from the index alone.
    int64_t inside = 0;
    for (auto it = first; it != index.blocks.end() && it->firstMs < toMs; ++it)
        if (it->firstMs >= fromMs && it->LastMs() < toMs)
            inside += it->count;
    if (inside > maxRecords)
        return false;
    int64_t count = 0;
    for (auto it = first; it != index.blocks.end() && it->firstMs < toMs; ++it) {
        ReadBlock(index, *it, [&](int64_t ms, const TMeasurement& m, QByteArrayView) {
            if (ms < fromMs || ms >= toMs)
                return;
            ++count;
            each(ms, m);
        });
        if (count > maxRecords)
            return false;
    }
    return true;
}

size_t TWebHistory::IndexBytes() {
    std::lock_guard lock(mutex_);
    size_t bytes = 0;
    for (const auto& [name, index] : loggers_)
        bytes += index.blocks.capacity() * sizeof(TBlock) + index.files.size() * sizeof(TFile);
    return bytes;
}
