#include "records/DataFiles.h"

#include "records/ChunkedFileWrite.h"

#include "records/DataPacketFormat.h"
#include "records/RecordTable.h"
#include "records/TextTableFormat.h"

#include "base/SystemError.h"

#include <QFile>
#include <QStringList>
#include <algorithm>
#include <vector>

namespace {

// What the table holds; a file that would take it further is refused there.
constexpr int64_t kMaxTableRecords = TDataPacketReader::kMaxRows;

// Writes the file through a temporary file beside it; only a complete file replaces the old one.
// Returns an empty text on success, else the system's reason.
QString WriteTable(const TRecordTable& table, const QString& fileName, TDataFileFormat format,
                   const TFileProgress& progress, TDataChanges& changes,
                   const TAppendFile* heldLock) {
    const bool packet = format == TDataFileFormat::DataPacket;
    const auto appendRow = [&](QByteArray& buffer, int64_t row) {
        if (row >= table.Count())
            return false;
        if (packet)
            AppendDataPacketRow(buffer, table.At(row), table.IsLoggedAppend(row));
        else
            changes.lineBreaks += AppendTextTableLine(buffer, table.At(row));
        return true;
    };
    return WriteRowsToFile(fileName, packet ? DataPacketHead(table.ChangeLog()) : TextTableHeader(),
                           table.Count(), appendRow, packet ? DataPacketTail() : QByteArray(),
                           progress, heldLock);
}

// Feeds the file to a reader in chunks. Returns false when the file cannot be read.
template <class Reader>
bool StreamFile(QFile& file, Reader& reader, const TFileProgress& progress) {
    const int64_t size = file.size();
    std::vector<char> chunk(static_cast<size_t>(kFileChunkBytes));
    int64_t done = 0;
    for (;;) {
        const qint64 n = file.read(chunk.data(), kFileChunkBytes);
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (!reader.Feed(chunk.data(), size_t(n)))
            return true; // the reader knows why
        done += n;
        if (progress)
            progress(Permille(done, size));
    }
}

TLoadOutcome LoadText(QFile& file, TRecordTable& table, const TFileProgress& progress) {
    TTextTableReader reader([&table](const TRecordView& record) {
        if (table.Count() >= kMaxTableRecords)
            return false;
        table.Append(record, true);
        return true;
    });
    TLoadOutcome outcome;
    if (!StreamFile(file, reader, progress)) {
        outcome.reason = file.errorString();
    } else if (reader.Finish()) {
        outcome.ok = true;
    } else {
        static const char* const kReasons[] = {"",
                                               "empty file",
                                               "more than five items",
                                               "first item is not an integer",
                                               "line too long",
                                               "table full",
                                               "received time not readable"};
        outcome.reason = QStringLiteral("line %1: %2")
                             .arg(reader.ErrorLine())
                             .arg(QLatin1String(kReasons[int(reader.Error())]));
    }
    outcome.recordsRead = reader.RecordsRead();
    outcome.changes.cutValues = reader.CutValues();
    if (reader.ZeroByteOffset() >= 0) {
        outcome.zeroByteLine = reader.ZeroByteLine();
        outcome.zeroByteOffset = reader.ZeroByteOffset();
        outcome.bytesNotRead = std::max<int64_t>(0, file.size() - reader.ZeroByteOffset());
    }
    outcome.firstLineNotHeader = !reader.FirstLineIsHeader();
    outcome.skippedLines = reader.SkippedLines();
    outcome.skippedLineNumbers = reader.SkippedLineNumbers();
    return outcome;
}

TLoadOutcome LoadPacket(QFile& file, TRecordTable& table, const TFileProgress& progress) {
    // The packet is read into a table of its own; only a packet read in full replaces the table.
    TRecordTable read;
    TDataPacketReader reader(read);
    TLoadOutcome outcome;
    if (!StreamFile(file, reader, progress)) {
        outcome.reason = file.errorString();
        return outcome;
    }
    if (!reader.Finish()) {
        outcome.reason = QString::fromStdString(reader.Reason());
        return outcome;
    }
    outcome.ok = true;
    outcome.recordsRead = read.Count();
    outcome.changes.cutValues = reader.CutValues();
    outcome.changes.unmappedCharacters = reader.UnmappedCharacters();
    table.TakeFrom(read);
    return outcome;
}

} // namespace

QString SavedMessage(const QString& fileName) {
    return QStringLiteral("Save table to specified file: ") + fileName + QStringLiteral(" Scuss!");
}

