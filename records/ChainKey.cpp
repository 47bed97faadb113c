#include "records/ChainKey.h"

#include "base/FileWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <mutex>

QString ChainKeyPath(const QString& folder) {
    return QDir(folder).filePath(QStringLiteral("chain.key"));
}

std::optional<QByteArray> ReadChainKey(const QString& folder, QString& reason) {
    const QString path = ChainKeyPath(folder);
    QFile file(path);
    if (!file.exists()) {
        reason = QStringLiteral("%1 is missing").arg(path);
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        reason = QStringLiteral("%1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    const QByteArray key = file.read(kChainKeyBytes + 1);
    if (key.size() != kChainKeyBytes) {
        reason =
            QStringLiteral("%1 is damaged (not a key of %2 bytes)").arg(path).arg(kChainKeyBytes);
        return std::nullopt;
    }
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if ((file.permissions() & ~(ownerOnly | QFileDevice::ReadUser | QFileDevice::WriteUser)) != 0)
        file.setPermissions(ownerOnly);
    return key;
}

TChainKeyLoad LoadOrMakeChainKey(const QString& folder) {
    // The journals and the audit log load it on threads of their own: one key is made, not two.
    static std::mutex making;
    const std::lock_guard lock(making);
    TChainKeyLoad load;
    QString reason;
    if (std::optional<QByteArray> key = ReadChainKey(folder, reason)) {
        load.key = *key;
        return load;
    }
    if (QFileInfo::exists(ChainKeyPath(folder)))
        load.why = reason;
    if (!QDir(folder).exists()) {
        if (!QDir().mkpath(folder)) {
            load.error = QStringLiteral("%1: cannot create the folder").arg(folder);
            return load;
        }
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
    }
    QByteArray key(kChainKeyBytes, '\0');
    QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(key.data()),
                                         reinterpret_cast<quint32*>(key.data() + key.size()));
    TReplaceFile file(ChainKeyPath(folder));
    file.SetMode(0600);
    if (!file.Open() || !file.Write(key) || !file.Commit()) {
        load.error = file.Error();
        return load;
    }
    load.key = key;
    load.madeNew = true;
    return load;
}

QByteArray ChainKeyId(const QByteArray& key) {
    return QMessageAuthenticationCode::hash("rx47 chain key id", key, QCryptographicHash::Sha256)
        .left(8)
        .toHex();
}
