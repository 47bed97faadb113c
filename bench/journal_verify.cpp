// `rx47-cli verify` on a large journal: how fast its hash chain is checked, beside how fast the
// same file is merely read (both from the page cache as the file was just written; a cold disk
// is slower for both). Goal: verification at the speed of the disk. Full size 1 GiB; a token
// size under RX47_BENCH_SMOKE. Verifying is bound by the processor (SHA-256 on every core), so
// the processor time is printed too: on a machine busy with other work the seconds on the clock
// say more about the others than about verify. Last, on one core, what one line's HMAC costs
// beside the SHA-256 blocks it hashes: the floor that no per-call work can go below.

#include "BenchSize.h"
#include "records/ChainKey.h"
#include "records/ChainVerify.h"
#include "records/HmacSha256.h"
#include "records/JournalWriter.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <openssl/evp.h>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

TRecord Reading(int64_t i) {
    TRecord r;
    r.No = int32_t(i % 2'000'000'000 + 1);
    r.TextOf(TField::Time) =
        QByteArray::number(10 + i % 14) + ":" + QByteArray::number(10 + i % 50);
    r.TextOf(TField::Value) = QByteArray::number(double((i * 7) % 1000) / 10, 'f', 1) + "%RH";
    r.TextOf(TField::Range) = QByteArray::number(double((i * 13) % 2000 - 1000) / 10, 'f', 1);
    r.TextOf(TField::Unit) = "#";
    r.Received = 1'765'470'336'123 + i * 1000;
    return r;
}

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// The processor time of this program on all its threads, or of the calling thread.
double ProcessorSeconds(clockid_t clock = CLOCK_PROCESS_CPUTIME_ID) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double ThreadSeconds() {
    return ProcessorSeconds(CLOCK_THREAD_CPUTIME_ID);
}

// Processor nanoseconds of one chain value for a line of `lineBytes`, each value the next one's
// previous value as in a chain.
double HmacNanoseconds(const QByteArray& key, int lineBytes, int64_t values) {
    const THmacSha256 mac(key);
    const QByteArray line(lineBytes, 'x');
    unsigned char value[THmacSha256::kBytes] = {};
    const double t0 = ThreadSeconds();
    for (int64_t i = 0; i < values; ++i)
        mac.Mac(QByteArrayView(value, THmacSha256::kBytes), line, value);
    return (ThreadSeconds() - t0) * 1e9 / double(values);
}

// Processor nanoseconds of one SHA-256 block when OpenSSL hashes a long message.
double Sha256BlockNanoseconds(int64_t blocks) {
    const QByteArray bytes(64 << 10, 'x');
    unsigned char digest[EVP_MAX_MD_SIZE];
    const int64_t rounds = std::max<int64_t>(1, blocks / (bytes.size() / 64));
    const double t0 = ThreadSeconds();
    for (int64_t i = 0; i < rounds; ++i) {
        if (!EVP_Digest(bytes.constData(), size_t(bytes.size()), digest, nullptr, EVP_sha256(),
                        nullptr))
            return 0;
    }
    return (ThreadSeconds() - t0) * 1e9 / double(rounds * (bytes.size() / 64));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int64_t targetBytes = BenchSize<int64_t>(int64_t(1) << 30, int64_t(1) << 20);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rx47-20261212-100000-000-RH.txt"));
    const QByteArray key(kChainKeyBytes, 'k');

    TJournalWriter writer;
    writer.SetChainKey(key);
    QString error;
    if (!writer.Create(path, error)) {
        std::printf("journal cannot be written: %s\n", qPrintable(error));
        return 1;
    }
    const auto w0 = Clock::now();
    int64_t records = 0;
    while (writer.Bytes() < targetBytes) {
        if (!writer.Append(Reading(records++), error)) {
            std::printf("journal cannot be written: %s\n", qPrintable(error));
            return 1;
        }
    }
    writer.Close(error);
    const double writeS = Seconds(w0);
    const double mib = double(QFile(path).size() + QFile(path + ".chain").size()) / (1 << 20);

    const auto r0 = Clock::now();
    const double rc0 = ProcessorSeconds();
    for (const QString& name : {path, path + ".chain"}) {
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly))
            return 1;
        QByteArray chunk(4 << 20, '\0');
        while (file.read(chunk.data(), chunk.size()) > 0) {
        }
    }
    const double readS = Seconds(r0), readCpu = ProcessorSeconds() - rc0;

    const auto v0 = Clock::now();
    const double vc0 = ProcessorSeconds();
    const TChainVerification result = VerifyChain(path, key);
    const double verifyS = Seconds(v0), verifyCpu = ProcessorSeconds() - vc0;
    if (result.verdict != TChainVerdict::Intact) {
        std::printf("journal verify: %s\n", qPrintable(VerificationText(result)));
        return 1;
    }
    std::printf("journal verify: %lld records, %.0f MiB with its chain (written in %.1f s)\n",
                static_cast<long long>(records), mib, writeS);
    std::printf("journal verify: verified in %.2f s = %.0f MiB/s, %.2f us per line; reading the "
                "same files alone %.0f MiB/s (goal: verify at disk speed)\n",
                verifyS, mib / verifyS, verifyS * 1e6 / double(result.lines), mib / readS);
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::printf("journal verify: processor time %.2f s = %.0f ns per line, %.0f MiB/s "
                "a processor second (up to %u times that on free cores); reading alone %.2f s\n",
                verifyCpu, verifyCpu * 1e9 / double(result.lines), mib / verifyCpu, cores, readCpu);

    // A line's HMAC hashes its previous value and its bytes after the key's block (computed once),
    // padded to whole blocks with at least 9 bytes, then the outer hash's one block.
    const int lineBytes = int(QFile(path).size() / std::max<int64_t>(result.lines, 1));
    const int blocks = (kChainValueBytes + lineBytes + 9 + 63) / 64 + 1;
    const int64_t values = BenchSize<int64_t>(2'000'000, 10'000);
    const double hmacNs = HmacNanoseconds(key, lineBytes, values);
    const double blockNs = Sha256BlockNanoseconds(values * blocks);
    std::printf("journal verify: one line's HMAC (%d bytes) on one core %.0f ns, its %d SHA-256 "
                "blocks alone %.0f ns\n",
                lineBytes, hmacNs, blocks, blockNs * blocks);
    return 0;
}
