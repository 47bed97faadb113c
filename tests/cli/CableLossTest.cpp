// A cable pulled during read, record and publish: the run ends at once with exit code 1 and the
// cable named, every record taken kept whole; with --follow it waits for the same cable and goes
// on into the same output with numbering on. The replay's "unplug SECONDS" line pulls the cable.

#include "CliTestSupport.h"

#include "cli/ExitCodes.h"
#include "support/TestFiles.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class CableLossTest : public ::testing::Test {
protected:
    // Frames a and b, the cable away for `away`, then frame c.
    QString ReplayWithUnplug(const char* away) {
        const QString path = dir.filePath("unplug.txt");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(a + "\n" + b + "\nunplug " + away + "\n" + c + "\n");
        return QStringLiteral("--simulate=") + path;
    }
    // A loopback port nobody listens on: the broker that is never there.
    static QString DeadBroker() {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return QStringLiteral("mqtt://127.0.0.1:%1").arg(probe.serverPort());
    }

    QTemporaryDir dir;
    const QByteArray a = FrameHex(4, 5, 3, 2, 3, 4, 0, 0, 0x10, 0x20);
    const QByteArray b = FrameHex(4, 6, 0, 2, 3, 5, 1, 0, 0x10, 0x21);
    const QByteArray c = FrameHex(4, 7, 0, 2, 3, 6, 0, 0, 0x10, 0x22);
    const QByteArray lost = "rx47-cli: the interface cable usb-1-1 was lost (unplugged)\n";
};

TEST_F(CableLossTest, UnplugEndsEveryLinkCommandWithinTwoSecondsWithExitOne) {
    const QString out = dir.filePath("log.txt");
    const QList<QStringList> commands = {
        {"read"},
        {"record", "--out", out},
        {"publish", "--mqtt", DeadBroker()},
    };
    for (const QStringList& command : commands) {
        QElapsedTimer clock;
        clock.start();
        const TCliRun run = RunCliSimulated(command + QStringList{ReplayWithUnplug("30")});
        EXPECT_LT(clock.elapsed(), 2000) << command[0].toStdString();
        EXPECT_EQ(run.exitCode, kExitFailed) << command[0].toStdString();
        EXPECT_TRUE(run.err.contains(lost)) << run.err.constData();
        EXPECT_EQ(run.err.count(lost), 1);
    }
    // The records taken before the unplug are in the file, whole.
    EXPECT_EQ(ReadAll(out), "No\tTime\t%RH\tTemp\tUnit\r\n"
                            "1\t16:32\t45.3%RH\t23.4\t#\r\n"
                            "2\t16:33\t46.0%RH\t-23.5\t#\r\n");
}

TEST_F(CableLossTest, FollowWaitsForTheCableAndRecordsOnIntoTheSameFile) {
    const QString out = dir.filePath("log.txt");
    const TCliRun run =
        RunCliSimulated({"record", "--follow", "--out", out, ReplayWithUnplug("1")});
    EXPECT_EQ(run.exitCode, kExitOk) << run.err.constData();
    EXPECT_EQ(ReadAll(out), "No\tTime\t%RH\tTemp\tUnit\r\n"
                            "1\t16:32\t45.3%RH\t23.4\t#\r\n"
                            "2\t16:33\t46.0%RH\t-23.5\t#\r\n"
                            "3\t16:34\t47.0%RH\t23.6\t#\r\n");
    EXPECT_TRUE(QString::fromUtf8(run.err).contains(QRegularExpression(
        "^rx47-cli: the interface cable usb-1-1 was lost \\(unplugged\\); "
        "waiting for it to come back\n"
        "rx47-cli: the interface cable usb-1-1 is back after [0-9]+\\.[0-9] s\n")))
        << run.err.constData();
}

TEST_F(CableLossTest, FollowedReadPrintsEveryReadingOnce) {
    const TCliRun run = RunCliSimulated({"read", "--follow", ReplayWithUnplug("1")});
    EXPECT_EQ(run.exitCode, kExitOk) << run.err.constData();
    EXPECT_EQ(run.out, "2026-12-10T11:20:05.000+01:00\t16:32\t45.3%RH\t23.4\t#\n"
                       "2026-12-10T11:20:05.000+01:00\t16:33\t46.0%RH\t-23.5\t#\n"
                       "2026-12-10T11:20:05.000+01:00\t16:34\t47.0%RH\t23.6\t#\n");
}

TEST_F(CableLossTest, BadUnplugLineIsRefusedWithItsLine) {
    const QString path = dir.filePath("bad.txt");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(a + "\nunplug soon\n");
    file.close();
    const TCliRun run = RunCliSimulated({"read", "--simulate=" + path});
    EXPECT_EQ(run.exitCode, kExitFailed);
    EXPECT_TRUE(run.err.contains("line 2")) << run.err.constData();
}

} // namespace
