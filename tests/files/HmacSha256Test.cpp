// The keyed HMAC that every chain value comes from: the same bytes as OpenSSL's own one-shot
// HMAC for keys shorter than, as long as and longer than SHA-256's 64-byte block, and for
// messages around the sizes where SHA-256's padding takes another block (55/56, 63/64/65,
// 119/120), however the message is split between the two parts.

#include "records/HmacSha256.h"
#include "support/CaseName.h"

#include <QByteArray>
#include <algorithm>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <string>
#include <utility>

namespace {

// Bytes that differ with their place and with `seed`, so a byte lost or repeated shows.
QByteArray HmacTestBytes(int size, int seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + seed * 17 + 7) & 0xff);
    return bytes;
}

QByteArray OpenSslHmac(const QByteArray& key, const QByteArray& message) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // A valid pointer even for an empty key: OpenSSL 3.0 refuses a null one.
    static const unsigned char kNoKey = 0;
    const unsigned char* keyBytes =
        key.isEmpty() ? &kNoKey : reinterpret_cast<const unsigned char*>(key.constData());
    if (!HMAC(EVP_sha256(), keyBytes, int(key.size()),
              reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size()),
              out, &length))
        return {};
    return QByteArray(reinterpret_cast<const char*>(out), int(length));
}

QByteArray FastHmac(const THmacSha256& mac, QByteArrayView first, QByteArrayView second) {
    QByteArray out(THmacSha256::kBytes, Qt::Uninitialized);
    mac.Mac(first, second, reinterpret_cast<unsigned char*>(out.data()));
    return out;
}

class HmacSha256Keys : public ::testing::TestWithParam<int> {};

TEST_P(HmacSha256Keys, EqualOpenSslsOneShotHmacForEveryMessageSizeAndSplit) {
    const QByteArray key = HmacTestBytes(GetParam(), 1);
    const THmacSha256 mac(key);
    for (const int size : {0, 1, 32, 55, 56, 63, 64, 65, 119, 120, 1000}) {
        const QByteArray message = HmacTestBytes(size, size);
        const QByteArray expected = OpenSslHmac(key, message);
        ASSERT_EQ(expected.size(), THmacSha256::kBytes);
        // All in the first part, all in the second, a chain value's 32 bytes first, halves.
        for (const int split : {0, size, std::min(32, size), size / 2}) {
            SCOPED_TRACE("message " + std::to_string(size) + " bytes split at " +
                         std::to_string(split));
            EXPECT_EQ(FastHmac(mac, QByteArrayView(message).first(split),
                               QByteArrayView(message).sliced(split)),
                      expected);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, HmacSha256Keys, ::testing::Values(0, 1, 32, 63, 64, 65, 200),
                         [](const auto& c) {
                             return CaseName(c.index, std::to_string(c.param) + " byte key");
                         });

TEST(HmacSha256, IsThePublishedHmacSha256AndKeepsItsKeyWhenMoved) {
    // RFC 4231, test case 2: an anchor that does not depend on the OpenSSL in use.
    THmacSha256 mac(QByteArrayView("Jefe"));
    const QByteArray published =
        QByteArray::fromHex("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    EXPECT_EQ(FastHmac(mac, "what do ya ", "want for nothing?"), published);

    THmacSha256 moved = std::move(mac);
    EXPECT_EQ(FastHmac(moved, "what do ya want for nothing?", {}), published);
    THmacSha256 other(QByteArrayView("another key"));
    other = std::move(moved);
    EXPECT_EQ(FastHmac(other, {}, "what do ya want for nothing?"), published);
}

} // namespace
