#pragma once
// A keyed hash chain over the lines of a text file (a recording journal, the audit log), kept in
// a side file beside it ("<file>.chain") so the file itself stays the data file it always was.
//
// Every line (its bytes with its line end) gets the value HMAC-SHA-256(key, previous value ||
// line); the first line's previous value is 32 zero bytes. Changing, removing, inserting or
// moving a line breaks the chain at that line, and only a holder of the key can mend it. When a
// file is ended, a seal over the count of lines and the last value closes it, so lines cut from
// its end show too.
//
// The side file, one text line each:
//   rx47-chain 1 KEYID          KEYID: ChainKeyId of the key (16 hex digits)
//   <64 hex digits>             the value of the file's next line
//   seal <lines> <64 hex>       HMAC(key, last value || "seal " || lines); may be followed by
//                               more values when the file is written on (the audit log)

#include "records/HmacSha256.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>

inline constexpr int kChainValueBytes = 32;

// <file>.chain
QString ChainPathOf(const QString& dataPath);
// The side file's first line for a key, with its line end.
QByteArray ChainHeaderLine(const QByteArray& key);

// The chain's values under one key (THmacSha256: keyed once, so a line costs the hashing of its
// own bytes). One chain per thread: it holds the value chained last.
class TLineChain {
public:
    // `previous`: the value of the last line chained so far (empty: none yet).
    explicit TLineChain(const QByteArray& key, QByteArray previous = {});
    ~TLineChain();
    TLineChain(TLineChain&&) noexcept;
    TLineChain& operator=(TLineChain&&) noexcept;

    // The value of the next line, which becomes the previous one.
    const QByteArray& Next(QByteArrayView line);
    // The value a line would get after `previous` (for checking, the chain is not moved).
    QByteArray ValueAfter(const QByteArray& previous, QByteArrayView line);
    // The same into `out` (kChainValueBytes), without allocating: for verifying large files.
    void ValueAfter(const unsigned char* previous, QByteArrayView line, unsigned char* out);
    // The seal of `lines` lines whose last value is `last`.
    QByteArray SealValue(const QByteArray& last, int64_t lines);
    const QByteArray& Previous() const { return previous_; }

    static QByteArray StartValue() { return QByteArray(kChainValueBytes, '\0'); }

private:
    THmacSha256 mac_;
    QByteArray previous_;
};
