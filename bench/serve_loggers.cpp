// rx47-cli serve with three simulated loggers at 2400 baud (each answers about twice a second;
// each cable sends an empty report about every 12 ms while its logger thinks), journals on disk:
// CPU per logger as a share of one core (goal: under 0.5 %), resident memory of the whole process
// (goal: under 30 MB) and the readings taken. Ten minutes for the real figure:
//
//   bench_serve_loggers [seconds]    (default 600)
//
// Instructions per reading, a figure that does not move with the machine's load:
//
//   valgrind --tool=callgrind --collect-atstart=no bench_serve_loggers 60
//
// counts only the serving (the start is left out), and this program prints the readings to
// divide callgrind's "Collected" instructions by.

#include "bench/BenchSize.h"
#include "cli/CliEnvironment.h"
#include "cli/CliOutput.h"
#include "cli/ServeService.h"
#include "sim/SimulatedCableBus.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <sys/resource.h>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT // without valgrind's headers: nothing to count with
#endif

namespace {

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// VmRSS or VmHWM of /proc/self/status, in MiB.
double StatusMiB(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(strlen(field))).trimmed().split(' ')[0].toDouble() / 1024.0;
    }
    return 0;
}

struct TCount : IServeObserver {
    void LoggerReading(const QString&, const TReading&, int32_t) override { ++readings; }
    long long readings = 0;
};

QByteArray BenchPoint() {
    return ".";
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int loggers = 3;
    const double seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : BenchSize(600.0, 2.0);

    QTemporaryDir state;
    TSimulatedCableBus simulated =
        MakeSimulatedCableBus(TSimCablePacing::RealTime(), QString(), loggers);
    TBufferOutput output;
    TCliEnvironment environment;
    environment.output = &output;
    environment.hidPlatform = simulated.bus.get();
    environment.decimalSepQuery = BenchPoint;
    TServeSettings settings;
    settings.stateFolder = state.path();
    TServeService service(environment, settings);
    TCount count;
    service.AddObserver(&count);
    QString error;
    if (!service.Start(error)) {
        std::fprintf(stderr, "serve: %s\n", qPrintable(error));
        return 1;
    }
    // Let the links come up before measuring.
    QTimer::singleShot(BenchSize(2000, 200), &app, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();

    const long long readingsBefore = count.readings;
    const double cpuBefore = CpuSeconds();
    CALLGRIND_TOGGLE_COLLECT; // on: from here (with --collect-atstart=no)
    QTimer::singleShot(int(seconds * 1000), &app, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    CALLGRIND_TOGGLE_COLLECT; // off
    const double cpu = CpuSeconds() - cpuBefore;
    const long long readings = count.readings - readingsBefore;
    const double rss = StatusMiB("VmRSS:");
    const double peak = StatusMiB("VmHWM:");
    service.Stop();

    std::printf("serve, %d simulated loggers at 2400 baud, %.0f s\n", loggers, seconds);
    std::printf("  readings taken:        %lld (%.2f per second per logger)\n", readings,
                double(readings) / seconds / loggers);
    std::printf("  CPU per logger:        %.3f %% of one core (goal < 0.5 %%)\n",
                100.0 * cpu / seconds / loggers);
    std::printf("  CPU of the process:    %.3f %% of one core\n", 100.0 * cpu / seconds);
    std::printf("  resident memory:       %.1f MiB now, %.1f MiB at most (goal < 30 MB)\n", rss,
                peak);
    std::printf("  instructions/reading:  run under callgrind (--collect-atstart=no) and divide "
                "'Collected' by %lld\n",
                readings);
    return 0;
}
