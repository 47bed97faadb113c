#pragma once
// The audit trail: an append-only log beside the recording journals ("audit.txt" in the state
// folder) of every change to what is recorded or alarmed: when, who (the login name), what, the
// old and the new value, and why (the comment, where one was asked for). A tab-separated UTF-8
// text, one entry a line:
//
//   When<TAB>Who<TAB>What<TAB>Old<TAB>New<TAB>Why<LF>
//   2026-12-12T10:20:31.123+01:00<TAB>anna<TAB>high limit<TAB>8<TAB>9<TAB><LF>
//
// A tab, a line break or a backslash inside a value is written as \t, \n, \\.
//
// Each line is chained with the installation's key (LineChain.h) and the chain sealed after
// every entry. When the key was made anew, the log chained with the old one is kept aside
// ("audit-until-<when>.txt" with its chain) and a new log begins.
//
// Each entry opens, locks, appends (one write, synced) and closes, so the window and rx47-cli
// may both write. A log that cannot be written loses that entry but nothing else: recording goes
// on, and the failure is said once (again only after the log has worked since).

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

struct TAuditEntry {
    QDateTime when;
    QString who;
    QString what;
    QString oldValue;
    QString newValue;
    QString why;
    bool operator==(const TAuditEntry&) const = default;
};

// The user running the program (from the system's user database, else $USER).
QString AuditLoginName();

// One entry's line with its LF; and back (nullopt for a line that is not an entry).
QByteArray AuditLine(const TAuditEntry& entry);
std::optional<TAuditEntry> ParseAuditLine(QByteArray line);

class TAuditLog {
public:
    explicit TAuditLog(QString folder);

    // An entry of `now` by the login name. A message to show when the log failed and that is to
    // be said; nullopt otherwise.
    std::optional<QString> Append(const QString& what, const QString& oldValue,
                                  const QString& newValue, const QString& why = {});
    std::optional<QString> Append(TAuditEntry entry);

    QString Path() const;
    const QString& Folder() const { return folder_; }

private:
    QString Write(const TAuditEntry& entry);
    QString SetAside();

    QString folder_;
    bool failureSaid_ = false;
};

// Every entry of an audit log, oldest first; `error` says why a file cannot be read, or which
// line is not an entry (the entries before it are returned).
std::vector<TAuditEntry> ReadAuditLog(const QString& path, QString& error);

// The message shown once when the audit log cannot be written.
QString AuditFailedMessage(const QString& reason);
