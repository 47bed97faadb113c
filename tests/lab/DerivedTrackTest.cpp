// The window's derived track: the chosen quantity of every reading recorded, in the first
// reading's unit, corrected when asked, and nothing made up where it cannot be computed.

#include "records/DerivedTrack.h"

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

} // namespace
