// The window's derived track: the chosen quantity of every reading recorded, in the first
// reading's unit, corrected when asked, and nothing made up where it cannot be computed.

#include "records/DerivedTrack.h"
#include "records/RecordTable.h"

#include <gtest/gtest.h>

namespace {

TMeasurement Taken(std::optional<int32_t> humidity, std::optional<int32_t> second,
                   TDegreeUnit unit = TDegreeUnit::Celsius,
                   TSecondQuantity quantity = TSecondQuantity::Temperature,
                   TReceivedTime received = 0) {
    TMeasurement m;
    m.HumidityTenths = humidity;
    m.SecondTenths = second;
    m.Unit = unit;
    m.Second = quantity;
    m.Received = received;
    return m;
}

TEST(DerivedTrackTest, EachChoiceOfEachKindOfReading) {
    TDerivedTrack track;
    track.Add(Taken(600, 250));                                                  // 60 %RH, 25 degC
    track.Add(Taken(600, 770, TDegreeUnit::Fahrenheit));                         // 25 degC in degF
    track.Add(Taken(600, 167, TDegreeUnit::Celsius, TSecondQuantity::DewPoint)); // logger's own
    track.Add(Taken(std::nullopt, 250));                                         // no humidity
    track.Add(Taken(600, 700)); // 70 degC: outside the formula
    ASSERT_EQ(track.Count(), 5);
    EXPECT_EQ(track.Unit(), TDegreeUnit::Celsius);
    struct TCase {
        int64_t index;
        TDerivedChoice choice;
        std::optional<double> expected;
    };
    const TCase cases[] = {
        {0, TDerivedChoice::DewPoint, 16.69},
        {0, TDerivedChoice::AbsoluteHumidity, 13.78},
        {0, TDerivedChoice::VapourPressureDeficit, 1.264},
        {0, TDerivedChoice::HeatIndex, 25.12},
        {1, TDerivedChoice::DewPoint, 16.69}, // converted to the first reading's unit
        {2, TDerivedChoice::DewPoint, 16.7},  // the logger's own, as it showed it
        {2, TDerivedChoice::AbsoluteHumidity, std::nullopt},
        {2, TDerivedChoice::HeatIndex, std::nullopt},
        {3, TDerivedChoice::DewPoint, std::nullopt},
        {4, TDerivedChoice::DewPoint, std::nullopt},
    };
    for (const TCase& c : cases) {
        const auto value = track.ValueAt(c.index, c.choice, nullptr);
        ASSERT_EQ(value.has_value(), c.expected.has_value())
            << c.index << ' ' << DerivedChoiceName(c.choice).toStdString();
        if (c.expected) {
            EXPECT_NEAR(*value, *c.expected,
                        c.choice == TDerivedChoice::VapourPressureDeficit ? 0.0005 : 0.005)
                << c.index << ' ' << DerivedChoiceName(c.choice).toStdString();
        }
    }
    EXPECT_EQ(track.Values(TDerivedChoice::DewPoint, nullptr).size(), 3u);
    EXPECT_EQ(track.Values(TDerivedChoice::HeatIndex, nullptr).size(), 2u);
    track.Clear();
    EXPECT_EQ(track.Count(), 0);
}

TEST(DerivedTrackTest, FahrenheitFirstGivesDegreesInFahrenheit) {
    TDerivedTrack track;
    track.Add(Taken(600, 770, TDegreeUnit::Fahrenheit));
    EXPECT_EQ(DerivedChoiceUnit(TDerivedChoice::DewPoint, track.Unit()), QString::fromUtf8("°F"));
    EXPECT_EQ(DerivedChoiceUnit(TDerivedChoice::AbsoluteHumidity, track.Unit()),
              QString::fromUtf8("g/m³"));
    EXPECT_NEAR(*track.ValueAt(0, TDerivedChoice::DewPoint, nullptr), 16.69 * 9 / 5 + 32, 0.01);
}

TEST(DerivedTrackTest, CalibrationCorrectsTheFiguresFirst) {
    TDerivedTrack track;
    track.Add(Taken(550, 253));
    TCalibration calibration;
    calibration.humidity = TCorrection::Offset(5.0);
    calibration.temperature = TCorrection::Offset(-0.3);
    // 60 %RH and 25 degC once corrected.
    EXPECT_NEAR(*track.ValueAt(0, TDerivedChoice::DewPoint, &calibration), 16.69, 0.005);
    EXPECT_GT(std::abs(*track.ValueAt(0, TDerivedChoice::DewPoint, nullptr) - 16.69), 0.5);
    // A humidity pushed past 100 %RH is held there.
    TDerivedTrack wet;
    wet.Add(Taken(995, 200));
    calibration.temperature = {};
    EXPECT_NEAR(*wet.ValueAt(0, TDerivedChoice::DewPoint, &calibration), 20.0, 0.005);
}

TEST(DerivedTrackTest, StatisticsOfTheChoiceWeighedByTime) {
    TDerivedTrack track;
    track.Add(Taken(600, 250, TDegreeUnit::Celsius, TSecondQuantity::Temperature, 1000));
    track.Add(Taken(std::nullopt, 250, TDegreeUnit::Celsius, TSecondQuantity::Temperature, 2000));
    track.Add(Taken(600, 250, TDegreeUnit::Celsius, TSecondQuantity::Temperature, 61000));
    const TLabSummary s = track.Statistics(TDerivedChoice::AbsoluteHumidity, nullptr);
    EXPECT_EQ(s.count, 2);
    EXPECT_EQ(s.skipped, 1);
    EXPECT_NEAR(s.mean, 13.78, 0.005);
    EXPECT_TRUE(s.timed);
    EXPECT_EQ(s.spanMs, 60000);
    EXPECT_FALSE(s.mkt);
}

// Records opened from a file carry only their texts: both figures are read from them strictly,
// with either decimal separator; a text that is no number in the readout's form, or a unit mark
// that is none of the readout's, gives a reading without a value, never a guess.
TEST(DerivedTrackTest, RowsOpenedFromAFileAreReadFromTheirTexts) {
    const struct {
        const char* humidity;
        const char* second;
        const char* unit;
        std::optional<double> dewPoint; // in degC, the first row's unit
        std::optional<double> absoluteHumidity;
    } rows[] = {
        {"60.0%RH", "25.0", "#", 16.69, 13.78},
        {"60,0%RH", "77,0", "?", 16.69, 13.78},          // a comma locale's file, in degF
        {"45.0%RH", "16.7", "DEW#", 16.7, std::nullopt}, // the logger's own dew point
        {"----", "25.0", "#", std::nullopt, std::nullopt},
        {"6O.0%RH", "25.0", "#", std::nullopt, std::nullopt}, // a letter O: no number
        {"60.0%RH", "25.0", "X", std::nullopt, std::nullopt}, // no unit of the readout's
        {"60.0%RH", "2.5e1", "#", std::nullopt, std::nullopt},
    };
    TRecordTable table;
    for (const auto& r : rows) {
        TRecord record;
        record.TextOf(TField::Value) = r.humidity;
        record.TextOf(TField::Range) = r.second;
        record.TextOf(TField::Unit) = r.unit;
        table.Append(record);
    }
    TDerivedTrack track;
    track.AddRows(table, 0, table.Count());
    ASSERT_EQ(track.Count(), table.Count());
    EXPECT_EQ(track.Unit(), TDegreeUnit::Celsius);
    for (int64_t i = 0; i < track.Count(); ++i) {
        SCOPED_TRACE(rows[i].humidity + std::string(" ") + rows[i].second + " " + rows[i].unit);
        const auto dew = track.ValueAt(i, TDerivedChoice::DewPoint, nullptr);
        const auto absolute = track.ValueAt(i, TDerivedChoice::AbsoluteHumidity, nullptr);
        ASSERT_EQ(dew.has_value(), rows[i].dewPoint.has_value());
        ASSERT_EQ(absolute.has_value(), rows[i].absoluteHumidity.has_value());
        if (dew) {
            EXPECT_NEAR(*dew, *rows[i].dewPoint, 0.005);
        }
        if (absolute) {
            EXPECT_NEAR(*absolute, *rows[i].absoluteHumidity, 0.005);
        }
    }
    EXPECT_EQ(track.Statistics(TDerivedChoice::DewPoint, nullptr).count, 3);

    // A part of the rows; a first row without a unit does not choose the degrees.
    TDerivedTrack part;
    part.AddRows(table, 5, 10);
    EXPECT_EQ(part.Count(), 2);
    TDerivedTrack fahrenheitFirst;
    fahrenheitFirst.AddRows(table, 5, 1);
    fahrenheitFirst.AddRows(table, 1, 1);
    EXPECT_EQ(fahrenheitFirst.Unit(), TDegreeUnit::Fahrenheit);
    EXPECT_NEAR(*fahrenheitFirst.ValueAt(1, TDerivedChoice::DewPoint, nullptr), 62.05, 0.005);

    // Appended after recorded readings, in order; the first `count` only.
    TDerivedTrack recorded;
    recorded.Add(Taken(500, 200));
    recorded.Append(track, 2);
    ASSERT_EQ(recorded.Count(), 3);
    EXPECT_NEAR(*recorded.ValueAt(2, TDerivedChoice::DewPoint, nullptr), 16.69, 0.005);
}

// A row kept with its measurement (a reading taken, or the program's own CSV opened) is read
// from the measurement, not its texts.
TEST(DerivedTrackTest, AKeptMeasurementComesBeforeTheTexts) {
    TRecordTable table;
    TRecord record;
    record.TextOf(TField::Value) = "10.0%RH";
    record.TextOf(TField::Range) = "0.0";
    record.TextOf(TField::Unit) = "#";
    table.Append(record, Taken(600, 250));
    TDerivedTrack track;
    track.AddRows(table, 0, 1);
    EXPECT_NEAR(*track.ValueAt(0, TDerivedChoice::DewPoint, nullptr), 16.69, 0.005);
}

} // namespace
