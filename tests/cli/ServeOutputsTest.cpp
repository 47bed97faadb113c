// serve's outputs with real parts: every logger published to a mosquitto broker with Home
// Assistant discovery of its own, and one Prometheus endpoint with a sample per logger (checked
// with promtool when it is installed).

#include "CliTestSupport.h"
#include "MqttBroker.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

QByteArray Fetch(quint16 port) {
    QProcess curl;
    curl.start("curl",
               {"-s", "--max-time", "20", QStringLiteral("http://127.0.0.1:%1/metrics").arg(port)});
    curl.waitForFinished(30000);
    return curl.readAllStandardOutput();
}

TEST(ServeOutputsTest, EveryLoggerPublishedWithItsDiscoveryAndOneMetricsEndpointForAll) {
    if (!MosquittoInstalled())
        GTEST_SKIP() << "mosquitto is not installed (scripts/deps.sh installs it)";
    TMqttBroker broker;
    ASSERT_TRUE(broker.Start());
    TMqttSubscriber states(broker, "#"); // one subscriber: they share a client id
    ASSERT_TRUE(states.Ready());
    QTemporaryDir dir;
    const quint16 metricsPort = FreeLoopbackPort();
    const QString config = dir.filePath("rx47.conf");
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[service]\nstate-folder = " + dir.path().toUtf8() + "\nmqtt = " +
               broker.Url().toUtf8() + "\nmetrics = 127.0.0.1:" + QByteArray::number(metricsPort) +
               "\n[greenhouse]\nport = usb-1-1.2\n");
    file.close();
    QProcess serve;
    serve.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    serve.start(CliProgramPath(), {"serve", "--config", config, "--simulate-loggers", "2"});
    ASSERT_TRUE(serve.waitForStarted());
    EXPECT_TRUE(states.WaitFor("rx47/usb-1-1_1/state", 2));
    EXPECT_TRUE(states.WaitFor("rx47/greenhouse/state", 2));
    const QByteArray metrics = Fetch(metricsPort);
    serve.terminate();
    ASSERT_TRUE(serve.waitForFinished(5000));
    EXPECT_EQ(serve.exitCode(), 0);

    EXPECT_TRUE(states.On("rx47/greenhouse/state").first().contains("\"name\":\"greenhouse\""));
    QByteArray topics;
    for (const QByteArray& message : states.Messages()) {
        if (message.startsWith("homeassistant/"))
            topics += message.left(message.indexOf(' ')) + '\n';
    }
    EXPECT_TRUE(topics.contains("usb-1-1_1")) << topics.constData();
    EXPECT_TRUE(topics.contains("greenhouse")) << topics.constData();

    EXPECT_EQ(metrics.count("# TYPE rx47_readings_total counter\n"), 1) << metrics.constData();
    EXPECT_TRUE(metrics.contains("rx47_link_up{name=\"usb-1-1.1\"} 1\n")) << metrics.constData();
    EXPECT_TRUE(metrics.contains("rx47_link_up{name=\"greenhouse\"} 1\n"));
    const QString promtool = QStandardPaths::findExecutable("promtool");
    if (!promtool.isEmpty()) {
        QProcess check;
        check.start(promtool, {"check", "metrics"});
        check.write(metrics);
        check.closeWriteChannel();
        ASSERT_TRUE(check.waitForFinished(30000));
        EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardError().constData()
                                       << check.readAllStandardOutput().constData();
    }
}

} // namespace
