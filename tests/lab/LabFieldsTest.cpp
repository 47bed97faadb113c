// Derived and corrected fields of csv, jsonl and influx output.

#include "cli/LabFields.h"
#include "cli/CliApp.h"
#include "cli/CliEnvironment.h"
#include "cli/CliOutput.h"
#include "cli/MetricsServer.h"
#include "cli/MqttPublisher.h"
#include "cli/ReadingFormats.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

TReadingValues Values(std::optional<int> humidity, std::optional<int> second, bool fahrenheit,
                      bool dewPoint, const TLabOutput& lab) {
    TReadingValues v;
    v.when = QDateTime(QDate(2026, 12, 10), QTime(11, 20, 5), QTimeZone(3600));
    v.measurement.HumidityTenths = humidity;
    v.measurement.SecondTenths = second;
    v.measurement.Unit = fahrenheit ? TDegreeUnit::Fahrenheit : TDegreeUnit::Celsius;
    v.measurement.Second = dewPoint ? TSecondQuantity::DewPoint : TSecondQuantity::Temperature;
    v.name = "fridge";
    v.lab = &lab;
    return v;
}

QJsonObject Json(const TReadingValues& values) {
    return QJsonDocument::fromJson(JsonObject(values)).object();
}

TEST(LabFields, DerivedQuantitiesInEachFormat) {
    TLabOutput lab;
    lab.derived = true;
    const TReadingValues celsius = Values(600, 250, false, false, lab);
    const QJsonObject json = Json(celsius);
    EXPECT_DOUBLE_EQ(json["dew_point_C"].toDouble(), 16.69);
    EXPECT_TRUE(json["dew_point_computed"].toBool());
    EXPECT_DOUBLE_EQ(json["absolute_humidity_g_m3"].toDouble(), 13.78);
    EXPECT_DOUBLE_EQ(json["vapour_pressure_deficit_kPa"].toDouble(), 1.264);
    EXPECT_DOUBLE_EQ(json["heat_index_C"].toDouble(), 25.12);
    EXPECT_FALSE(json["corrected"].toBool());
    EXPECT_EQ(json["temperature_C"].toDouble(), 25.0); // the logger's own value stays

    EXPECT_TRUE(InfluxLine(celsius).contains(
        " humidity=60.0,temperature_C=25.0,dew_point_C=16.69,dew_point_computed=true,"
        "absolute_humidity_g_m3=13.78,vapour_pressure_deficit_kPa=1.264,heat_index_C=25.12,"
        "corrected=false,dew_point=false,"))
        << InfluxLine(celsius).toStdString();

    // 77.0 F is 25 degC: degrees named and given in F.
    const QJsonObject f = Json(Values(600, 770, true, false, lab));
    EXPECT_DOUBLE_EQ(f["dew_point_F"].toDouble(), 62.05);
    EXPECT_DOUBLE_EQ(f["heat_index_F"].toDouble(), 77.22);
    EXPECT_FALSE(f.contains("dew_point_C"));
}

TEST(LabFields, ALoggerDewPointStaysItsOwnAndGivesNothingElse) {
    TLabOutput lab;
    lab.derived = true;
    const TReadingValues own = Values(450, 87, false, true, lab);
    const QJsonObject json = Json(own);
    EXPECT_DOUBLE_EQ(json["dew_point_C"].toDouble(), 8.7);
    EXPECT_FALSE(json["dew_point_computed"].toBool());
    EXPECT_TRUE(json["absolute_humidity_g_m3"].isNull());
    EXPECT_TRUE(json["vapour_pressure_deficit_kPa"].isNull());
    EXPECT_TRUE(json["heat_index_C"].isNull());
    EXPECT_EQ(JsonObject(own).count("dew_point_C"), 1); // its own key, once
    EXPECT_FALSE(InfluxLine(own).contains("absolute_humidity"));

    // No humidity, or out of the form's range: no number rather than a wrong one.
    EXPECT_TRUE(Json(Values(std::nullopt, 250, false, false, lab))["dew_point_C"].isNull());
    EXPECT_TRUE(Json(Values(300, 700, false, false, lab))["dew_point_C"].isNull());
}

TEST(LabFields, CorrectedValuesBesideTheLoggersOwn) {
    TLabOutput lab;
    lab.derived = true;
    lab.calibration = TCalibration{};
    lab.calibration->humidity = TCorrection::Offset(60);
    lab.calibration->temperature = TCorrection::Offset(-0.5);
    const QJsonObject json = Json(Values(453, 235, false, false, lab));
    EXPECT_DOUBLE_EQ(json["humidity"].toDouble(), 45.3);
    EXPECT_DOUBLE_EQ(json["humidity_corrected"].toDouble(), 100.0);
    EXPECT_TRUE(json["humidity_clamped"].toBool());
    EXPECT_DOUBLE_EQ(json["temperature_C"].toDouble(), 23.5);
    EXPECT_DOUBLE_EQ(json["temperature_C_corrected"].toDouble(), 23.0);
    EXPECT_TRUE(json["corrected"].toBool());
    // Derived from the corrected values: saturated air at 23 degC.
    EXPECT_DOUBLE_EQ(json["dew_point_C"].toDouble(), 23.0);
    EXPECT_DOUBLE_EQ(json["vapour_pressure_deficit_kPa"].toDouble(), 0.0);

    TLabOutput calibrationOnly;
    calibrationOnly.calibration = TCalibration{};
    const QJsonObject plain = Json(Values(453, 235, false, false, calibrationOnly));
    EXPECT_FALSE(plain["corrected"].toBool());
    EXPECT_FALSE(plain.contains("dew_point_C"));
}

