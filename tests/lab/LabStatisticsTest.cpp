// Excursions, time in range, coverage and mean kinetic temperature over a run of readings.

#include "records/LabStatistics.h"

#include <gtest/gtest.h>

namespace {

constexpr TReceivedTime kStart = 1'800'000'000'000; // a received time, ms
constexpr int64_t kMinute = 60'000, kHour = 3'600'000;

struct TPoint {
    std::optional<double> value;
    TReceivedTime received;
};

TLabSummary Summarize(TLabLimits limits, std::initializer_list<TPoint> points,
                      std::optional<TDegreeUnit> unit = std::nullopt) {
    TLabAccumulator accumulator(limits, unit);
    for (const TPoint& p : points)
        accumulator.Add(p.value, p.received);
    return accumulator.Finish();
}

TEST(LabStatistics, ExcursionsAndTimeOutOfRange) {
    const auto at = [](int minutes) { return kStart + minutes * kMinute; };
    const TLabSummary s = Summarize({2.0, 8.0}, {{5, at(0)},
                                                 {9, at(1)},
                                                 {10, at(2)},
                                                 {std::nullopt, at(3)}, // dashes: skipped
                                                 {8, at(4)},            // on the limit: in range
                                                 {1, at(5)},
                                                 {0.5, at(6)},
                                                 {3, at(8)},
                                                 {9, at(9)}});
    EXPECT_EQ(s.count, 8);
    EXPECT_EQ(s.skipped, 1);
    EXPECT_TRUE(s.timed);
    EXPECT_DOUBLE_EQ(s.min, 0.5);
    EXPECT_DOUBLE_EQ(s.max, 10);
    EXPECT_DOUBLE_EQ(s.mean, 45.5 / 8);
    EXPECT_EQ(s.aboveMs, 3 * kMinute);
    EXPECT_EQ(s.belowMs, 3 * kMinute);
    EXPECT_EQ(s.inRangeMs, 3 * kMinute);
    EXPECT_EQ(s.spanMs, 9 * kMinute);
    EXPECT_EQ(s.longestGapMs, 2 * kMinute);
    EXPECT_EQ(s.longestGapStart, at(2));
    EXPECT_EQ(s.readingsAbove, 3);
    EXPECT_EQ(s.readingsBelow, 2);
    EXPECT_EQ(s.readingsInRange, 3);
    ASSERT_EQ(s.excursions.size(), 3u);
    const struct {
        TExcursion::TSide side;
        int64_t first, readings;
        TReceivedTime start, end;
        bool open;
        double extreme;
    } expected[] = {{TExcursion::TSide::Above, 1, 2, at(1), at(4), false, 10},
                    {TExcursion::TSide::Below, 4, 2, at(5), at(8), false, 0.5},
                    {TExcursion::TSide::Above, 7, 1, at(9), at(9), true, 9}};
    for (size_t i = 0; i < 3; ++i) {
        const TExcursion& e = s.excursions[i];
        EXPECT_EQ(e.side, expected[i].side) << i;
        EXPECT_EQ(e.firstReading, expected[i].first) << i;
        EXPECT_EQ(e.readings, expected[i].readings) << i;
        EXPECT_EQ(e.start, expected[i].start) << i;
        EXPECT_EQ(e.end, expected[i].end) << i;
        EXPECT_EQ(e.open, expected[i].open) << i;
        EXPECT_DOUBLE_EQ(e.extreme, expected[i].extreme) << i;
    }
    EXPECT_EQ(s.excursions[0].DurationMs(), 3 * kMinute);
}

TEST(LabStatistics, AnExcursionEndsWhereTheOtherSideBegins) {
    const TLabSummary s = Summarize({0.0, 10.0}, {{11, kStart}, {-1, kStart + 5}, {5, kStart + 7}});
    ASSERT_EQ(s.excursions.size(), 2u);
    EXPECT_EQ(s.excursions[0].end, kStart + 5);
    EXPECT_EQ(s.excursions[1].start, kStart + 5);
    EXPECT_EQ(s.excursions[1].end, kStart + 7);
    EXPECT_EQ(s.aboveMs, 5);
    EXPECT_EQ(s.belowMs, 2);
}

TEST(LabStatistics, MeanKineticTemperatureWeighsTheTimeEachReadingStoodFor) {
    // 20 degC for 1 h, 30 degC for 2 h, 25 degC for 4 h (a gap), closed by the last reading.
    // By hand: 10000 / -ln((1 e^(-10000/293.15) + 2 e^(-10000/303.15) + 4 e^(-10000/298.15)) / 7)
    // - 273.15 = 26.2386 degC.
    const std::initializer_list<TPoint> points = {
        {20, kStart}, {30, kStart + kHour}, {25, kStart + 3 * kHour}, {22, kStart + 7 * kHour}};
    const TLabSummary c = Summarize({}, points, TDegreeUnit::Celsius);
    ASSERT_TRUE(c.mkt);
    EXPECT_NEAR(*c.mkt, 26.2386, 1e-4);
    EXPECT_FALSE(c.mktEqualWeights);
    EXPECT_EQ(c.longestGapMs, 4 * kHour);

    // The same in degF (68, 86, 77, 71.6): the same temperature, in degF.
    const TLabSummary f = Summarize(
        {},
        {{68, kStart}, {86, kStart + kHour}, {77, kStart + 3 * kHour}, {71.6, kStart + 7 * kHour}},
        TDegreeUnit::Fahrenheit);
    EXPECT_NEAR(*f.mkt, 26.2386 * 9 / 5 + 32, 1e-3);

    // Humidity has no MKT.
    EXPECT_FALSE(Summarize({}, points).mkt);
}

TEST(LabStatistics, ReadingsWithoutReceivedTimeWeighEqually) {
    // By hand: 10000 / -ln((e^(-10000/293.15) + e^(-10000/303.15) + e^(-10000/298.15) +
    // e^(-10000/295.15)) / 4) - 273.15 = 25.0317 degC.
    const TLabSummary s =
        Summarize({std::nullopt, 24.0}, {{20, kStart}, {30, kNoReceivedTime}, {25, 0}, {22, 0}},
                  TDegreeUnit::Celsius);
    EXPECT_FALSE(s.timed);
    EXPECT_TRUE(s.mktEqualWeights);
    EXPECT_NEAR(*s.mkt, 25.0317, 1e-4);
    EXPECT_EQ(s.aboveMs, 0);
    EXPECT_EQ(s.longestGapMs, 0);
    EXPECT_EQ(s.readingsAbove, 2);
    ASSERT_EQ(s.excursions.size(), 1u);
    EXPECT_EQ(s.excursions[0].readings, 2);
    EXPECT_EQ(s.excursions[0].start, 0);
    EXPECT_EQ(s.excursions[0].DurationMs(), 0);
}

TEST(LabStatistics, TimesGoingBackwardsAreSaidAndGiveNoTimedFigures) {
    const TLabSummary s = Summarize({}, {{20, kStart}, {21, kStart + 2000}, {22, kStart + 1000}},
                                    TDegreeUnit::Celsius);
    EXPECT_TRUE(s.unordered);
    EXPECT_EQ(s.unorderedReading, 2);
    EXPECT_FALSE(s.timed);
    EXPECT_FALSE(s.mkt);
    EXPECT_EQ(s.count, 3);
}

TEST(LabStatistics, EmptyAndSingleRuns) {
    const TLabSummary empty = Summarize({1.0, 2.0}, {{std::nullopt, kStart}}, TDegreeUnit::Celsius);
    EXPECT_EQ(empty.count, 0);
    EXPECT_EQ(empty.skipped, 1);
    EXPECT_FALSE(empty.timed);
    EXPECT_FALSE(empty.mkt);
    EXPECT_TRUE(empty.excursions.empty());

    // One reading stands for no time: its MKT is itself, weighed as the only one.
    const TLabSummary one = Summarize({}, {{21.5, kStart}}, TDegreeUnit::Celsius);
    EXPECT_TRUE(one.timed);
    EXPECT_NEAR(*one.mkt, 21.5, 1e-9);
    EXPECT_TRUE(one.mktEqualWeights);
    EXPECT_EQ(one.spanMs, 0);
}

} // namespace
