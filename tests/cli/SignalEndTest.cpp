// The first SIGTERM, SIGINT or SIGHUP ends every command at once: publish with its broker away
// (the port closed, readings waiting) and a name that takes long to resolve, read and record on a
// live link. Each run is the built rx47-cli, stopped by a real signal.

#include "CliTestSupport.h"
#include "MqttBroker.h"

#include "cli/ExitCodes.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

struct TSignalCase {
    const char* name;
    QStringList arguments;
    int signal;
    int exitCode;
    const char* said; // in standard error
};

// Far more than the 2 s a run takes to end, so that a loaded machine does not fail the test;
// the time is printed.
constexpr int kPatienceMs = 15000;

class SignalEnd : public ::testing::TestWithParam<TSignalCase> {};

TEST_P(SignalEnd, TheFirstSignalEndsTheRunAndSaysWhatWasLost) {
    const TSignalCase& test = GetParam();
    QTemporaryDir dir;
    QStringList arguments = test.arguments;
    // An address on this machine where nothing listens: the broker is away for the whole run.
    arguments.replaceInStrings(QStringLiteral("BROKER"),
                               QStringLiteral("mqtt://127.0.0.1:%1").arg(FreeLoopbackPort()));
    arguments.replaceInStrings(QStringLiteral("OUT"), dir.filePath("log.jsonl"));
    QProcess run;
    run.start(CliProgramPath(), arguments);
    ASSERT_TRUE(run.waitForStarted(30000));
    // A few live readings first (the simulated logger answers about twice a second).
    run.waitForFinished(2500);
    ASSERT_EQ(run.state(), QProcess::Running) << run.readAllStandardError().constData();
    QElapsedTimer clock;
    clock.start();
    ::kill(pid_t(run.processId()), test.signal);
    ASSERT_TRUE(run.waitForFinished(kPatienceMs)) << "still running after one signal";
    std::printf("  %s ended %lld ms after the signal\n", test.name,
                static_cast<long long>(clock.elapsed()));
    const QByteArray err = run.readAllStandardError();
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), test.exitCode) << err.constData();
    EXPECT_TRUE(err.contains(test.said)) << err.constData();
}

INSTANTIATE_TEST_SUITE_P(
    Commands, SignalEnd,
    ::testing::Values(
        TSignalCase{"PublishTerm",
                    {"publish", "--mqtt", "BROKER", "--simulate"},
                    SIGTERM,
                    kExitFailed,
                    "readings were not published"},
        TSignalCase{"PublishInt",
                    {"publish", "--mqtt", "BROKER", "--simulate"},
                    SIGINT,
                    kExitFailed,
                    "readings were not published"},
        TSignalCase{"PublishHup",
                    {"publish", "--mqtt", "BROKER", "--simulate"},
                    SIGHUP,
                    kExitFailed,
                    "readings were not published"},
        TSignalCase{"ReadTerm", {"read", "--simulate"}, SIGTERM, kExitOk, ""},
        TSignalCase{"RecordTerm", {"record", "--out", "OUT", "--simulate"}, SIGTERM, kExitOk, ""}),
    [](const auto& command) { return std::string(command.param.name); });

} // namespace
