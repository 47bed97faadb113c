#pragma once
// Writes a file of many rows a megabyte at a time through a temporary file beside the target
// (base/FileWrite.h): only a complete file replaces the old one. Used by every table export.

#include "records/DataFiles.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

// Appends row `row` to the buffer; false ends the rows early (the table shrank meanwhile).
using TAppendRow = std::function<bool(QByteArray& buffer, int64_t row)>;

// Writes head, rows 0..rowCount-1 and tail to fileName, telling progress now and then.
// Returns an empty text on success, else the system's reason; the old file then stays. A file
// another writer holds is not replaced (TReplaceFile::HeldLock for the caller's own lock).
QString WriteRowsToFile(const QString& fileName, const QByteArray& head, int64_t rowCount,
                        const TAppendRow& appendRow, const QByteArray& tail,
                        const TFileProgress& progress, const TAppendFile* heldLock = nullptr);

// The share done in permille, 0 to 1000.
int Permille(int64_t done, int64_t total);

// How much is read or written at a time.
inline constexpr qsizetype kFileChunkBytes = 1 << 20;
