#include "records/ChunkedFileWrite.h"

#include "base/FileWrite.h"

#include <algorithm>

namespace {

constexpr int64_t kRowsPerProgress = 1 << 14;

} // namespace

int Permille(int64_t done, int64_t total) {
    return total <= 0 ? 0 : int(std::min<int64_t>(1000, done * 1000 / total));
}

QString WriteRowsToFile(const QString& fileName, const QByteArray& head, int64_t rowCount,
                        const TAppendRow& appendRow, const QByteArray& tail,
                        const TFileProgress& progress, const TAppendFile* heldLock) {
    TReplaceFile file(fileName);
    if (heldLock)
        file.HeldLock(*heldLock);
    if (!file.Open())
        return file.Error();
    QByteArray buffer;
    buffer.reserve(kFileChunkBytes + 4096);
    buffer.append(head);
    const auto flush = [&] {
        const bool written = file.Write(buffer);
        buffer.clear();
        return written;
    };
    for (int64_t row = 0; row < rowCount; ++row) {
        if (!appendRow(buffer, row))
            break;
        if (buffer.size() >= kFileChunkBytes && !flush())
            return file.Error();
        if (progress && row % kRowsPerProgress == kRowsPerProgress - 1)
            progress(Permille(row, rowCount));
    }
    buffer.append(tail);
    // Commit syncs the file, renames it over the target and syncs the folder.
    if (!flush() || !file.Commit())
        return file.Error();
    return {};
}
