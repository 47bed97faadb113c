// rx47-cli serve as systemd runs it (Type=notify): READY=1, WATCHDOG=1 at half of WatchdogSec
// from the event loop (also while a cable is away longer than that), STATUS= with the loggers,
// STOPPING=1 at the end, on a NOTIFY_SOCKET this test listens on; and the packaged unit passes
// systemd-analyze verify.

#include "CliTestSupport.h"

#include "support/TestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A datagram socket at `path`, as systemd's notify socket is.
class TNotifyListener {
public:
    explicit TNotifyListener(const QString& path) {
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray bytes = QFile::encodeName(path);
        std::memcpy(address.sun_path, bytes.constData(),
                    std::min(size_t(bytes.size()), sizeof(address.sun_path) - 1));
        bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    }
    ~TNotifyListener() { ::close(fd_); }
    bool Bound() const { return bound_; }

    struct TMessage {
        qint64 at; // ms since the clock started
        QByteArray text;
    };
    void Take(const QElapsedTimer& clock) {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::recv(fd_, buffer, sizeof(buffer), 0);
            if (n <= 0)
                return;
            messages.push_back({clock.elapsed(), QByteArray(buffer, int(n))});
        }
    }
    std::vector<TMessage> messages;

private:
    int fd_ = -1;
    bool bound_ = false;
};

