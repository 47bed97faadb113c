// The derived quantities of the web page: a card's fields under the JSON lines' names, and a
// range's history of them from a journal written here, with a dew-point reading and one without
// humidity among the readings (which give none), a calibration, a range cut mid-block and a
// range too long to compute.

#include "cli/WebDerived.h"
#include "cli/WebHistory.h"
#include "cli/WebLive.h"
#include "records/JournalFormat.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

constexpr int64_t kDerivedStartMs = 1764547200000; // 2025-12-01T00:00:00Z
constexpr int kDerivedReadings = 1000;             // a minute apart

// Reading i: 60.0 %RH at 25.0 degC, but every 100th is a dew point of 8.7 degC and every 100th
// (offset 50) shows no humidity.
TRecord DerivedRecord(int i) {
    TRecord record;
    record.No = i + 1;
    const bool dew = i % 100 == 0, noHumidity = i % 100 == 50;
    record.Text = {QByteArray("12:34"), QByteArray(noHumidity ? "----" : "60.0%RH"),
                   QByteArray(dew ? "8.7" : "25.0"), QByteArray(dew ? "DEW#" : "#")};
    record.Received = kDerivedStartMs + i * 60000;
    return record;
}

class WebDerivedTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDir(state.path()).mkpath("lab"));
        QByteArray text = JournalHeader(), line;
        TJournalLineFormatter formatter;
        for (int i = 0; i < kDerivedReadings; ++i) {
            formatter.Format(DerivedRecord(i), line);
            text += line;
        }
        QFile file(state.filePath("lab/rx47-20251201-000000-000-RH-exit.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    QTemporaryDir state;
};

TLabOutput DerivedLab(double temperatureOffset) {
    TLabOutput lab;
    lab.derived = true;
    if (temperatureOffset != 0) {
        lab.calibration = TCalibration{};
        lab.calibration->temperature = TCorrection::Offset(temperatureOffset);
    }
    return lab;
}

TEST_F(WebDerivedTest, HistoryOfTheDerivedQuantitiesPerColumnWithStatistics) {
    TWebHistory history(state.path());
    const int64_t end = kDerivedStartMs + kDerivedReadings * 60000;
    const struct {
        const char* what;
        int64_t fromMs;
        double offset;
        int64_t count;   // readings with humidity and temperature in the range
        double dewPoint; // of 60 %RH at 25.0 degC, or 24.5 corrected
        bool corrected;
    } cases[] = {
        // 1000 readings less 10 dew points and 10 without humidity.
        {"the logger's values", kDerivedStartMs, 0, 980, 16.69, false},
        {"corrected by -0.5 degC", kDerivedStartMs, -0.5, 980, 16.22, true},
        // From reading 333 on (cut inside a block): 667 readings, 6 dew points, 7 without.
        {"from mid-block", kDerivedStartMs + 333 * 60000, 0, 654, 16.69, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QJsonObject answer =
            DerivedHistoryJson(history, "lab", c.fromMs, end, 4, DerivedLab(c.offset)).toObject();
        EXPECT_EQ(answer["corrected"].toBool(), c.corrected);
        const QJsonObject series = answer["series"].toObject();
        EXPECT_EQ(series.keys(), QStringList({"absolute_humidity_g_m3", "dew_point_C",
                                              "heat_index_C", "vapour_pressure_deficit_kPa"}));
        const QJsonObject dew = series["dew_point_C"].toObject();
        const QJsonObject stats = dew["stats"].toObject();
        EXPECT_EQ(stats["count"].toDouble(), double(c.count));
        EXPECT_DOUBLE_EQ(stats["min"].toDouble(), c.dewPoint);
        EXPECT_DOUBLE_EQ(stats["max"].toDouble(), c.dewPoint);
        ASSERT_EQ(dew["min"].toArray().size(), 4);
        for (const QJsonValue column : dew["max"].toArray())
            EXPECT_DOUBLE_EQ(column.toDouble(), c.dewPoint);
        if (c.offset == 0) {
            // The published values of 60 %RH at 25 degC, as the JSON lines give them.
            EXPECT_DOUBLE_EQ(series["absolute_humidity_g_m3"]["stats"]["max"].toDouble(), 13.78);
            EXPECT_DOUBLE_EQ(series["vapour_pressure_deficit_kPa"]["stats"]["max"].toDouble(),
                             1.264);
            EXPECT_DOUBLE_EQ(series["heat_index_C"]["stats"]["max"].toDouble(), 25.12);
        }
    }
}

TEST_F(WebDerivedTest, NoneWhenOffAndARangeTooLongIsSaid) {
    TWebHistory history(state.path());
    const int64_t end = kDerivedStartMs + kDerivedReadings * 60000;
    TLabOutput calibrationOnly = DerivedLab(-0.5);
    calibrationOnly.derived = false;
    EXPECT_TRUE(DerivedHistoryJson(history, "lab", kDerivedStartMs, end, 4, {}).isNull());
    EXPECT_TRUE(
        DerivedHistoryJson(history, "lab", kDerivedStartMs, end, 4, calibrationOnly).isNull());
    for (const int64_t limit : {int64_t(10), int64_t(999)}) {
        const QJsonObject tooMany =
            DerivedHistoryJson(history, "lab", kDerivedStartMs, end, 4, DerivedLab(0), limit)
                .toObject();
        EXPECT_TRUE(tooMany["tooMany"].toBool()) << limit;
        EXPECT_EQ(tooMany["limit"].toDouble(), double(limit));
        EXPECT_FALSE(tooMany.contains("series"));
    }
    EXPECT_FALSE(DerivedHistoryJson(history, "lab", kDerivedStartMs, end, 4, DerivedLab(0), 1000)
                     .toObject()
                     .contains("tooMany"));
}

TEST(WebDerivedCard, TheLastReadingsFieldsUnderTheJsonLinesNamesOrNull) {
    TWebLoggerState state;
    state.name = "lab";
    state.last = TMeasurement{};
    state.last->HumidityTenths = 600;
    state.last->SecondTenths = 250;
    QJsonObject card = QJsonDocument::fromJson(LoggerStateJson(state, 0)).object();
    EXPECT_TRUE(card["lab"].isNull());

    state.lab = DerivedLab(-0.5);
    card = QJsonDocument::fromJson(LoggerStateJson(state, 0)).object();
    const QJsonObject lab = card["lab"].toObject();
    EXPECT_DOUBLE_EQ(lab["dew_point_C"].toDouble(), 16.22);
    EXPECT_TRUE(lab["dew_point_computed"].toBool());
    EXPECT_DOUBLE_EQ(lab["temperature_C_corrected"].toDouble(), 24.5);
    EXPECT_TRUE(lab["corrected"].toBool());
    EXPECT_EQ(card["value"].toDouble(), 25.0); // the card's own figure stays the logger's

    // No reading yet: nothing to derive.
    state.last.reset();
    EXPECT_TRUE(QJsonDocument::fromJson(LoggerStateJson(state, 0)).object()["lab"].isNull());
}

} // namespace
