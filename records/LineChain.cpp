#include "records/LineChain.h"

#include "records/ChainKey.h"

#include <algorithm>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <stdexcept>
#include <utility>

QString ChainPathOf(const QString& dataPath) {
    return dataPath + QStringLiteral(".chain");
}

QByteArray ChainHeaderLine(const QByteArray& key) {
    return "rx47-chain 1 " + ChainKeyId(key) + '\n';
}

// HMAC-SHA-256 keyed once: the SHA-256 states after the key's inner and outer pads are hashed
// once, and each value starts from copies of them. Per value that leaves the hashing of the
// line itself and two state copies (OpenSSL's HMAC re-initialises through its parameter layer
// for every value, which costs more than hashing a short line).
struct TLineChain::TMac {
    static constexpr int kBlock = 64; // SHA-256's block

    explicit TMac(const QByteArray& key) {
        digest = EVP_MD_fetch(nullptr, "SHA256", nullptr);
        inner = EVP_MD_CTX_new();
        outer = EVP_MD_CTX_new();
        work = EVP_MD_CTX_new();
        unsigned char block[kBlock] = {}, pad[kBlock];
        unsigned int length = 0;
        bool ok = digest && inner && outer && work;
        if (ok && key.size() > kBlock)
            ok = EVP_Digest(key.constData(), size_t(key.size()), block, &length, digest, nullptr);
        else if (ok)
            std::copy(key.begin(), key.end(), block);
        for (auto [ctx, mask] : {std::pair{inner, 0x36}, std::pair{outer, 0x5c}}) {
            for (int i = 0; i < kBlock; ++i)
                pad[i] = static_cast<unsigned char>(block[i] ^ mask);
            ok =
                ok && EVP_DigestInit_ex(ctx, digest, nullptr) && EVP_DigestUpdate(ctx, pad, kBlock);
        }
        OPENSSL_cleanse(block, sizeof block);
        OPENSSL_cleanse(pad, sizeof pad);
        if (!ok) {
            Free();
            throw std::runtime_error("OpenSSL's SHA-256 is not available");
        }
    }
    ~TMac() { Free(); }
    TMac(const TMac&) = delete;
    TMac& operator=(const TMac&) = delete;

    void Free() {
        EVP_MD_CTX_free(work);
        EVP_MD_CTX_free(outer);
        EVP_MD_CTX_free(inner);
        EVP_MD_free(digest);
    }

    void Value(const unsigned char* previous, QByteArrayView line, unsigned char* out) {
        // A short line goes in one update with the previous value (one call less per line).
        unsigned char joined[256];
        const auto* bytes = reinterpret_cast<const unsigned char*>(line.data());
        const size_t size = size_t(line.size());
        unsigned char innerValue[kChainValueBytes];
        unsigned int length = 0, outerLength = 0;
        bool ok = EVP_MD_CTX_copy_ex(work, inner);
        if (size <= sizeof joined - kChainValueBytes) {
            std::copy(previous, previous + kChainValueBytes, joined);
            std::copy(bytes, bytes + size, joined + kChainValueBytes);
            ok = ok && EVP_DigestUpdate(work, joined, kChainValueBytes + size);
        } else {
            ok = ok && EVP_DigestUpdate(work, previous, kChainValueBytes) &&
                 EVP_DigestUpdate(work, bytes, size);
        }
        ok = ok && EVP_DigestFinal_ex(work, innerValue, &length) &&
             EVP_MD_CTX_copy_ex(work, outer) &&
             EVP_DigestUpdate(work, innerValue, kChainValueBytes) &&
             EVP_DigestFinal_ex(work, out, &outerLength);
        // A failure here means a broken OpenSSL: the value then matches nothing.
        if (!ok || length != kChainValueBytes || outerLength != kChainValueBytes)
            std::fill(out, out + kChainValueBytes, 0xff);
    }

    EVP_MD* digest = nullptr;
    EVP_MD_CTX* inner = nullptr;
    EVP_MD_CTX* outer = nullptr;
    EVP_MD_CTX* work = nullptr;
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
