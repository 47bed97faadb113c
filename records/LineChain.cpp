#include "records/LineChain.h"

#include "records/ChainKey.h"

#include <algorithm>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <stdexcept>

QString ChainPathOf(const QString& dataPath) {
    return dataPath + QStringLiteral(".chain");
}

QByteArray ChainHeaderLine(const QByteArray& key) {
    return "rx47-chain 1 " + ChainKeyId(key) + '\n';
}

// An HMAC-SHA-256 context keyed once; EVP_MAC_init without a key starts the next value from the
// keyed state (a copy of the hashed inner and outer pads), not from the key.
struct TLineChain::TMac {
    explicit TMac(const QByteArray& key) {
        mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
        ctx = mac ? EVP_MAC_CTX_new(mac) : nullptr;
        char digest[] = "SHA256";
        const OSSL_PARAM params[] = {
            OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
            OSSL_PARAM_construct_end()};
        if (!ctx || !EVP_MAC_init(ctx, reinterpret_cast<const unsigned char*>(key.constData()),
                                  size_t(key.size()), params))
            throw std::runtime_error("OpenSSL's HMAC-SHA-256 is not available");
    }
    ~TMac() {
        EVP_MAC_CTX_free(ctx);
        EVP_MAC_free(mac);
    }
    TMac(const TMac&) = delete;
    TMac& operator=(const TMac&) = delete;

    void Value(const unsigned char* previous, QByteArrayView line, unsigned char* out) {
        size_t length = 0;
        // Failures here mean a broken OpenSSL: the value then matches nothing.
        if (!EVP_MAC_init(ctx, nullptr, 0, nullptr) ||
            !EVP_MAC_update(ctx, previous, kChainValueBytes) ||
            !EVP_MAC_update(ctx, reinterpret_cast<const unsigned char*>(line.data()),
                            size_t(line.size())) ||
            !EVP_MAC_final(ctx, out, &length, kChainValueBytes) || length != kChainValueBytes)
            std::fill(out, out + kChainValueBytes, 0xff);
    }

    EVP_MAC* mac = nullptr;
    EVP_MAC_CTX* ctx = nullptr;
};

TLineChain::TLineChain(const QByteArray& key, QByteArray previous)
    : mac_(std::make_unique<TMac>(key)),
      previous_(previous.isEmpty() ? StartValue() : std::move(previous)) {}

TLineChain::~TLineChain() = default;
TLineChain::TLineChain(TLineChain&&) noexcept = default;
TLineChain& TLineChain::operator=(TLineChain&&) noexcept = default;

void TLineChain::ValueAfter(const unsigned char* previous, QByteArrayView line,
                            unsigned char* out) {
    mac_->Value(previous, line, out);
}

QByteArray TLineChain::ValueAfter(const QByteArray& previous, QByteArrayView line) {
    QByteArray value(kChainValueBytes, Qt::Uninitialized);
    mac_->Value(reinterpret_cast<const unsigned char*>(previous.constData()), line,
                reinterpret_cast<unsigned char*>(value.data()));
    return value;
}

const QByteArray& TLineChain::Next(QByteArrayView line) {
    // In place: previous_ is detached once and then reused for every line.
    unsigned char* value = reinterpret_cast<unsigned char*>(previous_.data());
    unsigned char in[kChainValueBytes];
    std::copy(value, value + kChainValueBytes, in);
    mac_->Value(in, line, value);
    return previous_;
}

QByteArray TLineChain::SealValue(const QByteArray& last, int64_t lines) {
    return ValueAfter(last, QByteArray("seal ") + QByteArray::number(qint64(lines)));
}
