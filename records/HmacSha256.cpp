// OpenSSL 3 marks its plain SHA-256 functions deprecated in favour of EVP, but an EVP state copy
// allocates a new context every time (two copies per value, millions of values when a journal
// is verified), where a SHA256_CTX is a fixed 112-byte struct copied in place. This file alone
// asks for the 1.1.1 API level, which still declares them; it is compiled on its own in a unity
// build (CMakeLists.txt) so the level reaches no other file and no OpenSSL header comes first.
#define OPENSSL_API_COMPAT 0x10100000L

#include "records/HmacSha256.h"

#include <algorithm>
#include <openssl/crypto.h>
#include <openssl/sha.h>
#include <stdexcept>
#include <utility>

struct THmacSha256::TPads {
    SHA256_CTX inner; // after the key ^ 0x36 block
    SHA256_CTX outer; // after the key ^ 0x5c block
};

THmacSha256::THmacSha256(QByteArrayView key) : pads_(std::make_unique<TPads>()) {
    unsigned char block[SHA256_CBLOCK] = {}, pad[SHA256_CBLOCK];
    bool ok = true;
    if (key.size() > SHA256_CBLOCK) {
        SHA256_CTX hash;
        ok = SHA256_Init(&hash) && SHA256_Update(&hash, key.data(), size_t(key.size())) &&
             SHA256_Final(block, &hash);
        OPENSSL_cleanse(&hash, sizeof hash);
    } else {
        std::copy(key.begin(), key.end(), block);
    }
    for (auto [state, mask] : {std::pair{&pads_->inner, 0x36}, std::pair{&pads_->outer, 0x5c}}) {
        for (int i = 0; i < SHA256_CBLOCK; ++i)
            pad[i] = static_cast<unsigned char>(block[i] ^ mask);
        ok = ok && SHA256_Init(state) && SHA256_Update(state, pad, SHA256_CBLOCK);
    }
    OPENSSL_cleanse(block, sizeof block);
    OPENSSL_cleanse(pad, sizeof pad);
    if (!ok)
        throw std::runtime_error("OpenSSL's SHA-256 is not available");
}

THmacSha256::~THmacSha256() {
    if (pads_)
        OPENSSL_cleanse(pads_.get(), sizeof *pads_);
}
THmacSha256::THmacSha256(THmacSha256&&) noexcept = default;
THmacSha256& THmacSha256::operator=(THmacSha256&& other) noexcept {
    std::swap(pads_, other.pads_); // the old states are wiped when `other` ends
    return *this;
}

void THmacSha256::Mac(QByteArrayView first, QByteArrayView second, unsigned char* out) const {
    SHA256_CTX work = pads_->inner;
    unsigned char innerValue[kBytes];
    bool ok = SHA256_Update(&work, first.data(), size_t(first.size())) &&
              SHA256_Update(&work, second.data(), size_t(second.size())) &&
              SHA256_Final(innerValue, &work);
    work = pads_->outer;
    ok = ok && SHA256_Update(&work, innerValue, kBytes) && SHA256_Final(out, &work);
    // SHA-256 itself cannot fail; should OpenSSL say otherwise, the value matches nothing.
    if (!ok)
        std::fill(out, out + kBytes, 0xff);
}
