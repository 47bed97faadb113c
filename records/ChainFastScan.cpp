#include "records/ChainFastScan.h"

#include "records/ByteScan.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int64_t kValueLine = 2 * kChainValueBytes + 1; // hex digits and '\n'

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// A value line at `pos` (lower-case hex, the form the writer writes) into `out`: only where a
// part starts; every other line is compared as text.
bool ReadValue(QByteArrayView chain, int64_t pos, unsigned char* out) {
    if (pos < 0 || pos + kValueLine > chain.size() || chain[pos + kValueLine - 1] != '\n')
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

// Whether `hex` (a value line of the side file: 64 lower-case hex digits and '\n') is `value`
// as the writer writes it. Sixteen digits at a time where the processor allows: this runs for
// every line of the file.
bool IsValueLine(const unsigned char* value, const char* hex) {
    if (hex[2 * kChainValueBytes] != '\n')
        return false;
#if defined(__SSE2__)
    const __m128i low = _mm_set1_epi8(0x0f), nine = _mm_set1_epi8(9);
    const __m128i zero = _mm_set1_epi8('0'), letters = _mm_set1_epi8('a' - '0' - 10);
    const auto digits = [&](__m128i nibbles) { // 0..15 -> '0'..'9', 'a'..'f'
        return _mm_add_epi8(_mm_add_epi8(nibbles, zero),
                            _mm_and_si128(_mm_cmpgt_epi8(nibbles, nine), letters));
    };
    int same = 0xffff;
    for (int half = 0; half < 2; ++half) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(value + 16 * half));
        const __m128i high = _mm_and_si128(_mm_srli_epi16(bytes, 4), low);
        const __m128i lowNibbles = _mm_and_si128(bytes, low);
        const char* at = hex + 32 * half;
        const __m128i first = digits(_mm_unpacklo_epi8(high, lowNibbles));
        const __m128i second = digits(_mm_unpackhi_epi8(high, lowNibbles));
        same &= _mm_movemask_epi8(
            _mm_cmpeq_epi8(first, _mm_loadu_si128(reinterpret_cast<const __m128i*>(at))));
        same &= _mm_movemask_epi8(
            _mm_cmpeq_epi8(second, _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16))));
    }
    return same == 0xffff;
#else
    constexpr char kDigits[] = "0123456789abcdef";
    for (int i = 0; i < kChainValueBytes; ++i) {
        if (hex[2 * i] != kDigits[value[i] >> 4] || hex[2 * i + 1] != kDigits[value[i] & 15])
            return false;
    }
    return true;
#endif
}

struct TPart {
    int64_t dataPos = 0, dataEnd = 0, chainPos = 0, lines = 0;
    unsigned char previous[kChainValueBytes] = {};
    bool usable = true; // false: its start could not be placed in the chain
};

// Checks lines from `part` on while they match, until a line starting at or after its end.
// The computed value of a matching line is the previous value of the next: the side file's hex is
// compared, never decoded, and nothing is allocated.
void Scan(TLineChain& mac, QByteArrayView data, QByteArrayView chain, TPart& part) {
    unsigned char computed[kChainValueBytes];
    const char* bytes = data.data();
    while (part.dataPos < part.dataEnd) {
        const void* nl =
            std::memchr(bytes + part.dataPos, '\n', size_t(data.size() - part.dataPos));
        if (!nl || part.chainPos + kValueLine > chain.size())
            return;
        const int64_t end = static_cast<const char*>(nl) - bytes + 1;
        mac.ValueAfter(part.previous, data.sliced(part.dataPos, end - part.dataPos), computed);
        if (!IsValueLine(computed, chain.data() + part.chainPos))
            return;
        std::memcpy(part.previous, computed, kChainValueBytes);
        part.dataPos = end;
        part.chainPos += kValueLine;
        ++part.lines;
    }
}

// Runs job(i) for i in [0, count) on up to one thread a core, the parts handed out in order so a
// core left waiting by a busy machine takes the next one.
template <class Job> void RunParts(size_t count, Job&& job) {
    std::atomic<size_t> next{0};
    const auto worker = [&] {
        for (size_t i = next++; i < count; i = next++)
            job(i);
    };
    const size_t threads =
        std::min<size_t>(count, std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::thread> workers;
    for (size_t t = 1; t < threads; ++t)
        workers.emplace_back(worker);
    worker();
    for (std::thread& w : workers)
        w.join();
}

} // namespace

std::vector<int64_t> ChainScanParts(QByteArrayView data, int64_t from, int64_t bytesPerPart) {
    const int64_t rest = data.size() - from;
    const int64_t count = std::max<int64_t>(1, rest / std::max<int64_t>(bytesPerPart, 1));
    std::vector<int64_t> bounds{from};
    for (int64_t i = 1; i < count; ++i) {
        const int64_t at = from + rest * i / count;
        const void* nl = std::memchr(data.data() + at, '\n', size_t(data.size() - at));
        const int64_t bound = nl ? static_cast<const char*>(nl) - data.data() + 1 : data.size();
        if (bound > bounds.back() && bound < data.size())
            bounds.push_back(bound);
    }
    bounds.push_back(data.size());
    return bounds;
}

TChainScanPoint ScanChain(const QByteArray& key, QByteArrayView data, QByteArrayView chain,
                          const TChainScanPoint& start, int64_t bytesPerPart) {
    // A part's place in the side file comes from counting the lines before it (without seals in
    // between, line k's value sits at a fixed place there).
    const std::vector<int64_t> bounds = ChainScanParts(data, start.dataPos, bytesPerPart);
    const size_t count = bounds.size() - 1;
    std::vector<int64_t> linesIn(count, 0);
    RunParts(count, [&](size_t i) {
        linesIn[i] = CountByte(data.data() + bounds[i], data.data() + bounds[i + 1], '\n');
    });
    std::vector<TPart> parts(count);
    int64_t before = start.lines;
    for (size_t i = 0; i < count; ++i) {
        TPart& part = parts[i];
        part.dataPos = bounds[i];
        part.dataEnd = bounds[i + 1];
        part.lines = before;
        part.chainPos = start.chainPos + (before - start.lines) * kValueLine;
        if (i == 0)
            std::memcpy(part.previous, start.previous.constData(), kChainValueBytes);
        else
            part.usable = ReadValue(chain, part.chainPos - kValueLine, part.previous);
        before += linesIn[i];
    }
    // Parts after one that stopped short are not needed: the careful reading goes on from there.
    std::atomic<size_t> firstShort{std::numeric_limits<size_t>::max()};
    RunParts(count, [&](size_t i) {
        TPart& part = parts[i];
        if (i > firstShort.load() || !part.usable)
            return;
        TLineChain mac(key);
        Scan(mac, data, chain, part);
        if (part.dataPos != part.dataEnd) {
            size_t seen = firstShort.load();
            while (i < seen && !firstShort.compare_exchange_weak(seen, i)) {
            }
        }
    });
    // The parts count only as far as each ends where the next one starts (parts skipped above
    // follow one that did not).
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
