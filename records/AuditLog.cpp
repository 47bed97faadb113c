#include "records/AuditLog.h"

#include "base/FileWrite.h"
#include "records/ChainKey.h"
#include "records/ChainWriter.h"
#include "records/LineChain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <pwd.h>
#include <unistd.h>

namespace {

constexpr char kHeader[] = "When\tWho\tWhat\tOld\tNew\tWhy\n";

QByteArray Escaped(const QString& text) {
    QByteArray out;
    for (const char c : text.toUtf8()) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString Unescaped(const QByteArray& text) {
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        out += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return QString::fromUtf8(out);
}

} // namespace

QString AuditFailedMessage(const QString& reason) {
    return QStringLiteral("The audit trail cannot be written (%1). Recording goes on; changes "
                          "of settings are not logged until it can be written again.")
        .arg(reason);
}

QString AuditLoginName() {
    // The reentrant form: entries are stamped on the audit writer's thread.
    passwd entry{};
    passwd* user = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &user) == 0 && user &&
        user->pw_name)
        return QString::fromLocal8Bit(user->pw_name);
    const QString name = qEnvironmentVariable("USER");
    return name.isEmpty() ? QStringLiteral("uid %1").arg(::geteuid()) : name;
}

QByteArray AuditLine(const TAuditEntry& entry) {
    const QDateTime when = entry.when.toOffsetFromUtc(entry.when.offsetFromUtc());
    return when.toString(Qt::ISODateWithMs).toUtf8() + '\t' + Escaped(entry.who) + '\t' +
           Escaped(entry.what) + '\t' + Escaped(entry.oldValue) + '\t' + Escaped(entry.newValue) +
           '\t' + Escaped(entry.why) + '\n';
}

std::optional<TAuditEntry> ParseAuditLine(QByteArray line) {
    if (line.endsWith('\n'))
        line.chop(1);
    const QList<QByteArray> fields = line.split('\t');
    if (fields.size() != 6)
        return std::nullopt;
    TAuditEntry entry;
    entry.when = QDateTime::fromString(QString::fromLatin1(fields[0]), Qt::ISODateWithMs);
    if (!entry.when.isValid())
        return std::nullopt;
    entry.who = Unescaped(fields[1]);
    entry.what = Unescaped(fields[2]);
    entry.oldValue = Unescaped(fields[3]);
    entry.newValue = Unescaped(fields[4]);
    entry.why = Unescaped(fields[5]);
    return entry;
}

TAuditLog::TAuditLog(QString folder) : folder_(std::move(folder)) {}

QString TAuditLog::Path() const {
    return QDir(folder_).filePath(QStringLiteral("audit.txt"));
}

std::optional<QString> TAuditLog::Append(const QString& what, const QString& oldValue,
                                         const QString& newValue, const QString& why) {
    return Append({QDateTime::currentDateTime(), AuditLoginName(), what, oldValue, newValue, why});
}

std::optional<QString> TAuditLog::Append(TAuditEntry entry) {
    if (entry.who.isEmpty())
        entry.who = AuditLoginName();
    const QString error = Write(entry);
    if (error.isEmpty()) {
        failureSaid_ = false;
        return std::nullopt;
    }
    if (failureSaid_)
        return std::nullopt;
    failureSaid_ = true;
    return AuditFailedMessage(error);
}

QString TAuditLog::SetAside() {
    const QString aside = QDir(folder_).filePath(
        QStringLiteral("audit-until-%1.txt")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"))));
    if (!QFile::rename(Path(), aside))
        return QStringLiteral("%1: cannot be renamed to %2").arg(Path(), aside);
    QFile::rename(ChainPathOf(Path()), ChainPathOf(aside));
    return {};
}

QString TAuditLog::Write(const TAuditEntry& entry) {
    if (!QDir().mkpath(folder_))
        return QStringLiteral("%1: cannot create the folder").arg(folder_);
    TChainKeyLoad key = LoadOrMakeChainKey(folder_);
    if (!key.error.isEmpty())
        return key.error;
    QString error;
    std::vector<TAuditEntry> entries{entry};
    if (key.madeNew) {
        // The new key is an entry of its own, first in the log it begins.
        TAuditEntry made{entry.when,
                         entry.who,
                         QStringLiteral("chain key"),
                         key.why.isEmpty() ? QStringLiteral("missing") : key.why,
                         QStringLiteral("made anew: files chained before cannot be verified"),
                         {}};
        entries.insert(entries.begin(), made);
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        TAppendFile file;
        if (!file.Open(Path(), error))
            return error;
        const int64_t size = file.Size(error);
        if (size < 0)
            return error;
        TChainWriter chain;
        const bool chained = size == 0 ? chain.Create(Path(), key.key, error) ||
                                             (QFile::remove(ChainPathOf(Path())) &&
                                              chain.Create(Path(), key.key, error))
                                       : chain.Continue(Path(), size, key.key, error);
        if (!chained) {
            // Chained with another key (or its chain lost): kept aside, and a new log begins.
            file.Close();
            if (attempt == 0) {
                if (const QString aside = SetAside(); !aside.isEmpty())
                    return aside;
                continue;
            }
            return error;
        }
        QByteArray lines = size == 0 ? QByteArray(kHeader) : QByteArray();
        for (const TAuditEntry& e : entries)
            lines += AuditLine(e);
        if (!file.Append(lines, error))
            return error;
        qsizetype start = 0;
        for (qsizetype end = lines.indexOf('\n'); end >= 0; end = lines.indexOf('\n', start)) {
            if (!chain.Add(QByteArrayView(lines).sliced(start, end + 1 - start), error))
                return error;
            start = end + 1;
        }
        if (!chain.Seal(error) || ::fdatasync(chain.Descriptor()) != 0)
            return error.isEmpty() ? QStringLiteral("%1: cannot be synced").arg(ChainPathOf(Path()))
                                   : error;
        return {};
    }
    return error;
}

std::vector<TAuditEntry> ReadAuditLog(const QString& path, QString& error) {
    std::vector<TAuditEntry> entries;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return entries;
    }
    if (file.readLine() != kHeader) {
        error = QStringLiteral("%1: not an audit log").arg(path);
        return entries;
    }
    for (int line = 2; !file.atEnd(); ++line) {
        const QByteArray text = file.readLine();
        if (!text.endsWith('\n'))
            break; // cut short by a stop: not an entry yet
        std::optional<TAuditEntry> entry = ParseAuditLine(text);
        if (!entry) {
            error = QStringLiteral("%1: line %2 is not an audit entry").arg(path).arg(line);
            return entries;
        }
        entries.push_back(std::move(*entry));
    }
    return entries;
}
