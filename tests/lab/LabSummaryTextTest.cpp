// The statistics dialog's lines.

#include "records/LabSummaryText.h"

#include <gtest/gtest.h>

namespace {

TEST(LabSummaryText, FiguresExcursionsAndUntimedReadings) {
    EXPECT_EQ(LabDurationText(3'723'400), "1:02:03");
    EXPECT_EQ(LabDurationText(100 * 3'600'000LL), "100:00:00");

    TLabAccumulator timed({std::nullopt, 8.0}, TDegreeUnit::Celsius);
    const TReceivedTime t0 = 1'800'000'000'000;
    for (const auto& [value, minute] :
         std::initializer_list<std::pair<double, int>>{{5, 0}, {9, 1}, {10, 2}, {7, 4}, {9, 5}})
        timed.Add(value, t0 + minute * 60'000);
    const QStringList lines =
        LabSummaryLines(timed.Finish(), TQuantity::Temperature, TDegreeUnit::Celsius, 1);
    EXPECT_EQ(lines[0], "Readings: 5 (0 without a value)");
    EXPECT_EQ(lines[3], QString::fromUtf8("Mean: 8.00 °C"));
    EXPECT_TRUE(lines[4].startsWith(QString::fromUtf8("Mean kinetic temperature: ")));
    EXPECT_TRUE(lines[4].endsWith("(weighted by time)"));
    EXPECT_TRUE(lines.contains("Time above maximum: 0:03:00"));
    EXPECT_TRUE(lines.contains("Excursions: 2"));
    EXPECT_TRUE(lines.contains("  ... and 1 more"));
    EXPECT_TRUE(
        lines.filter(QString::fromUtf8("  1. above, extreme 10.00 °C, 2 readings")).size() == 1);

    TLabAccumulator untimed({}, std::nullopt);
    untimed.Add(40.0, kNoReceivedTime);
    untimed.Add(std::nullopt, kNoReceivedTime);
    const QStringList plain = LabSummaryLines(untimed.Finish(), TQuantity::Humidity, {});
    EXPECT_EQ(plain[0], "Readings: 1 (1 without a value)");
    EXPECT_EQ(plain[1], "Minimum: 40.00 %RH");
    EXPECT_TRUE(plain.contains("Some readings have no received time (records opened from a "
                               "file): times are not known and every reading weighs the same"));
    EXPECT_EQ(LabSummaryLines(TLabSummary{}, TQuantity::Humidity, {}),
              QStringList{"Readings: 0 (0 without a value)"});
}

} // namespace
