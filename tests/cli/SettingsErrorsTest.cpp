// Every error in what the user asked for is found before the run starts and is exit code 2, on
// which the service unit does not restart: a metrics port the user may not bind (run as nobody
// through setpriv), a password file that cannot be read, a --out folder that is not there, a
// --tls-ca that is not a certificate. The built rx47-cli, as a service runs it.

#include "CliTestSupport.h"

#include "cli/ExitCodes.h"
#include "cli/MqttSettings.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

struct TSettingsCase {
    const char* name;
    QStringList arguments; // DIR is the test's folder
    const char* said;
};

class SettingsErrors : public ::testing::TestWithParam<TSettingsCase> {};

TEST_P(SettingsErrors, AreExitCodeTwoBeforeTheRun) {
    QTemporaryDir dir;
    ASSERT_TRUE(WriteAll(dir.filePath("not-a-cert.pem"), "just some text\n"));
    ASSERT_TRUE(WriteAll(dir.filePath("broken.pem"), "-----BEGIN CERTIFICATE-----\nMIIBkTCB+wIJ\n"
                                                     "-----END CERTIFICATE-----\n"));
    ASSERT_TRUE(WriteAll(dir.filePath("tls.conf"),
                         "[service]\nmqtt = mqtt://127.0.0.1:1\n"
                         "mqtt-tls-ca = " +
                             dir.filePath("not-a-cert.pem").toLocal8Bit() + "\n"));
    ASSERT_TRUE(WriteAll(dir.filePath("metrics.conf"), "[service]\nmetrics = 192.0.2.1:9101\n"));
    QStringList arguments = GetParam().arguments;
    arguments.replaceInStrings(QStringLiteral("DIR"), dir.path());
    const TCliRun run = RunCliProgram(arguments);
    EXPECT_EQ(run.exitCode, kExitUsage) << run.err.constData();
    EXPECT_TRUE(run.err.contains(GetParam().said)) << run.err.constData();
    EXPECT_TRUE(run.out.isEmpty()) << "nothing was read: " << run.out.constData();
}

INSTANTIATE_TEST_SUITE_P(
    Settings, SettingsErrors,
    ::testing::Values(TSettingsCase{"PasswordFileMissing",
                                    {"publish", "--mqtt", "mqtt://127.0.0.1:1", "--user", "u",
                                     "--password-file", "DIR/none", "--simulate"},
                                    "/none: No such file"},
                      TSettingsCase{"PasswordFileAFolder",
                                    {"publish", "--mqtt", "mqtt://127.0.0.1:1", "--user", "u",
                                     "--password-file", "DIR", "--simulate"},
                                    "--password-file: "},
                      TSettingsCase{"TlsCaNotACertificate",
                                    {"publish", "--mqtt", "mqtts://127.0.0.1:1", "--tls-ca",
                                     "DIR/not-a-cert.pem", "--simulate"},
                                    "holds no certificate"},
                      TSettingsCase{"TlsCaBroken",
                                    {"publish", "--mqtt", "mqtt://127.0.0.1:1", "--tls-ca",
                                     "DIR/broken.pem", "--simulate"},
                                    "a certificate in it is not readable"},
                      TSettingsCase{"TlsCaMissing",
                                    {"publish", "--mqtt", "mqtt://127.0.0.1:1", "--tls-ca",
                                     "DIR/none.pem", "--simulate"},
                                    "--tls-ca: "},
                      TSettingsCase{"OutFolderMissing",
                                    {"record", "--out", "DIR/missing/log.csv", "--simulate"},
                                    "no such folder"},
                      TSettingsCase{"ServeTlsCaNotACertificate",
                                    {"serve", "--config", "DIR/tls.conf", "--simulate"},
                                    "holds no certificate"},
                      TSettingsCase{"ServeMetricsAddressNotHere",
                                    {"serve", "--config", "DIR/metrics.conf", "--simulate"},
                                    "cannot listen on 192.0.2.1 port 9101"},
                      TSettingsCase{"MetricsAddressNotHere",
                                    {"read", "--metrics", "192.0.2.1:9101", "--simulate"},
                                    "--metrics: cannot listen on 192.0.2.1 port 9101"}),
    [](const auto& setting) { return std::string(setting.param.name); });

TEST(SettingsErrors, APrivilegedMetricsPortAsAnUnprivilegedUser) {
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty() || ::geteuid() != 0)
        GTEST_SKIP() << "needs setpriv and root to run as nobody";
    QProcess run;
    run.start(setpriv, {"--reuid=nobody", "--regid=nogroup", "--clear-groups", CliProgramPath(),
                        "read", "--metrics", "80", "--simulate"});
    ASSERT_TRUE(run.waitForFinished(60000));
    const QByteArray err = run.readAllStandardError();
    EXPECT_EQ(run.exitCode(), kExitUsage) << err.constData();
    EXPECT_TRUE(err.contains("--metrics: cannot listen on 127.0.0.1 port 80")) << err.constData();
    EXPECT_TRUE(run.readAllStandardOutput().isEmpty());
}

// A real authority file (made by openssl) passes the check.
TEST(SettingsErrors, ARealCertificateIsTaken) {
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty())
        GTEST_SKIP() << "openssl is not installed";
    QTemporaryDir dir;
    QProcess make;
    make.start(openssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                         "/CN=rx47-test", "-keyout", dir.filePath("key.pem"), "-out",
                         dir.filePath("ca.pem")});
    ASSERT_TRUE(make.waitForFinished(60000));
    ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().constData();
    QString error;
    EXPECT_TRUE(CheckCertificateFile(dir.filePath("ca.pem"), error)) << error.toStdString();
    // Two of them, a bundle as /etc/ssl/certs has: both read.
    ASSERT_TRUE(WriteAll(dir.filePath("two.pem"),
                         ReadAll(dir.filePath("ca.pem")) + ReadAll(dir.filePath("ca.pem"))));
    EXPECT_TRUE(CheckCertificateFile(dir.filePath("two.pem"), error)) << error.toStdString();
}

// The packaged services do not restart on exit code 2.
TEST(SettingsErrors, TheServiceUnitsStopOnExitCodeTwo) {
    for (const char* name : {"rx47-logger@.service", "rx47.service"}) {
        const QByteArray unit = ReadAll(
            QStringLiteral(RX47_FIXTURES_DIR "/../../packaging/systemd/") + QLatin1String(name));
        EXPECT_TRUE(unit.contains("\nRestartPreventExitStatus=2\n")) << name;
    }
}

} // namespace
