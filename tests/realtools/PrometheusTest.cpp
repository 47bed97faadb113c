// The metrics of replayed readings as Prometheus sees them: promtool's checker on every exposition
// of a degrees Celsius, a degrees Fahrenheit and a dew-point replay, and a real prometheus server
// scraping a replay in which temperatures and dew points alternate.

#include "RealTools.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <cmath>
#include <gtest/gtest.h>

namespace {

struct TSample {
    QByteArray name, labels;
    double value = 0;
};

// The samples of a text exposition (comment lines left out; a sample may end in a timestamp).
QList<TSample> Samples(const QByteArray& exposition) {
    static const QRegularExpression line(
        QStringLiteral(R"(^([a-zA-Z_:][a-zA-Z0-9_:]*)(\{.*\})? (\S+)( -?\d+)?$)"));
    QList<TSample> samples;
    for (const QByteArray& text : exposition.split('\n')) {
        const auto match = line.match(QString::fromUtf8(text));
        if (text.startsWith('#') || !match.hasMatch())
            continue;
        samples.append(
            {match.captured(1).toUtf8(), match.captured(2).toUtf8(), match.captured(3).toDouble()});
    }
    return samples;
}

bool Near(double value, const QList<double>& expected) {
    for (double e : expected) {
        if (std::abs(value - e) < 0.001)
            return true;
    }
    return false;
}

double Celsius(double fahrenheit) {
    return (fahrenheit - 32) * 5 / 9;
}

// Every distinct /metrics body served while rx47-cli replays `fixture` (fetched about ten times a
// second, so every reading of the replay, two a second, is seen on a quiet machine).
QList<QByteArray> ExpositionsOfReplay(const QString& fixture) {
    const quint16 port = FreeLoopbackPort();
    QProcess cli;
    cli.setStandardOutputFile(QProcess::nullDevice());
    cli.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    cli.start(CliPath(), {"read", "--simulate=" + ReplayFixture(fixture), "--name", "lab",
                          "--metrics", QStringLiteral("127.0.0.1:%1").arg(port)});
    EXPECT_TRUE(cli.waitForStarted(30000));
    const QString url = QStringLiteral("http://127.0.0.1:%1/metrics").arg(port);
    QList<QByteArray> bodies;
    QElapsedTimer clock;
    clock.start();
    bool finished = false;
    while (!finished && clock.elapsed() < 120000) {
        const THttpAnswer answer = HttpGet(url);
        if (answer.status == 200 && !bodies.contains(answer.body))
            bodies.append(answer.body);
        finished = cli.waitForFinished(50);
    }
    EXPECT_TRUE(finished);
    EXPECT_EQ(cli.exitCode(), 0);
    return bodies;
}

struct TReplayCase {
    const char* fixture;
    QList<double> temperaturesCelsius, dewPointsCelsius, humidityRatios;
};

const TReplayCase kReplays[] = {
    {"celsius.hex", {23.4, -5.2, 23.6, 24.0, 0.1}, {}, {0.453, 0.454, 0.053, 0.46, 0.1}},
    {"fahrenheit.hex",
     {Celsius(74.1), Celsius(75.2), Celsius(-4.0), Celsius(98.6)},
     {},
     {0.453, 0.455, 0.3, 0.301, 0.302}},
    {"dew-point.hex",
     {21.1, 21.2, 21.3, 21.4, 21.5, 21.6, 21.7, 21.8},
     {8.1, 8.2, 8.3, 8.4, 8.5, 8.6, 8.7, 8.8, 8.9, Celsius(47.3)},
     {0.5, 0.501, 0.502, 0.503, 0.504, 0.505, 0.506, 0.507, 0.51, 0.511, 0.512, 0.513, 0.514, 0.515,
      0.516, 0.517, 0.52, 0.521}},
};

void PrintTo(const TReplayCase& replay, std::ostream* out) {
    *out << replay.fixture;
}

class MetricsOfReplay : public testing::TestWithParam<TReplayCase> {};

// promtool's checker passes every exposition; the values are in base units, each under the
// quantity the logger measured.
TEST_P(MetricsOfReplay, PassPromtoolAndCarryEachQuantityInBaseUnits) {
    RX47_NEED_TOOL(promtool, "promtool", "prometheus");
    const TReplayCase& replay = GetParam();
    const QList<QByteArray> bodies = ExpositionsOfReplay(QString::fromLatin1(replay.fixture));
    ASSERT_FALSE(bodies.isEmpty());
    QList<double> temperatures, dewPoints;
    bool sawTimestamp = false;
    for (const QByteArray& body : bodies) {
        const TCliResult check = RunTool(promtool, {"check", "metrics"}, body);
        EXPECT_EQ(check.exitCode, 0) << check.out.constData() << check.err.constData() << "\n"
                                     << body.constData();
        EXPECT_TRUE(check.out.trimmed().isEmpty() && check.err.trimmed().isEmpty())
            << check.out.constData() << check.err.constData();
        for (const TSample& sample : Samples(body)) {
            EXPECT_FALSE(sample.name.contains("fahrenheit")) << sample.name.constData();
            if (sample.name == "rx47_temperature_celsius") {
                EXPECT_TRUE(Near(sample.value, replay.temperaturesCelsius))
                    << "a temperature of " << sample.value << " is not one of the replay's";
                temperatures << sample.value;
            } else if (sample.name == "rx47_dew_point_celsius") {
                EXPECT_TRUE(Near(sample.value, replay.dewPointsCelsius))
                    << "a dew point of " << sample.value << " is not one of the replay's";
                dewPoints << sample.value;
            } else if (sample.name == "rx47_relative_humidity_ratio") {
                EXPECT_TRUE(Near(sample.value, replay.humidityRatios)) << sample.value;
            } else if (sample.name == "rx47_last_reading_timestamp_seconds") {
                sawTimestamp = true;
            }
        }
    }
    EXPECT_EQ(temperatures.isEmpty(), replay.temperaturesCelsius.isEmpty());
    EXPECT_EQ(dewPoints.isEmpty(), replay.dewPointsCelsius.isEmpty());
    EXPECT_TRUE(sawTimestamp);
}

INSTANTIATE_TEST_SUITE_P(Replays, MetricsOfReplay, testing::ValuesIn(kReplays),
                         [](const testing::TestParamInfo<TReplayCase>& replay) {
                             return QString::fromLatin1(replay.param.fixture)
                                 .section('.', 0, 0)
                                 .remove('-')
                                 .toStdString();
                         });

// The result of an instant query: each series' labels and values.
QJsonArray Query(quint16 port, const QString& promql) {
    const THttpAnswer answer =
        HttpGet(QStringLiteral("http://127.0.0.1:%1/api/v1/query?query=%2")
                    .arg(port)
                    .arg(QString::fromLatin1(QUrl::toPercentEncoding(promql))));
    const QJsonObject reply = QJsonDocument::fromJson(answer.body).object();
    EXPECT_EQ(reply.value("status").toString(), "success") << answer.body.constData();
    return reply.value("data").toObject().value("result").toArray();
}

QString Listed(const QList<double>& values) {
    QStringList texts;
    for (double value : values)
        texts << QString::number(value);
    return texts.join(' ');
}

// Every raw sample value of a range-vector query result.
QList<double> Values(const QJsonArray& result) {
    QList<double> values;
    for (const QJsonValue& series : result) {
        for (const QJsonValue& point : series.toObject().value("values").toArray())
            values << point.toArray().at(1).toString().toDouble();
    }
    return values;
}

TEST(PrometheusServer, ScrapesDewPointsUnderTheirOwnNameNeverUnderTemperature) {
    RX47_NEED_TOOL(prometheus, "prometheus", "prometheus");
    QTemporaryDir dir;
    const quint16 cliPort = FreeLoopbackPort();
    const quint16 port = FreeLoopbackPort();
    QFile config(dir.filePath("prometheus.yml"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(QStringLiteral("global:\n"
                                "  scrape_interval: 500ms\n"
                                "  scrape_timeout: 400ms\n"
                                "scrape_configs:\n"
                                "  - job_name: rx47\n"
                                "    static_configs:\n"
                                "      - targets: ['127.0.0.1:%1']\n")
                     .arg(cliPort)
                     .toUtf8());
    config.close();
    TServerProcess server(
        prometheus,
        {"--config.file=" + config.fileName(), "--storage.tsdb.path=" + dir.filePath("data"),
         QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(port), "--log.level=warn"},
        dir.filePath("prometheus.log"));
    ASSERT_TRUE(server.Start([&] {
        return HttpGet(QStringLiteral("http://127.0.0.1:%1/-/ready").arg(port)).status == 200;
    })) << server.Log().constData();

    // Scraped while the replay runs (about nine seconds, eighteen scrapes).
    const TCliResult run =
        RunCli({"read", "--simulate=" + ReplayFixture("dew-point.hex"), "--name", "lab",
                "--metrics", QStringLiteral("127.0.0.1:%1").arg(cliPort)});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();

    const TReplayCase& replay = kReplays[2];
    const QList<double> dewPoints = Values(Query(port, "rx47_dew_point_celsius[10m]"));
    EXPECT_FALSE(dewPoints.isEmpty())
        << "under rx47_temperature_celsius: "
        << Listed(Values(Query(port, "rx47_temperature_celsius[10m]"))).toStdString();
    for (double value : dewPoints)
        EXPECT_TRUE(Near(value, replay.dewPointsCelsius)) << value;
    const QJsonArray temperatureSeries = Query(port, R"({__name__=~".*temperature.*"}[10m])");
    for (const QJsonValue& series : temperatureSeries) {
        EXPECT_EQ(
            series.toObject().value("metric").toObject().value("__name__").toString().toStdString(),
            "rx47_temperature_celsius");
    }
    const QList<double> temperatures = Values(temperatureSeries);
    EXPECT_FALSE(temperatures.isEmpty());
    for (double value : temperatures)
        EXPECT_TRUE(Near(value, replay.temperaturesCelsius)) << value;
    // What a user asks: the lowest temperature is a temperature, the highest dew point a dew point.
    const QJsonArray lowest = Query(port, "min_over_time(rx47_temperature_celsius[10m])");
    ASSERT_EQ(lowest.size(), 1);
    EXPECT_GE(lowest[0].toObject().value("value").toArray().at(1).toString().toDouble(), 21.1);
    EXPECT_TRUE(Query(port, R"({__name__=~".*fahrenheit.*"}[10m])").isEmpty());
}

} // namespace
