#pragma once
// The lab statistics (records/LabStatistics.h) of one quantity over the rows of a record table,
// read in place: the values are parsed from the table's texts as the pass goes, nothing copied.
//
// Temperature: a row taken in the logger's dew-point mode holds no temperature and counts as a
// row without a value; rows in the other unit than the first temperature row are converted to
// that unit. With a calibration, each value is corrected before it is counted.

#include "records/Calibration.h"
#include "records/LabStatistics.h"
#include "records/ReadingValues.h"
#include "records/RecordTable.h"

#include <optional>

// The unit of the table's first temperature row; none when it has none.
std::optional<TDegreeUnit> FirstTemperatureUnit(const TRecordTable& table);

// The value of `quantity` in `row` as the statistics count it: in `unit` (temperature), corrected
// when `calibration` is given; none for dashes, a dew-point row or an unknown unit mark.
std::optional<double> LabValue(const TRecordTable& table, int64_t row, TQuantity quantity,
                               TDegreeUnit unit, const TCalibration* calibration);

// Feeds the rows of `table` whose received time lies in [from, to] (0: open end; rows without a
// received time are taken only when neither end is given) to `accumulator`.
void AccumulateTable(const TRecordTable& table, TQuantity quantity, TDegreeUnit unit,
                     const TCalibration* calibration, TReceivedTime from, TReceivedTime to,
                     TLabAccumulator& accumulator);

struct TLabTableRun {
    TLabSummary summary;
    std::optional<TDegreeUnit> unit; // temperatures: the unit of the figures
};
TLabTableRun LabStatisticsOfTable(const TRecordTable& table, TQuantity quantity,
                                  const TLabLimits& limits,
                                  const TCalibration* calibration = nullptr);
