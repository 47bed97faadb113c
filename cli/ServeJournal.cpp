#include "cli/ServeJournal.h"

#include "records/ChainKey.h"
#include "records/RecordJournal.h"

#include <QDateTime>
#include <QFileInfo>

std::optional<QString> TServeJournal::Failed(const QString& reason) {
    if (failing_)
        return std::nullopt;
    failing_ = true;
    return QStringLiteral("the journal in %1 cannot be written (%2): make the folder writable by "
                          "the service's user and free disk space; readings are still published "
                          "and the next one tries again")
        .arg(store_.Folder(), reason);
}

std::optional<QString> TServeJournal::Record(const TRecord& record) {
    QString error;
    std::optional<QString> chainNotice;
    if (!writer_.IsOpen()) {
        // Chained with the key in the state folder (the loggers' folders sit in it).
        const TChainKeyLoad key = LoadOrMakeChainKey(QFileInfo(store_.Folder()).absolutePath());
        writer_.SetChainKey(key.key);
        if (!store_.EnsureFolder(error) ||
            !writer_.Create(
                store_.NewJournalPath(QDateTime::currentDateTime(), TJournalQuantity::Humidity),
                error))
            return Failed(error);
        const QString problem = key.error.isEmpty() ? writer_.ChainProblem() : key.error;
        if (!problem.isEmpty() && !chainSaid_) {
            chainSaid_ = true;
            chainNotice = ChainFailedMessage(problem);
        }
    }
    if (!writer_.Append(record, error))
        return Failed(error);
    failing_ = false;
    return chainNotice;
}

std::optional<QString> TServeJournal::End() {
    if (!writer_.IsOpen())
        return std::nullopt;
    const QString path = writer_.Path();
    QString error;
    if (!writer_.Close(error))
        return QStringLiteral("the journal %1 could not be synced at the end (%2)")
            .arg(path, error);
    const QString ended = TJournalStore::MarkEnded(path, TJournalEnd::Exit, error);
    if (ended != path)
        SyncParentFolder(ended, error);
    return std::nullopt;
}
