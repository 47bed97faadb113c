#pragma once
// The real programs people wire rx47-cli to (promtool, prometheus, influxd, mosquitto, LibreOffice
// Calc, gnumeric), started by the tests in a temporary folder of their own and on free loopback
// ports only, and the built rx47-cli beside them.
//
// A missing tool skips its test with the package to install; with RX47_REALTOOLS_REQUIRED set
// (the CI stage scripts/stages.d/30-realtools.sh sets it) a missing tool fails the test instead.

#include "MqttBroker.h" // the mosquitto broker of the cli tests, and FreeLoopbackPort

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>

// The tool's full path, or empty when it is not installed.
QString FindTool(const QString& name);
bool ToolsRequired();

// Declares `variable` as the path of `tool`, or ends the test: skipped, or failed when required.
#define RX47_NEED_TOOL(variable, tool, package)                                                    \
    const QString variable = FindTool(QStringLiteral(tool));                                       \
    if (variable.isEmpty()) {                                                                      \
        if (ToolsRequired())                                                                       \
            FAIL() << tool " is not installed (Debian package " package ")";                       \
        GTEST_SKIP() << tool " is not installed (Debian package " package ")";                     \
    }

// True when `locale` ("de_DE.UTF-8") is installed: without it a program falls back to the C
// locale, and a locale test would test nothing.
bool LocaleInstalled(const QString& locale);

#define RX47_NEED_LOCALE(locale)                                                                   \
    if (!LocaleInstalled(locale)) {                                                                \
        if (ToolsRequired())                                                                       \
            FAIL() << "the locale " << locale << " is not installed (localedef)";                  \
        GTEST_SKIP() << "the locale " << locale << " is not installed (localedef)";                \
    }

// A server for one test: started with its output in a log file, stopped (SIGTERM, then SIGKILL)
// when the object goes.
class TServerProcess {
public:
    TServerProcess(const QString& program, const QStringList& arguments, const QString& logPath);
    ~TServerProcess();
    // Starts it and waits until `ready` holds; false (the log says why) when it does not within
    // `timeout` or the server ends first.
    bool Start(const std::function<bool()>& ready,
               std::chrono::milliseconds timeout = std::chrono::seconds(60));
    QByteArray Log() const;

private:
    QProcess process_;
    QString logPath_;
};

// True when something accepts connections on 127.0.0.1:port.
bool Listening(quint16 port);

struct THttpAnswer {
    int status = 0; // 0: no answer
    QByteArray body;
};
// HTTP through curl, bounded to 20 seconds.
THttpAnswer HttpGet(const QString& url);
THttpAnswer HttpPost(const QString& url, const QByteArray& body,
                     const QByteArray& contentType = "application/octet-stream");

// An environment for a run in `locale` ("en_US.UTF-8", "de_DE.UTF-8").
QProcessEnvironment LocaleEnvironment(const QString& locale);

struct TCliResult {
    int exitCode = -1;
    QByteArray out, err;
};
// The built rx47-cli, run to its end (bounded to two minutes).
TCliResult RunCli(const QStringList& arguments,
                  const QProcessEnvironment& environment = LocaleEnvironment("C.UTF-8"));
// Several runs of rx47-cli side by side (a replay takes half a second a reading), in order.
QList<TCliResult> RunClis(const QList<QStringList>& runs,
                          const QProcessEnvironment& environment = LocaleEnvironment("C.UTF-8"));
QString CliPath();
// A replay of recorded frames from tests/fixtures/sim/ (celsius.hex, fahrenheit.hex,
// dew-point.hex), for --simulate=FILE.
QString ReplayFixture(const QString& name);

// A program run to its end, bounded, with `input` on its standard input.
TCliResult
RunTool(const QString& program, const QStringList& arguments, const QByteArray& input = {},
        std::chrono::milliseconds timeout = std::chrono::seconds(120),
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
