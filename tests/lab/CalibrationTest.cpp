// Corrections from a calibration certificate: offset, two points, clamping, and the settings
// section they are read from.

#include "records/Calibration.h"
#include "records/CalibrationAudit.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TCalibration HumidityOnly(TCorrection correction) {
    TCalibration calibration;
    calibration.humidity = correction;
    return calibration;
}

TEST(Calibration, AuditTextSaysEveryPartThatCanChange) {
    QString error;
    TCalibration full;
    full.humidity = TCorrection::Offset(-2.5);
    full.temperature = *TCorrection::TwoPoint(20, 20.3, 30, 30.1, &error);
    full.certificate = QStringLiteral("C-123");
    full.due = QDate(2027, 3, 1);
    TCalibration dueOnly;
    dueOnly.due = QDate(2027, 3, 1);
    const struct {
        TCalibration calibration;
        const char* text;
    } cases[] = {
        {TCalibration{}, "none"},
        {HumidityOnly(TCorrection::Offset(1.5)), "humidity offset +1.5 %RH"},
        {HumidityOnly(TCorrection::Offset(0)), "humidity offset +0 %RH"},
        {full, "humidity offset -2.5 %RH; temperature 20 -> 20.3, 30 -> 30.1 degC; "
               "certificate C-123; due 2027-03-01"},
        {dueOnly, "due 2027-03-01"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CalibrationAuditText(c.calibration), QString::fromUtf8(c.text)) << c.text;
    // A change in the last digits that matter shows in the text.
    EXPECT_NE(CalibrationAuditText(HumidityOnly(TCorrection::Offset(1.25))),
              CalibrationAuditText(HumidityOnly(TCorrection::Offset(1.2500001))));
}

TEST(Calibration, SettingsThatDifferFromTheLastLoggedAreAuditedOnce) {
    const TCalibration plus1 = HumidityOnly(TCorrection::Offset(1));
    const TCalibration plus2 = HumidityOnly(TCorrection::Offset(2));
    const auto logged = [](const char* logger, const TCalibration& calibration) {
        return TAuditEntry{{},
                           {},
                           CalibrationAuditWhat(QString::fromUtf8(logger)),
                           {},
                           CalibrationAuditText(calibration),
                           {}};
    };
    const TAuditEntry limit{
        {}, {}, QStringLiteral("high limit"), QStringLiteral("8"), QStringLiteral("9"), {}};
    using TNow = std::map<QString, TCalibration>;
    const struct {
        const char* name;
        std::vector<TAuditEntry> log;
        TNow now;
        std::vector<std::pair<QString, QString>> expected; // old, new of "cellar"
    } cases[] = {
        {"first run with a calibration",
         {limit},
         {{"cellar", plus1}},
         {{"none", "humidity offset +1 %RH"}}},
        {"first run without one", {limit}, {}, {}},
        {"unchanged since the last run", {logged("cellar", plus1)}, {{"cellar", plus1}}, {}},
        {"changed while stopped",
         {logged("cellar", plus1)},
         {{"cellar", plus2}},
         {{"humidity offset +1 %RH", "humidity offset +2 %RH"}}},
        {"the last logged counts",
         {logged("cellar", plus2), limit, logged("cellar", plus1)},
         {{"cellar", plus1}},
         {}},
        {"removed from the settings",
         {logged("cellar", plus1)},
         {},
         {{"humidity offset +1 %RH", "none"}}},
        {"removed, and logged as none", {logged("cellar", plus1), logged("cellar", {})}, {}, {}},
        {"another logger's is its own",
         {logged("fridge", plus1)},
         {{"cellar", plus1}, {"fridge", plus1}},
         {{"none", "humidity offset +1 %RH"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<TAuditEntry> changes =
            CalibrationChanges(c.log, c.now, QStringLiteral("settings at start"));
        ASSERT_EQ(changes.size(), c.expected.size());
        for (size_t i = 0; i < changes.size(); ++i) {
            EXPECT_EQ(changes[i].what, QStringLiteral("calibration of cellar"));
            EXPECT_EQ(changes[i].oldValue, c.expected[i].first);
            EXPECT_EQ(changes[i].newValue, c.expected[i].second);
            EXPECT_EQ(changes[i].why, QStringLiteral("settings at start"));
        }
    }
}

TEST(Calibration, CorrectsHumidityAndClampsIt) {
    QString error;
    const TCorrection twoPoint = *TCorrection::TwoPoint(10, 11, 90, 88, &error);
    const struct {
        TCorrection correction;
        double raw, expected;
        bool corrected, clamped;
    } cases[] = {
        {TCorrection{}, 45.3, 45.3, false, false},
        {TCorrection::Offset(1.5), 45.3, 46.8, true, false},
        {TCorrection::Offset(-2.0), 45.3, 43.3, true, false},
        {twoPoint, 10, 11, true, false},
        {twoPoint, 90, 88, true, false},
        {twoPoint, 50, 49.5, true, false},
        {TCorrection::Offset(5), 98, 100, true, true},
        {TCorrection::Offset(-3), 1.5, 0, true, true},
        {TCorrection::Offset(0), 100, 100, true, false},
    };
    for (const auto& c : cases) {
        const TCorrectedValue v = CorrectHumidity(HumidityOnly(c.correction), c.raw);
        EXPECT_NEAR(v.value, c.expected, 1e-9) << c.raw;
        EXPECT_EQ(v.corrected, c.corrected) << c.raw;
        EXPECT_EQ(v.clamped, c.clamped) << c.raw;
    }
}

TEST(Calibration, EqualPointsGiveNoLine) {
    QString error;
    EXPECT_FALSE(TCorrection::TwoPoint(20, 21, 20, 25, &error));
    EXPECT_EQ(error, QStringLiteral("the two calibration points have the same raw value 20: "
                                    "they give no line"));
}

TEST(Calibration, TemperatureIsCorrectedInCelsiusWhateverTheReadingShows) {
    TCalibration calibration;
    calibration.temperature = TCorrection::Offset(1.0);
    TMeasurement m;
    m.HumidityTenths = 500;
    m.SecondTenths = 500; // 50.0 F = 10 degC, corrected 11 degC = 51.8 F
    m.Unit = TDegreeUnit::Fahrenheit;
    const TCalibratedReading reading = Calibrate(calibration, m);
    EXPECT_NEAR(reading.temperature->value, 51.8, 1e-9);
    EXPECT_TRUE(reading.temperature->corrected);
    EXPECT_EQ(reading.humidity, (TCorrectedValue{50.0, false, false}));

    m.Unit = TDegreeUnit::Celsius;
    EXPECT_NEAR(Calibrate(calibration, m).temperature->value, 51.0, 1e-9);

    // A logger dew point is no temperature: it is not corrected and not given as one.
    m.Second = TSecondQuantity::DewPoint;
    EXPECT_FALSE(Calibrate(calibration, m).temperature);
}

TEST(Calibration, StatusSaysWhenTheDueDateHasPassed) {
    TCalibration calibration;
    EXPECT_EQ(CalibrationStatusText(calibration, QDate(2027, 1, 1)), "no calibration");
    calibration.humidity = TCorrection::Offset(1);
    calibration.certificate = QStringLiteral("C-123");
    calibration.due = QDate(2027, 3, 1);
    EXPECT_EQ(CalibrationStatusText(calibration, QDate(2027, 3, 1)),
              "certificate C-123, due 2027-03-01");
    EXPECT_EQ(CalibrationStatusText(calibration, QDate(2027, 3, 2)),
              "certificate C-123, due 2027-03-01 (passed)");
    EXPECT_TRUE(calibration.Overdue(QDate(2027, 3, 2)));
}

using TKeys = QMap<QString, QString>;

TEST(Calibration, ParsesItsSettingsSection) {
    QString error;
    const auto offsets = ParseCalibration(TKeys{{"humidity-offset", "1.5"},
                                                {"temperature-offset", " -0.2 "},
                                                {"certificate", "C-123"},
                                                {"due", "2027-03-01"}},
                                          &error);
    ASSERT_TRUE(offsets) << error.toStdString();
    EXPECT_EQ(offsets->humidity, TCorrection::Offset(1.5));
    EXPECT_EQ(offsets->temperature, TCorrection::Offset(-0.2));
    EXPECT_EQ(offsets->certificate, "C-123");
    EXPECT_EQ(offsets->due, QDate(2027, 3, 1));

    const auto points = ParseCalibration(TKeys{{"humidity-raw1", "11.3"},
                                               {"humidity-reference1", "11.0"},
                                               {"humidity-raw2", "75.3"},
                                               {"humidity-reference2", "75.5"}},
                                         &error);
    ASSERT_TRUE(points) << error.toStdString();
    EXPECT_EQ(points->humidity, *TCorrection::TwoPoint(11.3, 11.0, 75.3, 75.5, nullptr));
    EXPECT_FALSE(points->temperature.Active());
    EXPECT_TRUE(ParseCalibration(TKeys{}, &error)->humidity == TCorrection{});
}

TEST(Calibration, RefusesWrongSettingsWithTheKeyAtFault) {
    const struct {
        TKeys keys;
        const char* error;
    } cases[] = {
        {{{"humidity_ofset", "1"}}, "unknown calibration key 'humidity_ofset'"},
        {{{"humidity-offset", "1,5"}}, "humidity-offset: '1,5' is not a number"},
        {{{"temperature-offset", ""}}, "temperature-offset: '' is not a number"},
        {{{"humidity-offset", "1"}, {"humidity-raw1", "2"}},
         "humidity: give an offset or two points, not both"},
        {{{"temperature-raw1", "2"}, {"temperature-reference1", "2"}},
         "temperature: two-point calibration needs temperature-raw1, temperature-reference1, "
         "temperature-raw2 and temperature-reference2"},
        {{{"humidity-raw1", "20"},
          {"humidity-reference1", "21"},
          {"humidity-raw2", "20"},
          {"humidity-reference2", "22"}},
         "humidity: the two calibration points have the same raw value 20: they give no line"},
        {{{"due", "1 March 2027"}}, "due: '1 March 2027' is not a date (YYYY-MM-DD)"},
    };
    for (const auto& c : cases) {
        QString error;
        EXPECT_FALSE(ParseCalibration(c.keys, &error));
        EXPECT_EQ(error, QString::fromUtf8(c.error));
    }
}

TEST(Calibration, ReadsAGroupOfAnIniFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("loggers.ini");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[fridge-1.calibration]\nhumidity-offset=1,5\n\n[fridge-2.calibration]\ntemperature-"
               "offset=-0.3\n"
               "certificate=C-9\ndue=2026-01-31\n");
    file.close();
    QSettings settings(path, QSettings::IniFormat);
    QString error;
    const auto second = ReadCalibration(settings, CalibrationSection("fridge-2"), &error);
    ASSERT_TRUE(second) << error.toStdString();
    EXPECT_EQ(second->temperature, TCorrection::Offset(-0.3));
    EXPECT_EQ(second->certificate, "C-9");
    // A decimal comma in an INI file is no number, and the message says where.
    EXPECT_FALSE(ReadCalibration(settings, CalibrationSection("fridge-1"), &error));
    EXPECT_EQ(error, "[fridge-1.calibration] humidity-offset: '1,5' is not a number");
}

} // namespace
