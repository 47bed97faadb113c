// Derived quantities against reference values: vapour pressure over water (Wexler's tables),
// dew point, absolute humidity and vapour pressure deficit from psychrometric tables, and the
// National Weather Service's heat-index chart.

#include "records/Psychrometrics.h"
#include "records/DerivedQuantities.h"

#include <gtest/gtest.h>

namespace {

TEST(Psychrometrics, SaturationVapourPressureFollowsReferenceTable) {
    // The Magnus form keeps within 0.6 % of the reference over its whole range.
    const struct {
        double celsius, hpa;
    } cases[] = {{-40, 0.1891}, {-20, 1.2540}, {0, 6.1115},  {10, 12.282}, {20, 23.389},
                 {30, 42.467},  {40, 73.844},  {50, 123.45}, {60, 199.26}};
    for (const auto& c : cases) {
        const auto hpa = SaturationVapourPressureHpa(c.celsius);
        ASSERT_TRUE(hpa) << c.celsius;
        EXPECT_NEAR(*hpa, c.hpa, c.hpa * 0.006) << c.celsius;
    }
    EXPECT_DOUBLE_EQ(*SaturationVapourPressureHpa(0), 6.112);
}

TEST(Psychrometrics, DewPointAbsoluteHumidityAndDeficitMatchTables) {
    const struct {
        double celsius, humidity, dewPoint, gramsPerM3, deficitKpa;
    } cases[] = {
        {25, 60, 16.7, 13.8, 1.26}, {20, 50, 9.3, 8.6, 1.17},    {30, 80, 26.2, 24.2, 0.85},
        {0, 50, -9.2, 2.4, 0.31},   {-10, 80, -12.8, 1.9, 0.06}, {10, 100, 10.0, 9.4, 0.0},
        {20, 100, 20.0, 17.2, 0.0}, {30, 100, 30.0, 30.3, 0.0},  {40, 20, 12.8, 10.2, 5.89},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.celsius << " degC " << c.humidity << " %RH");
        EXPECT_NEAR(*DewPointC(c.celsius, c.humidity), c.dewPoint, 0.05);
        EXPECT_NEAR(*AbsoluteHumidityGm3(c.celsius, c.humidity), c.gramsPerM3, 0.05);
        EXPECT_NEAR(*VapourPressureDeficitKpa(c.celsius, c.humidity), c.deficitKpa, 0.005);
    }
}

TEST(Psychrometrics, OutsideTheFormsRangeGivesNone) {
    EXPECT_FALSE(SaturationVapourPressureHpa(-45.1));
    EXPECT_FALSE(SaturationVapourPressureHpa(60.1));
    EXPECT_TRUE(SaturationVapourPressureHpa(-45.0));
    EXPECT_TRUE(SaturationVapourPressureHpa(60.0));
    EXPECT_FALSE(DewPointC(70, 50));
    EXPECT_FALSE(DewPointC(-50, 50));
    // In range itself, but the dew point falls below -45 degC.
    EXPECT_FALSE(DewPointC(-30, 10));
    // No humidity at all has no dew point; more than saturation is no reading.
    EXPECT_FALSE(DewPointC(20, 0));
    EXPECT_FALSE(DewPointC(20, 100.5));
    EXPECT_FALSE(AbsoluteHumidityGm3(20, 0));
    EXPECT_FALSE(AbsoluteHumidityGm3(61, 50));
    EXPECT_FALSE(VapourPressureDeficitKpa(-46, 50));
    EXPECT_FALSE(HeatIndexF(150, 50));
}

TEST(Psychrometrics, HeatIndexMatchesNwsChart) {
    // Chart values are whole degrees F.
    const struct {
        double fahrenheit, humidity, chart;
    } cases[] = {{80, 40, 80},  {90, 40, 91},   {90, 50, 95},   {90, 70, 106},  {96, 65, 121},
                 {86, 90, 105}, {100, 40, 109}, {100, 60, 129}, {104, 55, 137}, {110, 40, 136}};
    for (const auto& c : cases)
        EXPECT_EQ(std::lround(*HeatIndexF(c.fahrenheit, c.humidity)), c.chart)
            << c.fahrenheit << " F " << c.humidity << " %RH";
}

