#pragma once
// One logger's journal under `rx47-cli serve`: the window's journal format in a folder of the
// logger's own (STATE/NAME/), so the window's Open and `rx47-cli convert` read it. The file is
// made at the first record and kept across unplug and plug, so numbering and file go on; the
// service's end closes it named as ended by Exit. A journal that cannot be written is said once
// with the reason and the fix; the next record tries again (a new file), so a freed disk or a
// fixed permission brings it back without a restart. Each journal is chained (LineChain.h) with
// the key in the state folder, so `rx47-cli verify --state STATE FILE` checks it.

#include "records/JournalStore.h"
#include "records/JournalWriter.h"

#include <QString>
#include <optional>

class TServeJournal {
public:
    explicit TServeJournal(const QString& folder) : store_(folder) {}
    ~TServeJournal() { End(); }
    TServeJournal(const TServeJournal&) = delete;
    TServeJournal& operator=(const TServeJournal&) = delete;

    // The record written whole; otherwise a message to say (once per failure spell).
    std::optional<QString> Record(const TRecord& record);
    // Synced, closed, named as ended. A message when that failed.
    std::optional<QString> End();

    QString Folder() const { return store_.Folder(); }
    QString CurrentPath() const { return writer_.IsOpen() ? writer_.Path() : QString(); }

private:
    std::optional<QString> Failed(const QString& reason);

    TJournalStore store_;
    TJournalWriter writer_;
    bool failing_ = false;
    bool chainSaid_ = false; // that journals cannot be chained, said once
};
