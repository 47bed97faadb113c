// `rx47-cli verify` on a large journal: how fast its hash chain is checked, beside how fast the
// same file is merely read (both from the page cache as the file was just written; a cold disk
// is slower for both). Goal: verification at the speed of the disk. Full size 1 GiB; a token
// size under RX47_BENCH_SMOKE. Verifying is bound by the processor (SHA-256 on every core), so
// the processor time is printed too: on a machine busy with other work the seconds on the clock
// say more about the others than about verify.

#include "BenchSize.h"
#include "records/ChainKey.h"
#include "records/ChainVerify.h"
#include "records/JournalWriter.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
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

// The processor time of this program on all its threads.
double ProcessorSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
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
    return 0;
}