TEST(Psychrometrics, HeatIndexFormsAndAdjustments) {
    // Hand-computed from the published regression and its adjustments.
    const struct {
        double fahrenheit, humidity, expected;
        const char* why;
    } cases[] = {
        {70, 50, 69.05, "Steadman's simple form below 80 F"},
        {80, 40, 79.58, "simple form while its mean with the temperature stays below 80 F"},
        {100, 10, 94.12, "dry-air adjustment below 13 %RH"},
        {84, 90, 98.34, "humid-air adjustment above 85 %RH between 80 and 87 F"},
        {90, 90, 121.90, "no adjustment above 87 F"},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(*HeatIndexF(c.fahrenheit, c.humidity), c.expected, 0.01) << c.why;
}

TMeasurement Reading(std::optional<int32_t> humidityTenths, std::optional<int32_t> secondTenths,
                     TSecondQuantity second = TSecondQuantity::Temperature,
                     TDegreeUnit unit = TDegreeUnit::Celsius) {
    TMeasurement m;
    m.HumidityTenths = humidityTenths;
    m.SecondTenths = secondTenths;
    m.Second = second;
    m.Unit = unit;
    return m;
}

TEST(DerivedQuantities, FromAReadingInItsOwnUnit) {
    const TDerivedQuantities celsius = DeriveQuantities(Reading(600, 250));
    EXPECT_NEAR(*celsius.dewPoint, 16.69, 0.01);
    EXPECT_TRUE(celsius.dewPointComputed);
    EXPECT_NEAR(*celsius.absoluteHumidity, 13.78, 0.01);
    EXPECT_NEAR(*celsius.vapourPressureDeficit, 1.264, 0.001);
    EXPECT_NEAR(*celsius.heatIndex, 25.12, 0.01); // 77.2 F: the simple form
    EXPECT_EQ(celsius.unit, TDegreeUnit::Celsius);

    // 77.0 F is 25.0 degC: the same air, the degrees in F.
    const TDerivedQuantities fahrenheit =
        DeriveQuantities(Reading(600, 770, TSecondQuantity::Temperature, TDegreeUnit::Fahrenheit));
    EXPECT_NEAR(*fahrenheit.dewPoint, 62.05, 0.01);
    EXPECT_NEAR(*fahrenheit.absoluteHumidity, *celsius.absoluteHumidity, 1e-9);
    EXPECT_NEAR(*fahrenheit.heatIndex, CelsiusToFahrenheit(*celsius.heatIndex), 1e-9);
    EXPECT_EQ(fahrenheit.unit, TDegreeUnit::Fahrenheit);
}

TEST(DerivedQuantities, ALoggerDewPointIsKeptAndNothingIsComputedFromIt) {
    const TDerivedQuantities own =
        DeriveQuantities(Reading(450, 123, TSecondQuantity::DewPoint, TDegreeUnit::Fahrenheit));
    EXPECT_EQ(own.dewPoint, 12.3);
    EXPECT_FALSE(own.dewPointComputed);
    EXPECT_FALSE(own.absoluteHumidity);
    EXPECT_FALSE(own.vapourPressureDeficit);
    EXPECT_FALSE(own.heatIndex);
    EXPECT_EQ(own.unit, TDegreeUnit::Fahrenheit);
}

TEST(DerivedQuantities, AMissingFigureGivesNothing) {
    for (const TMeasurement& m : {Reading(std::nullopt, 250), Reading(600, std::nullopt),
                                  Reading(std::nullopt, std::nullopt)}) {
        const TDerivedQuantities derived = DeriveQuantities(m);
        EXPECT_EQ(derived, TDerivedQuantities{});
    }
    // Out of the form's range: no numbers, not wrong ones.
    const TDerivedQuantities hot = DeriveQuantities(Reading(300, 700));
    EXPECT_FALSE(hot.dewPoint);
    EXPECT_FALSE(hot.dewPointComputed);
    EXPECT_FALSE(hot.absoluteHumidity);
    EXPECT_FALSE(hot.heatIndex);
}

} // namespace
