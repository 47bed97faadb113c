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

TEST(ServeOutputsTest, CalibratedLoggerSaysCorrectedInMqttAndMetricsAndDerivedSensorsAreAnnounced) {
    if (!MosquittoInstalled())
        GTEST_SKIP() << "mosquitto is not installed (scripts/deps.sh installs it)";
    TMqttBroker broker;
    ASSERT_TRUE(broker.Start());
    TMqttSubscriber states(broker, "#");
    ASSERT_TRUE(states.Ready());
    QTemporaryDir dir;
    const quint16 metricsPort = FreeLoopbackPort();
    const QString config = dir.filePath("rx47.conf");
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[service]\nstate-folder = " + dir.path().toUtf8() + "\nmqtt = " +
               broker.Url().toUtf8() + "\nmetrics = 127.0.0.1:" + QByteArray::number(metricsPort) +
               "\nderived = true\n[greenhouse]\nport = usb-1-1.2\n[greenhouse.calibration]\n"
               "humidity-offset = -1.5\ncertificate = C-7\ndue = 2030-01-01\n");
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

    const QByteArray calibrated = states.On("rx47/greenhouse/state").first();
    EXPECT_TRUE(calibrated.contains("\"humidity_corrected\":")) << calibrated.constData();
    EXPECT_TRUE(calibrated.contains("\"corrected\":true")) << calibrated.constData();
    EXPECT_TRUE(calibrated.contains("\"dew_point_computed\":")) << calibrated.constData();
    const QByteArray plain = states.On("rx47/usb-1-1_1/state").first();
    EXPECT_FALSE(plain.contains("humidity_corrected")) << plain.constData();
    EXPECT_TRUE(plain.contains("\"corrected\":false")) << plain.constData();
    QByteArray discovery;
    for (const QByteArray& message : states.Messages()) {
        if (message.startsWith("homeassistant/"))
            discovery += message + '\n';
    }
    EXPECT_TRUE(discovery.contains("greenhouse_absolute_humidity")) << discovery.constData();
    EXPECT_TRUE(discovery.contains("usb-1-1_1_heat_index")) << discovery.constData();
    EXPECT_TRUE(discovery.contains("'corrected': value_json.corrected")) << discovery.constData();

    EXPECT_TRUE(metrics.contains("rx47_corrected_relative_humidity_ratio{name=\"greenhouse\"}"))
        << metrics.constData();
    EXPECT_FALSE(metrics.contains("rx47_corrected_relative_humidity_ratio{name=\"usb-1-1.1\"}"));
    EXPECT_TRUE(
        metrics.contains("rx47_absolute_humidity_grams_per_cubic_metre{name=\"usb-1-1.1\"}"));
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
