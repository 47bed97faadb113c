// `read --format influx` written into a real InfluxDB 1.x (Debian's influxd) through its HTTP
// /write, and read back with InfluxQL: each field's type, the tag, one point per reading, and a
// dew point never stored as a temperature.

#include "RealTools.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

class TInfluxd {
public:
    TInfluxd(const QString& program) : dir_(), port_(FreeLoopbackPort()) {
        // Loopback only, nothing reported home, none of the background services a test does not
        // need.
        QFile config(dir_.filePath("influxdb.conf"));
        if (config.open(QIODevice::WriteOnly)) {
            config.write(QStringLiteral("reporting-enabled = false\n"
                                        "bind-address = \"127.0.0.1:%1\"\n"
                                        "[meta]\n  dir = \"%2/meta\"\n  logging-enabled = false\n"
                                        "[data]\n  dir = \"%2/data\"\n  wal-dir = \"%2/wal\"\n"
                                        "  query-log-enabled = false\n"
                                        "[retention]\n  enabled = false\n"
                                        "[shard-precreation]\n  enabled = false\n"
                                        "[monitor]\n  store-enabled = false\n"
                                        "[subscriber]\n  enabled = false\n"
                                        "[continuous_queries]\n  enabled = false\n"
                                        "[http]\n  bind-address = \"127.0.0.1:%3\"\n"
                                        "  log-enabled = false\n  pprof-enabled = false\n")
                             .arg(FreeLoopbackPort())
                             .arg(dir_.path())
                             .arg(port_)
                             .toUtf8());
        }
        server_.emplace(program, QStringList{"-config", config.fileName()},
                        dir_.filePath("influxd.log"));
    }

    bool Start() {
        return server_->Start([&] { return HttpGet(Url("/ping")).status == 204; });
    }
    QByteArray Log() const { return server_->Log(); }
    QString Url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
    }
    // The first statement's series, or an empty list with the error in `error`.
    QJsonArray Query(const QString& influxql, QString* error = nullptr) const {
        const THttpAnswer answer =
            HttpPost(Url("/query?db=rx47"), "q=" + QUrl::toPercentEncoding(influxql),
                     "application/x-www-form-urlencoded");
        const QJsonObject first = QJsonDocument::fromJson(answer.body)
                                      .object()
                                      .value("results")
                                      .toArray()
                                      .at(0)
                                      .toObject();
        if (error)
            *error = first.value("error").toString();
        EXPECT_EQ(answer.status, 200) << answer.body.constData();
        return first.value("series").toArray();
    }

private:
    QTemporaryDir dir_;
    quint16 port_;
    std::optional<TServerProcess> server_;
};

// "fieldKey" -> "fieldType" of SHOW FIELD KEYS.
QMap<QString, QString> FieldTypes(const QJsonArray& series) {
    QMap<QString, QString> types;
    for (const QJsonValue& row : series.at(0).toObject().value("values").toArray())
        types.insert(row.toArray().at(0).toString(), row.toArray().at(1).toString());
    return types;
}

TEST(Influxd, StoresEveryReadingWithTypedFieldsAndTheLoggerTag) {
    RX47_NEED_TOOL(influxd, "influxd", "influxdb");
    TInfluxd server(influxd);
    ASSERT_TRUE(server.Start()) << server.Log().constData();
    server.Query("CREATE DATABASE rx47");

    // One logger per replay; together they hold every kind of quantity in both units.
    const struct {
        const char* logger;
        const char* fixture;
        int readings;
    } replays[] = {{"lab-c", "celsius.hex", 6},
                   {"lab-f", "fahrenheit.hex", 5},
                   {"lab-d", "dew-point.hex", 18}};
    QList<QStringList> reads;
    for (const auto& replay : replays)
        reads.append({"read", "--format", "influx", "--name", replay.logger,
                      "--simulate=" + ReplayFixture(replay.fixture)});
    const QList<TCliResult> runs = RunClis(reads);
    for (qsizetype i = 0; i < runs.size(); ++i) {
        const auto& replay = replays[i];
        const TCliResult& run = runs[i];
        ASSERT_EQ(run.exitCode, 0) << run.err.constData();
        const THttpAnswer written =
            HttpPost(server.Url("/write?db=rx47&precision=ns"), run.out, "text/plain");
        EXPECT_EQ(written.status, 204) << replay.fixture << ": " << written.body.constData() << "\n"
                                       << run.out.constData();
    }

    // Every quantity a float under its own key with the logger's unit; texts and flags as such.
    const QMap<QString, QString> types = FieldTypes(server.Query("SHOW FIELD KEYS FROM rx47"));
    const QMap<QString, QString> expected{{"humidity", "float"},      {"temperature_C", "float"},
                                          {"temperature_F", "float"}, {"dew_point_C", "float"},
                                          {"dew_point_F", "float"},   {"logger_time", "string"}};
    for (auto field = expected.begin(); field != expected.end(); ++field)
        EXPECT_EQ(types.value(field.key()).toStdString(), field.value().toStdString())
            << field.key().toStdString();
    for (auto field = types.begin(); field != types.end(); ++field) {
        if (!expected.contains(field.key())) {
            EXPECT_TRUE(field.value() == "boolean" || field.value() == "string")
                << "an unexpected field " << field.key().toStdString() << " of type "
                << field.value().toStdString();
        }
    }

    // The tag is `logger`, usable in InfluxQL without quotes.
    QJsonArray tags = server.Query("SHOW TAG KEYS FROM rx47");
    QStringList tagKeys;
    for (const QJsonValue& row : tags.at(0).toObject().value("values").toArray())
        tagKeys << row.toArray().at(0).toString();
    EXPECT_EQ(tagKeys.join(',').toStdString(), "logger");

    for (const auto& replay : replays) {
        // One point per reading: no two readings share a timestamp.
        QString error;
        const QJsonArray counted =
            server.Query(QStringLiteral("SELECT count(logger_time) FROM rx47 WHERE logger = '%1'")
                             .arg(replay.logger),
                         &error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_EQ(counted.at(0).toObject().value("values").toArray().at(0).toArray().at(1).toInt(),
                  replay.readings)
            << replay.logger;
    }

    // A dew-point reading carries no temperature, a temperature reading no dew point.
    const QJsonObject rows =
        server
            .Query("SELECT temperature_C, dew_point_C, dew_point_F FROM rx47 WHERE logger = "
                   "'lab-d'")
            .at(0)
            .toObject();
    int temperatures = 0, dewPoints = 0;
    for (const QJsonValue& row : rows.value("values").toArray()) {
        const QJsonArray values = row.toArray(); // time, temperature_C, dew_point_C, dew_point_F
        const bool temperature = !values.at(1).isNull();
        const bool dewPoint = !values.at(2).isNull() || !values.at(3).isNull();
        EXPECT_NE(temperature, dewPoint) << QJsonDocument(values).toJson().constData();
        temperatures += temperature;
        dewPoints += dewPoint;
        if (temperature) {
            EXPECT_GT(values.at(1).toDouble(), 21) << "a dew point stored as a temperature";
        }
    }
    EXPECT_EQ(temperatures, 8);
    EXPECT_EQ(dewPoints, 10);
}

} // namespace
