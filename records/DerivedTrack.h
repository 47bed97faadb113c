#pragma once
// The derived quantities (records/DerivedQuantities.h) of the readings the window records, for
// its derived chart and statistics. The record table holds only the plotted figure of each
// reading, so the track keeps both figures of every reading recorded, compactly (16 bytes a
// reading), and computes the chosen quantity when asked: a chart or the statistics of any
// choice, corrected by a calibration or not, without recording again.
//
// Degrees are in the unit of the first reading; a reading in the other unit is converted. A
// reading taken in the logger's dew-point mode gives its own dew point and nothing else.
//
// Records opened from a file (a text table, a data packet, a journal) carry only their texts:
// AddRows reads both figures of each row strictly from them (records/ReadingValues.h), as the
// file reader's part, so opened records have their derived quantities as recorded ones do.

#include "records/Calibration.h"
#include "records/LabStatistics.h"
#include "records/Measurement.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

enum class TDerivedChoice { DewPoint, AbsoluteHumidity, VapourPressureDeficit, HeatIndex };
inline constexpr TDerivedChoice kDerivedChoices[] = {
    TDerivedChoice::DewPoint, TDerivedChoice::AbsoluteHumidity,
    TDerivedChoice::VapourPressureDeficit, TDerivedChoice::HeatIndex};

// "Dew Point", "Absolute Humidity", "Vapour Pressure Deficit", "Heat Index".
QString DerivedChoiceName(TDerivedChoice choice);
// "°C" or "°F" for the degrees, "g/m³", "kPa".
QString DerivedChoiceUnit(TDerivedChoice choice, TDegreeUnit degrees);

class TRecordTable;

// The value of `choice` for one reading, degrees shown in `degrees`; corrected first with
// `calibration`. None where it cannot be had (as TDerivedTrack::ValueAt).
std::optional<double> DerivedValueOf(const TMeasurement& measurement, TDerivedChoice choice,
                                     const TCalibration* calibration, TDegreeUnit degrees);
// "dew_point_C", "absolute_humidity_g_m3", "vapour_pressure_deficit_kPa", "heat_index_F": the
// name the JSON lines give the quantity.
QByteArray DerivedChoiceKey(TDerivedChoice choice, TDegreeUnit degrees);

class TDerivedTrack {
public:
    void Add(const TMeasurement& measurement);
    // The rows [first, first + count) of `table`: the measurement kept with a row, or else its
    // texts read strictly. A row whose texts are no numbers in the readout's form, or whose unit
    // mark is none of the readout's, is a reading without a value.
    void AddRows(const TRecordTable& table, int64_t first, int64_t count);
    // The first `count` readings of `other` (all of them when count < 0), after these.
    void Append(const TDerivedTrack& other, int64_t count = -1);
    void Clear();
    int64_t Count() const { return int64_t(readings_.size()); }
    // The unit of the degrees: the first reading's.
    TDegreeUnit Unit() const { return unit_; }
    TReceivedTime ReceivedAt(int64_t index) const { return readings_.at(size_t(index)).received; }

    // The value of `choice` for reading `index`; none where it cannot be had (no humidity, a
    // temperature outside the formula's range, a dew-point reading for anything but the dew
    // point). With `calibration`, from the corrected figures.
    std::optional<double> ValueAt(int64_t index, TDerivedChoice choice,
                                  const TCalibration* calibration) const;
    // The values there are, in order, for a chart.
    std::vector<float> Values(TDerivedChoice choice, const TCalibration* calibration) const;
    // The statistics of `choice` over every reading (without MKT: it is not a temperature kept).
    TLabSummary Statistics(TDerivedChoice choice, const TCalibration* calibration,
                           const TLabLimits& limits = {}) const;

private:
    static constexpr int16_t kNone = INT16_MIN;
    struct TCompact {
        TReceivedTime received = kNoReceivedTime;
        int16_t humidityTenths = kNone;
        int16_t secondTenths = kNone;
        TSecondQuantity second = TSecondQuantity::Temperature;
        TDegreeUnit unit = TDegreeUnit::Celsius;
    };
    void Push(const TCompact& compact);

    std::vector<TCompact> readings_;
    TDegreeUnit unit_ = TDegreeUnit::Celsius;
    bool unitSet_ = false; // by the first reading with a unit
};
