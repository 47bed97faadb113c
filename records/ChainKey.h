#pragma once
// The installation's key for the hash chains of journals and the audit log (LineChain.h): 32
// random bytes in the state folder's "chain.key", readable and writable by its owner only.
//
// Whoever holds this key can write a chain that verifies; the chain proves only that nobody
// without it altered a file. A missing or unreadable key is replaced by a new one (and the
// caller audits that); files chained with the old key then cannot be verified.

#include <QByteArray>
#include <QString>
#include <optional>

inline constexpr int kChainKeyBytes = 32;

// <folder>/chain.key
QString ChainKeyPath(const QString& folder);

// The key kept in `folder`; nullopt with `reason` when it is missing, unreadable or malformed.
// A key that others may read is narrowed to its owner (0600) on the way.
std::optional<QByteArray> ReadChainKey(const QString& folder, QString& reason);

struct TChainKeyLoad {
    QByteArray key; // empty when none could be had (error says why)
    bool madeNew = false;
    QString why; // when madeNew: why the old key could not be used ("" when there was none)
    QString error;
};

// The key kept in `folder`, or a new one made and kept there (the folder made 0700 if missing).
TChainKeyLoad LoadOrMakeChainKey(const QString& folder);

// A short public name of a key (16 hex digits), written at the top of every chain so that a file
// chained with another key is told apart from an altered one. It reveals nothing of the key.
QByteArray ChainKeyId(const QByteArray& key);
