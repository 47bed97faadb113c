#include "records/LineChain.h"

#include "records/ChainKey.h"

#include <algorithm>
#include <utility>

QString ChainPathOf(const QString& dataPath) {
    return dataPath + QStringLiteral(".chain");
}

QByteArray ChainHeaderLine(const QByteArray& key) {
    return "rx47-chain 1 " + ChainKeyId(key) + '\n';
}

TLineChain::TLineChain(const QByteArray& key, QByteArray previous)
    : mac_(key), previous_(previous.isEmpty() ? StartValue() : std::move(previous)) {}

TLineChain::~TLineChain() = default;
TLineChain::TLineChain(TLineChain&&) noexcept = default;
TLineChain& TLineChain::operator=(TLineChain&&) noexcept = default;

void TLineChain::ValueAfter(const unsigned char* previous, QByteArrayView line,
                            unsigned char* out) {
    mac_.Mac(QByteArrayView(previous, kChainValueBytes), line, out);
}

QByteArray TLineChain::ValueAfter(const QByteArray& previous, QByteArrayView line) {
    QByteArray value(kChainValueBytes, Qt::Uninitialized);
    mac_.Mac(previous, line, reinterpret_cast<unsigned char*>(value.data()));
    return value;
}

const QByteArray& TLineChain::Next(QByteArrayView line) {
    // In place: previous_ is detached once and then reused for every line.
    unsigned char* value = reinterpret_cast<unsigned char*>(previous_.data());
    unsigned char in[kChainValueBytes];
    std::copy(value, value + kChainValueBytes, in);
    mac_.Mac(QByteArrayView(in, kChainValueBytes), line, value);
    return previous_;
}

QByteArray TLineChain::SealValue(const QByteArray& last, int64_t lines) {
    return ValueAfter(last, QByteArray("seal ") + QByteArray::number(qint64(lines)));
}
