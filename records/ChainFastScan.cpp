#include "records/ChainFastScan.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr int64_t kValueLine = 2 * kChainValueBytes + 1; // hex digits and '\n'

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// A value line at `pos` (lower-case hex, the form the writer writes) into `out`.
bool ReadValue(QByteArrayView chain, int64_t pos, unsigned char* out) {
    if (pos + kValueLine > chain.size() || chain[pos + kValueLine - 1] != '\n')
        return false;
    const char* hex = chain.data() + pos;
    for (int i = 0; i < kChainValueBytes; ++i) {
        const int high = HexDigit(hex[2 * i]), low = HexDigit(hex[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        out[i] = static_cast<unsigned char>(high << 4 | low);
    }
    return true;
}

struct TPart {
    int64_t dataPos = 0, chainPos = 0, lines = 0;
    unsigned char previous[kChainValueBytes] = {};
    bool usable = true; // false: its start could not be placed in the chain
};

// Checks lines from `part` on while they match, until a line starting at or after `dataEnd`.
void Scan(TLineChain& mac, QByteArrayView data, QByteArrayView chain, int64_t dataEnd,
          TPart& part) {
    unsigned char stored[kChainValueBytes], computed[kChainValueBytes];
    while (part.dataPos < dataEnd) {
        const void* nl =
            std::memchr(data.data() + part.dataPos, '\n', size_t(data.size() - part.dataPos));
        if (!nl || !ReadValue(chain, part.chainPos, stored))
            return;
        const int64_t end = static_cast<const char*>(nl) - data.data() + 1;
        mac.ValueAfter(part.previous, data.sliced(part.dataPos, end - part.dataPos), computed);
        if (std::memcmp(stored, computed, kChainValueBytes) != 0)
            return;
        std::memcpy(part.previous, stored, kChainValueBytes);
        part.dataPos = end;
        part.chainPos += kValueLine;
        ++part.lines;
    }
}

} // namespace

TChainScanPoint ScanChain(const QByteArray& key, QByteArrayView data, QByteArrayView chain,
                          const TChainScanPoint& start, int64_t bytesPerPart) {
    // Parts begin at line starts; part i's first line is found by counting the lines before it.
    const int64_t rest = data.size() - start.dataPos;
    const int threads = int(std::clamp<int64_t>(rest / std::max<int64_t>(bytesPerPart, 1), 1,
                                                std::max(1u, std::thread::hardware_concurrency())));
    std::vector<int64_t> bounds{start.dataPos};
    for (int i = 1; i < threads; ++i) {
        const int64_t at = start.dataPos + rest * i / threads;
        const void* nl = std::memchr(data.data() + at, '\n', size_t(data.size() - at));
        const int64_t bound = nl ? static_cast<const char*>(nl) - data.data() + 1 : data.size();
        if (bound > bounds.back() && bound < data.size())
            bounds.push_back(bound);
    }
    bounds.push_back(data.size());
    const size_t count = bounds.size() - 1;
    std::vector<TPart> parts(count);
    std::vector<int64_t> linesIn(count, 0);
    const auto run = [&](auto&& job) {
        std::vector<std::thread> workers;
        for (size_t i = 1; i < count; ++i)
            workers.emplace_back(job, i);
        job(size_t(0));
        for (std::thread& worker : workers)
            worker.join();
    };
    run([&](size_t i) {
        linesIn[i] = std::count(data.data() + bounds[i], data.data() + bounds[i + 1], '\n');
    });
    int64_t before = start.lines;
    for (size_t i = 0; i < count; ++i) {
        TPart& part = parts[i];
        part.dataPos = bounds[i];
        part.lines = before;
        // Without seals in between, line k's value sits at a fixed place in the side file.
        part.chainPos = start.chainPos + (before - start.lines) * kValueLine;
        if (i == 0)
            std::memcpy(part.previous, start.previous.constData(), kChainValueBytes);
        else
            part.usable = ReadValue(chain, part.chainPos - kValueLine, part.previous);
        before += linesIn[i];
    }
    run([&](size_t i) {
        if (!parts[i].usable)
            return;
        TLineChain mac(key);
        Scan(mac, data, chain, bounds[i + 1], parts[i]);
    });
    // The parts count only as far as each ends where the next one starts.
    size_t reached = 0;
    while (reached + 1 < count && parts[reached].dataPos == bounds[reached + 1] &&
           parts[reached + 1].usable)
        ++reached;
    const TPart& last = parts[reached];
    TChainScanPoint point;
    point.dataPos = last.dataPos;
    point.chainPos = last.chainPos;
    point.lines = last.lines;
    point.previous = QByteArray(reinterpret_cast<const char*>(last.previous), kChainValueBytes);
    return point;
}
