// `rx47-cli verify` on a large journal: how fast its hash chain is checked, beside how fast the
// same file is merely read (both from the page cache as the file was just written; a cold disk
// is slower for both). Goal: verification at the speed of the disk. Full size 1 GiB; a token
// size under RX47_BENCH_SMOKE.

#include "BenchSize.h"
#include "records/ChainKey.h"
#include "records/ChainVerify.h"
#include "records/JournalWriter.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>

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
    for (const QString& name : {path, path + ".chain"}) {
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly))
            return 1;
        QByteArray chunk(4 << 20, '\0');
        while (file.read(chunk.data(), chunk.size()) > 0) {
        }
    }
    const double readS = Seconds(r0);

    const auto v0 = Clock::now();
    const TChainVerification result = VerifyChain(path, key);
    const double verifyS = Seconds(v0);
    if (result.verdict != TChainVerdict::Intact) {
        std::printf("journal verify: %s\n", qPrintable(VerificationText(result)));
        return 1;
    }
    std::printf("journal verify: %lld records, %.0f MiB with its chain (written in %.1f s)\n",
                static_cast<long long>(records), mib, writeS);
    std::printf("journal verify: verified in %.2f s = %.0f MiB/s, %.2f us per line; reading the "
                "same files alone %.0f MiB/s (goal: verify at disk speed)\n",
                verifyS, mib / verifyS, verifyS * 1e6 / double(result.lines), mib / readS);
    return 0;
}
