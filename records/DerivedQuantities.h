#pragma once
// The derived quantities of one reading (records/Psychrometrics.h), in the unit the logger shows.
// A reading with both humidity and temperature gives all four; a reading taken in the logger's
// dew-point mode keeps the logger's own dew point and gives nothing else, since it carries no
// temperature to compute the rest from.

#include "records/Measurement.h"

#include <optional>

struct TDerivedQuantities {
    std::optional<double> dewPoint;         // degrees in `unit`
    bool dewPointComputed = false;          // false: the logger's own dew-point reading (or none)
    std::optional<double> absoluteHumidity; // g/m3
    std::optional<double> vapourPressureDeficit; // kPa
    std::optional<double> heatIndex;             // degrees in `unit`
    TDegreeUnit unit = TDegreeUnit::Celsius;
    bool operator==(const TDerivedQuantities&) const = default;
};

// From the logger's own values.
TDerivedQuantities DeriveQuantities(const TMeasurement& measurement);
// From a humidity in %RH and a temperature in degC (corrected values, say), shown in `unit`.
TDerivedQuantities DeriveQuantities(std::optional<double> humidity,
                                    std::optional<double> temperatureC, TDegreeUnit unit);