TEST(ServeNotifyTest, ReadyWatchdogStatusAndStoppingWhileACableComesAndGoes) {
    QTemporaryDir dir;
    const QString replay = dir.filePath("frames.txt");
    QFile frames(replay);
    ASSERT_TRUE(frames.open(QIODevice::WriteOnly));
    frames.write(FrameHex(4, 5, 3, 2, 3, 4, 0, 0, 0x10, 0x20) + "\n" +
                 FrameHex(4, 5, 4, 2, 3, 4, 0, 0, 0x10, 0x21) + "\nunplug 2\n" +
                 FrameHex(4, 5, 5, 2, 3, 4, 0, 0, 0x10, 0x22) + "\n");
    frames.close();
    const QString config = dir.filePath("rx47.conf");
    QFile settings(config);
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("[service]\nstate-folder = " + dir.filePath("state").toUtf8() + "\n");
    settings.close();

    TNotifyListener listener(dir.filePath("notify"));
    ASSERT_TRUE(listener.Bound());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("NOTIFY_SOCKET", dir.filePath("notify"));
    // WatchdogSec=1: WATCHDOG=1 every 500 ms; the cable is away longer than that.
    environment.insert("WATCHDOG_USEC", "1000000");
    QProcess serve;
    serve.setProcessEnvironment(environment);
    QElapsedTimer clock;
    clock.start();
    serve.start(CliProgramPath(), {"serve", "--config", config, "--simulate=" + replay});
    ASSERT_TRUE(serve.waitForStarted());
    const QString journals = dir.filePath("state/usb-1-1");
    const auto records = [&] {
        const QStringList names = QDir(journals).entryList({"rx47-*.txt"}, QDir::Files);
        return names.isEmpty() ? 0
                               : int(ReadAll(QDir(journals).filePath(names[0])).count('\n') - 1);
    };
    // Three frames at 2400 baud and the cable away 2 s in between.
    while (clock.elapsed() < 15000 && records() < 3) {
        listener.Take(clock);
        QThread::msleep(20);
    }
    QThread::msleep(300);
    listener.Take(clock);
    const qint64 stoppedAt = clock.elapsed();
    serve.terminate();
    ASSERT_TRUE(serve.waitForFinished(2000));
    EXPECT_LT(clock.elapsed() - stoppedAt, 2000);
    listener.Take(clock);
    const QByteArray err = serve.readAllStandardError();
    EXPECT_EQ(serve.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(serve.exitCode(), 0) << err.constData();

    ASSERT_FALSE(listener.messages.empty());
    EXPECT_EQ(listener.messages.front().text.left(7), "READY=1");
    std::vector<qint64> beats;
    bool status = false;
    for (const auto& message : listener.messages) {
        if (message.text == "WATCHDOG=1")
            beats.push_back(message.at);
        status = status || (message.text.startsWith("STATUS=1 of 1 loggers connected: usb-1-1 "));
    }
    EXPECT_TRUE(status);
    EXPECT_EQ(listener.messages.back().text, "STOPPING=1");
    // Every 500 ms, never missing the 1 s deadline, the cable's absence included.
    ASSERT_GE(beats.size(), size_t(stoppedAt / 500 - 1));
    for (size_t i = 1; i < beats.size(); ++i)
        EXPECT_LT(beats[i] - beats[i - 1], 1000) << "beat " << i;

    // The readings went on into the same journal, numbered on.
    EXPECT_TRUE(err.contains("<4>usb-1-1: the interface cable usb-1-1 was lost (unplugged); "
                             "waiting for it to come back\n"))
        << err.constData();
    EXPECT_TRUE(err.contains("<5>usb-1-1: the interface cable usb-1-1 is back after "));
    const QStringList names = QDir(journals).entryList({"rx47-*.txt"}, QDir::Files);
    ASSERT_EQ(names.size(), 1);
    EXPECT_TRUE(names[0].endsWith("-exit.txt"));
    const QList<QByteArray> lines = ReadAll(QDir(journals).filePath(names[0])).split('\n');
    ASSERT_GE(lines.size(), 4);
    EXPECT_TRUE(lines[1].startsWith("1\t16:32\t45.3%RH\t"));
    EXPECT_TRUE(lines[2].startsWith("2\t16:33\t45.4%RH\t"));
    EXPECT_TRUE(lines[3].startsWith("3\t16:34\t45.5%RH\t"));
}

TEST(ServeReloadTest, HangupRereadsTheSettingsAndABadFileKeepsTheOldOnesWithoutLosingAReading) {
    QTemporaryDir dir;
    const QString config = dir.filePath("rx47.conf");
    const auto write = [&](const QByteArray& extra) {
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[service]\nstate-folder = " + dir.filePath("state").toUtf8() + "\n" + extra);
    };
    write("");
    QProcess serve;
    serve.start(CliProgramPath(), {"serve", "--config", config, "--simulate"});
    ASSERT_TRUE(serve.waitForStarted());
    QByteArray err;
    const auto waitFor = [&](const QByteArray& text) {
        QElapsedTimer clock;
        clock.start();
        while (!err.contains(text) && clock.elapsed() < 15000) {
            serve.waitForReadyRead(100);
            err += serve.readAllStandardError();
        }
        return err.contains(text);
    };
    ASSERT_TRUE(waitFor("<5>usb-1-1: connected")) << err.constData();
    QThread::msleep(1200);
    write("colour = red\n");
    ::kill(pid_t(serve.processId()), SIGHUP);
    ASSERT_TRUE(waitFor("<4>the settings were not reloaded")) << err.constData();
    EXPECT_TRUE(err.contains(":3: unknown key 'colour'"));
    write("repeat = no\n[fridge]\nport = usb-1-1\n");
    ::kill(pid_t(serve.processId()), SIGHUP);
    ASSERT_TRUE(waitFor("<5>settings reloaded: 1 loggers configured")) << err.constData();
    QThread::msleep(1200);
    serve.terminate();
    ASSERT_TRUE(serve.waitForFinished(5000));
    EXPECT_EQ(serve.exitCode(), 0);
    // One journal, every reading numbered on without a gap.
    const QString journals = dir.filePath("state/usb-1-1");
    const QStringList names = QDir(journals).entryList({"rx47-*.txt"}, QDir::Files);
    ASSERT_EQ(names.size(), 1);
    const QList<QByteArray> lines = ReadAll(QDir(journals).filePath(names[0])).split('\n');
    int records = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines[i].isEmpty())
            continue;
        EXPECT_EQ(lines[i].split('\t')[0].toInt(), ++records);
    }
    EXPECT_GE(records, 4);
}

TEST(ServeNotifyTest, PackagedUnitPassesSystemdAnalyzeVerify) {
    const QString analyze = QStandardPaths::findExecutable("systemd-analyze");
    if (analyze.isEmpty())
        GTEST_SKIP() << "systemd-analyze is not installed";
    QTemporaryDir dir;
    QByteArray unit =
        ReadAll(QStringLiteral(RX47_FIXTURES_DIR "/../../packaging/systemd/rx47.service"));
    ASSERT_FALSE(unit.isEmpty());
    // The unit as installed, with the built program in place of /usr/bin/rx47-cli.
    unit.replace("/usr/bin/rx47-cli", QFile::encodeName(CliProgramPath()));
    const QString path = dir.filePath("rx47.service");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(unit);
    file.close();
    QProcess verify;
    verify.start(analyze, {"verify", "--man=no", path});
    ASSERT_TRUE(verify.waitForFinished(30000));
    EXPECT_EQ(verify.exitCode(), 0) << verify.readAllStandardError().constData();
}

} // namespace
