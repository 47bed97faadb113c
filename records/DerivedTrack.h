#pragma once
// The derived quantities (records/DerivedQuantities.h) of the readings the window records, for
// its derived chart and statistics. The record table holds only the plotted figure of each
// reading, so the track keeps both figures of every reading recorded, compactly (16 bytes a
// reading), and computes the chosen quantity when asked: a chart or the statistics of any
// choice, corrected by a calibration or not, without recording again.
//
// Degrees are in the unit of the first reading; a reading in the other unit is converted. A
// reading taken in the logger's dew-point mode gives its own dew point and nothing else.

#include "records/Calibration.h"
#include "records/LabStatistics.h"
#include "records/Measurement.h"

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

class TDerivedTrack {
public:
    void Add(const TMeasurement& measurement);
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
    std::vector<TCompact> readings_;
    TDegreeUnit unit_ = TDegreeUnit::Celsius;
};