QString TextNotSavedMessage(const QString& fileName, const QString& reason) {
    return QStringLiteral("Could not save table to specified file: ") + fileName +
           QStringLiteral(" (") + reason + QLatin1Char(')');
}

QString CannotCreateMessage(const QString& fileName, const QString& reason) {
    return QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, reason);
}

TDataChanges& TDataChanges::operator+=(const TDataChanges& other) {
    cutValues += other.cutValues;
    unmappedCharacters += other.unmappedCharacters;
    lineBreaks += other.lineBreaks;
    return *this;
}

QString LoadLossText(const TLoadOutcome& outcome, bool withFirstLine) {
    QStringList parts;
    if (withFirstLine && outcome.firstLineNotHeader)
        parts << QStringLiteral("line 1 is not the header No, Time, %RH, Temp, Unit and was left "
                                "out");
    if (outcome.skippedLines > 0) {
        QStringList lines;
        for (const int64_t line : outcome.skippedLineNumbers)
            lines << QString::number(line);
        if (outcome.skippedLines > int64_t(outcome.skippedLineNumbers.size()))
            lines << QStringLiteral("...");
        parts << QStringLiteral("%1 %2 could not be read and %3 skipped (%4 %5)")
                     .arg(outcome.skippedLines)
                     .arg(QLatin1String(outcome.skippedLines == 1 ? "line" : "lines"))
                     .arg(QLatin1String(outcome.skippedLines == 1 ? "was" : "were"))
                     .arg(QLatin1String(lines.size() == 1 ? "line" : "lines"))
                     .arg(lines.join(QStringLiteral(", ")));
    }
    if (outcome.zeroByteLine > 0)
        parts << QStringLiteral("reading stopped at a zero byte on line %1 (byte %2 of the "
                                "file); the %3 bytes from there on were not read")
                     .arg(outcome.zeroByteLine)
                     .arg(outcome.zeroByteOffset + 1)
                     .arg(outcome.bytesNotRead);
    return parts.join(QStringLiteral("; "));
}

QString DataChangesText(const TDataChanges& changes) {
    QStringList parts;
    const auto count = [](int64_t n, const char* one, const char* many) {
        return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
    };
    if (changes.cutValues)
        parts << count(changes.cutValues, "value longer than 20 characters was cut",
                       "values longer than 20 characters were cut");
    if (changes.unmappedCharacters)
        parts << count(changes.unmappedCharacters,
                       "character the code page cannot hold was read as '?'",
                       "characters the code page cannot hold were read as '?'");
    if (changes.lineBreaks)
        parts << count(changes.lineBreaks,
                       "value had its line breaks written as spaces (a text table cannot hold "
                       "them)",
                       "values had their line breaks written as spaces (a text table cannot hold "
                       "them)");
    return parts.join(QStringLiteral("; "));
}

TSaveOutcome SaveTableToFile(const TRecordTable& table, const QString& fileName,
                             const TFileProgress& progress, const TAppendFile* heldLock) {
    const TDataFileFormat format = FormatForFileName(fileName);
    TSaveOutcome outcome;
    const QString failure =
        WriteTable(table, fileName, format, progress, outcome.changes, heldLock);
    if (failure.isNull()) {
        outcome.message = SavedMessage(fileName);
        // Said with the success, so a save that had to change values never passes unnoticed.
        if (outcome.changes.Any())
            outcome.message += QStringLiteral("\n") + DataChangesText(outcome.changes) + '.';
    } else if (format == TDataFileFormat::DataPacket) {
        outcome.kind = TSaveOutcome::TKind::PacketNotCreated;
        outcome.message = CannotCreateMessage(fileName, failure);
    } else {
        outcome.kind = TSaveOutcome::TKind::TextNotSaved;
        outcome.message = TextNotSavedMessage(fileName, failure);
    }
    return outcome;
}

TLoadOutcome LoadTableFromFile(const QString& fileName, TRecordTable& table,
                               const TFileProgress& progress) {
    // A folder, a FIFO or a device (/dev/zero) is refused before it is read: none of them
    // ends like a file.
    TLoadOutcome refused;
    refused.reason = NotReadableFileReason(fileName);
    if (!refused.reason.isEmpty())
        return refused;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        refused.reason = file.errorString();
        return refused;
    }
    return FormatForFileName(fileName) == TDataFileFormat::DataPacket
               ? LoadPacket(file, table, progress)
               : LoadText(file, table, progress);
}
