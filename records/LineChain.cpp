#include "records/LineChain.h"

#include "records/ChainKey.h"

QString ChainPathOf(const QString& dataPath) {
    return dataPath + QStringLiteral(".chain");
}

QByteArray ChainHeaderLine(const QByteArray& key) {
    return "rx47-chain 1 " + ChainKeyId(key) + '\n';
}

TLineChain::TLineChain(const QByteArray& key, QByteArray previous)
    : mac_(QCryptographicHash::Sha256, key),
      previous_(previous.isEmpty() ? StartValue() : std::move(previous)) {}

QByteArray TLineChain::ValueAfter(const QByteArray& previous, QByteArrayView line) {
    mac_.reset();
    mac_.addData(previous);
    mac_.addData(line.data(), line.size());
    return mac_.result();
}

const QByteArray& TLineChain::Next(QByteArrayView line) {
    previous_ = ValueAfter(previous_, line);
    return previous_;
}

QByteArray TLineChain::SealValue(const QByteArray& last, int64_t lines) {
    return ValueAfter(last, QByteArray("seal ") + QByteArray::number(qint64(lines)));
}
