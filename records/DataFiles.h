#pragma once
// Saving the record table to a data file and opening one, in the format the file name's
// extension chooses. The outcome comes back as a value; the window turns it into its messages.
//
// Both operations are safe against failure: a save writes a temporary file beside the target,
// checks every write, syncs it and renames it over the target only once complete, so a failed
// save (a full disk) leaves the previous file as it was and says why; a target that is not a
// regular file (a device, a FIFO) is refused; a data packet is read in full before it replaces the
// table, so a packet that fails leaves the table as it was; a text table appends the records of the
// lines before a failing line and nothing of the failing line itself.

#include "records/DataFileFormat.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class TAppendFile;
class TRecordTable;

// Called now and then with the share done, 0 to 1000.
using TFileProgress = std::function<void(int permille)>;

// Values a file operation could not keep as they were, because the format or the table cannot
// hold them. The user is told; nothing is changed silently.
struct TDataChanges {
    int64_t cutValues = 0;          // longer than the table's 20 characters, cut (reading)
    int64_t unmappedCharacters = 0; // characters the code page has none for, read as '?'
    int64_t lineBreaks = 0;         // values whose line breaks became spaces (text table)
    bool Any() const { return cutValues || unmappedCharacters || lineBreaks; }
    TDataChanges& operator+=(const TDataChanges& other);
};

// "2 values cut to 20 characters, 1 character ..." for the user; empty when nothing changed.
QString DataChangesText(const TDataChanges& changes);

struct TSaveOutcome {
    enum class TKind { Saved, TextNotSaved, PacketNotCreated };
    TKind kind = TKind::Saved;
    QString message; // the text to show
    TDataChanges changes;
};

struct TLoadOutcome {
    bool ok = false;
    int64_t recordsRead = 0; // appended (text) or taken over (packet)
    QString reason;          // why it failed, for diagnostics; the user sees one message
    TDataChanges changes;
    // A text table's reading stops at a zero byte: where (its line from 1, its offset) and the
    // bytes from there to the end, which were not read. Line 0: no zero byte.
    int64_t zeroByteLine = 0;
    int64_t zeroByteOffset = -1;
    int64_t bytesNotRead = 0;
    // A text table's first line, which is left out unread, is not a header.
    bool firstLineNotHeader = false;
    // Read whole, but values the file holds beside the records are not kept in the table: what,
    // in words (empty: none). Not a loss of records; the user is told.
    QString notKept;
    // Lines of a journal that could not be read and were skipped, and the first few of them.
    int64_t skippedLines = 0;
    std::vector<int64_t> skippedLineNumbers;
};

// What an opened text table left out, in words ("reading stopped at a zero byte on line 3 ..."),
// empty when it left out nothing. `withFirstLine`: a first line that is not a header counts too
// (the window's Open drops it as it always has; a conversion says so).
QString LoadLossText(const TLoadOutcome& outcome, bool withFirstLine);

// Texts the window shows.
QString SavedMessage(const QString& fileName);
QString TextNotSavedMessage(const QString& fileName, const QString& reason);
QString CannotCreateMessage(const QString& fileName, const QString& reason);
inline constexpr char kLoadFailedMessage[] = "Failed to Load File!";

// `heldLock`: the caller holds the file's lock itself (base/FileWrite.h), so the file is
// replaced although it is locked; any other locked file is refused as in use.
TSaveOutcome SaveTableToFile(const TRecordTable& table, const QString& fileName,
                             const TFileProgress& progress = {},
                             const TAppendFile* heldLock = nullptr);
// Does not empty the table first: a text table appends, a data packet replaces.
TLoadOutcome LoadTableFromFile(const QString& fileName, TRecordTable& table,
                               const TFileProgress& progress = {});
