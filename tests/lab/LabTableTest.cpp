// The statistics of a record table's rows, read from the texts in place.

#include "records/LabTable.h"

#include <gtest/gtest.h>

namespace {

constexpr TReceivedTime kT0 = 1'800'000'000'000;

TRecord Row(const char* humidity, const char* temperature, const char* unit,
            TReceivedTime received) {
    TRecord r;
    r.No = 1;
    r.TextOf(TField::Time) = "10:20";
    r.TextOf(TField::Value) = humidity;
    r.TextOf(TField::Range) = temperature;
    r.TextOf(TField::Unit) = unit;
    r.Received = received;
    return r;
}

TEST(LabTable, TemperatureRowsInOneUnitWithoutDewPoints) {
    TRecordTable table;
    table.Append(Row("40.0%RH", "5.0", "DEW#", kT0));      // a dew point, no temperature
    table.Append(Row("41.0%RH", "20.0", "#", kT0 + 1000)); // sets the unit: degC
    table.Append(Row("42.0%RH", "86.0", "?", kT0 + 2000)); // 30 degC
    table.Append(Row("----", "--.-", "#", kT0 + 3000));    // dashes
    table.Append(Row("44,0%RH", "25,0", "#", kT0 + 4000));
    const TLabTableRun t = LabStatisticsOfTable(table, TQuantity::Temperature, {{}, 26.0});
    ASSERT_EQ(t.unit, TDegreeUnit::Celsius);
    EXPECT_EQ(t.summary.count, 3);
    EXPECT_EQ(t.summary.skipped, 2);
    EXPECT_DOUBLE_EQ(t.summary.max, 30.0);
    EXPECT_EQ(t.summary.aboveMs, 2000);
    EXPECT_TRUE(t.summary.mkt);

    const TLabTableRun h = LabStatisticsOfTable(table, TQuantity::Humidity, {});
    EXPECT_FALSE(h.unit);
    EXPECT_EQ(h.summary.count, 4);
    EXPECT_DOUBLE_EQ(h.summary.mean, 41.75);
    EXPECT_FALSE(h.summary.mkt);
}

TEST(LabTable, CorrectedValuesAndARangeOfReceivedTimes) {
    TRecordTable table;
    table.Append(Row("97.0%RH", "20.0", "#", kT0));
    table.Append(Row("50.0%RH", "21.0", "#", kT0 + 1000));
    table.Append(Row("60.0%RH", "22.0", "#", kT0 + 2000));
    TCalibration calibration;
    calibration.humidity = TCorrection::Offset(5);
    const TLabTableRun corrected =
        LabStatisticsOfTable(table, TQuantity::Humidity, {}, &calibration);
    EXPECT_DOUBLE_EQ(corrected.summary.max, 100.0); // 102 held at 100
    EXPECT_DOUBLE_EQ(corrected.summary.min, 55.0);

    TLabAccumulator accumulator({});
    AccumulateTable(table, TQuantity::Temperature, TDegreeUnit::Celsius, nullptr, kT0 + 500,
                    kT0 + 2000, accumulator);
    const TLabSummary ranged = accumulator.Finish();
    EXPECT_EQ(ranged.count, 2);
    EXPECT_DOUBLE_EQ(ranged.min, 21.0);
}

} // namespace
