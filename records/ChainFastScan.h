#pragma once
// The fast path of verifying a line chain (ChainVerify.h): both files mapped, every line whose
// stored value matches is passed without allocating, and large files are split into parts
// that every core takes in turn (each line's stored value makes every line checkable on its
// own). It stops at the first thing that is not a plain matching line (a mismatch, a seal, a
// damaged value, the end); the careful path goes on from there and says what it found.

#include "records/LineChain.h"

#include <QByteArray>
#include <cstdint>
#include <vector>

struct TChainScanPoint {
    int64_t dataPos = 0;  // where the next data line starts
    int64_t chainPos = 0; // where its value's line starts in the side file
    int64_t lines = 0;    // lines verified before it
    QByteArray previous;  // the value of the last of them (StartValue when none)
};

// `data`/`chain`: the files' bytes; `start`: just after the side file's header. Files larger than
// `bytesPerPart` are split into parts of about that size, handed to one thread a core.
inline constexpr int64_t kChainScanBytesPerPart = 16 << 20;
TChainScanPoint ScanChain(const QByteArray& key, QByteArrayView data, QByteArrayView chain,
                          const TChainScanPoint& start,
                          int64_t bytesPerPart = kChainScanBytesPerPart);

// Where the parts of data[from, end) begin, and its end: line starts about `bytesPerPart` apart.
std::vector<int64_t> ChainScanParts(QByteArrayView data, int64_t from, int64_t bytesPerPart);
