#pragma once
// HMAC-SHA-256 under one key, keyed once: the SHA-256 states after the key's inner and outer pads
// are computed when it is made, and every value starts from plain copies of them, so a value
// costs the hashing of its own bytes and nothing is allocated per value. The hashing is
// OpenSSL's SHA-256 (with the processor's SHA extensions where it has them).

#include <QByteArrayView>
#include <memory>

class THmacSha256 {
public:
    static constexpr int kBytes = 32;

    explicit THmacSha256(QByteArrayView key);
    ~THmacSha256();
    THmacSha256(THmacSha256&&) noexcept;
    THmacSha256& operator=(THmacSha256&&) noexcept;

    // The HMAC of `first` followed by `second` into `out` (kBytes). Safe to call from several
    // threads at once: the keyed states are only read.
    void Mac(QByteArrayView first, QByteArrayView second, unsigned char* out) const;

private:
    struct TPads;
    std::unique_ptr<TPads> pads_;
};