TEST(LabFields, MetricsInBaseUnitsThatPromtoolAccepts) {
    TLabOutput lab;
    lab.derived = true;
    TMetricsState state;
    state.name = "fridge";
    state.version = "1";
    state.last = Values(600, 770, true, false, lab); // 77.0 F = 25 degC
    QByteArray text = MetricsText(state);
    for (const char* line : {"rx47_computed_dew_point_celsius{name=\"fridge\"} 16.69",
                             "rx47_absolute_humidity_grams_per_cubic_metre{name=\"fridge\"} 13.779",
                             "rx47_vapour_pressure_deficit_pascals{name=\"fridge\"} 1264.0",
                             "rx47_heat_index_celsius{name=\"fridge\"} 25.12"})
        EXPECT_TRUE(text.contains(line)) << line << "\n" << text.toStdString();

    TLabOutput corrected;
    corrected.calibration = TCalibration{};
    corrected.calibration->humidity = TCorrection::Offset(1.0);
    state.last = Values(600, 770, true, false, corrected);
    text = MetricsText(state);
    EXPECT_TRUE(text.contains("rx47_corrected_relative_humidity_ratio{name=\"fridge\"} 0.61000"))
        << text.toStdString();
    EXPECT_FALSE(text.contains("rx47_corrected_temperature_celsius")); // no correction given
    EXPECT_FALSE(text.contains("rx47_heat_index_celsius"));            // not asked for
    state.last = Values(600, 770, true, false, lab);
    text = MetricsText(state);

    const QString promtool = QStandardPaths::findExecutable("promtool");
    if (promtool.isEmpty())
        GTEST_SKIP() << "promtool not installed";
    QProcess check;
    check.start(promtool, {"check", "metrics"});
    check.write(text);
    check.closeWriteChannel();
    ASSERT_TRUE(check.waitForFinished(30'000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardError().toStdString();
}

TEST(LabFields, HomeAssistantSensorsForDerivedQuantitiesOnlyWhenAskedFor) {
    TMqttSettings settings;
    settings.name = "fridge";
    EXPECT_EQ(DiscoveryConfigs(settings, false).size(), 3u);
    settings.derivedSensors = true;
    settings.correctedAttribute = true;
    const auto configs = DiscoveryConfigs(settings, true);
    ASSERT_EQ(configs.size(), 6u);
    EXPECT_EQ(configs[3].first, "homeassistant/sensor/rx47_fridge_absolute_humidity/config");
    const QJsonObject absolute = QJsonDocument::fromJson(configs[3].second).object();
    EXPECT_EQ(absolute["device_class"].toString(), "absolute_humidity");
    EXPECT_EQ(absolute["unit_of_measurement"].toString(), QString::fromUtf8("g/m³"));
    EXPECT_EQ(absolute["value_template"].toString(),
              "{{ value_json.absolute_humidity_g_m3 | default(none) }}");
    const QJsonObject heat = QJsonDocument::fromJson(configs[5].second).object();
    EXPECT_EQ(heat["value_template"].toString(), "{{ value_json.heat_index_F | default(none) }}");
    EXPECT_TRUE(
        heat["json_attributes_template"].toString().contains("'corrected': value_json.corrected"));
}

struct TReadRun {
    int exitCode = -1;
    QByteArray out, err;
};

QDateTime LabClock() {
    return QDateTime(QDate(2026, 12, 10), QTime(11, 20, 5), QTimeZone(3600));
}
QByteArray LabPoint() {
    return ".";
}

TReadRun Read(const QStringList& arguments) {
    TBufferOutput output;
    TCliEnvironment environment;
    environment.output = &output;
    environment.instantSimulation = true;
    environment.clock = LabClock;
    environment.decimalSepQuery = LabPoint;
    TReadRun run;
    run.exitCode = RunCli(QStringList{"rx47-cli", "read", "--simulate"} + arguments, environment);
    run.out = output.out;
    run.err = output.err;
    return run;
}

TEST(LabFields, ReadAsksForThemAndSaysAnOverdueCalibration) {
    QTemporaryDir dir;
    const QString ini = dir.filePath("loggers.ini");
    QFile file(ini);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[lab-1.calibration]\ntemperature-offset=-0.5\ncertificate=C-1\ndue=2026-12-01\n");
    file.close();

    const TReadRun plain = Read({"--count", "1", "--format", "jsonl"});
    ASSERT_EQ(plain.exitCode, 0) << plain.err.toStdString();
    EXPECT_FALSE(plain.out.contains("dew_point_C"));

    const TReadRun run = Read({"--count", "1", "--format", "jsonl", "--derived", "--name", "lab-1",
                               "--calibration", ini});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonObject json = QJsonDocument::fromJson(run.out.trimmed()).object();
    EXPECT_TRUE(json.contains("dew_point_C"));
    EXPECT_TRUE(json["corrected"].toBool());
    EXPECT_DOUBLE_EQ(json["temperature_C_corrected"].toDouble(),
                     json["temperature_C"].toDouble() - 0.5);
    EXPECT_TRUE(run.err.contains("calibration of lab-1 was due on 2026-12-01 (certificate C-1)"));

    const struct {
        QStringList arguments;
        const char* error;
    } refusals[] = {
        {{"--calibration", ini}, "--calibration needs --name"},
        {{"--name", "lab-2", "--calibration", ini}, "no section [lab-2.calibration]"},
        {{"--name", "lab-1", "--calibration", dir.filePath("none.ini")}, "cannot be read"},
    };
    for (const auto& r : refusals) {
        const TReadRun refused = Read(QStringList{"--count", "1"} + r.arguments);
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_TRUE(refused.err.contains(r.error)) << refused.err.toStdString();
        EXPECT_TRUE(refused.out.isEmpty());
    }
}

} // namespace
