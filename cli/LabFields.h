#pragma once
// The fields a reading gains in jsonl and influx when asked for: the derived quantities
// (--derived: dew point, absolute humidity, vapour pressure deficit, heat index) and, with a
// calibration (--calibration FILE --name NAME), the corrected values beside the logger's own.
//
// Degrees are named after the logger's unit: dew_point_C and heat_index_C, or _F where the logger
// shows degF; dew_point_computed is true for a dew point computed from humidity and temperature,
// false for the logger's own dew-point reading (which keeps its own dew_point_C key, and from
// which nothing else is computed). With a calibration, the derived quantities come from the
// corrected values and "corrected" says so. CSV carries the same in columns after the twelve of
// its dialect (records/CsvExport.h).

#include "records/Calibration.h"
#include "records/CsvExport.h"
#include "records/Measurement.h"

#include <QByteArray>
#include <optional>

struct TReadingValues;

struct TLabOutput {
    bool derived = false;
    std::optional<TCalibration> calibration;
    bool Any() const { return derived || calibration; }
};

// ",\"dew_point_C\":16.69,..." to go before the object's closing brace.
QByteArray LabJsonMembers(const TReadingValues& values, const TLabOutput& lab);
// Prometheus gauges in base units (degC, ratio, g/m3, Pa) with `labels`: the derived quantities
// (rx47_computed_dew_point_celsius, rx47_absolute_humidity_grams_per_cubic_metre,
// rx47_vapour_pressure_deficit_pascals, rx47_heat_index_celsius) and the corrected values
// (rx47_corrected_temperature_celsius, rx47_corrected_relative_humidity_ratio).
QByteArray LabMetricsText(const TReadingValues& values, const TLabOutput& lab,
                          const QByteArray& labels);
// "dew_point_C=16.69," fields for a line of InfluxDB line protocol.
QByteArray LabInfluxFields(const TReadingValues& values, const TLabOutput& lab);
// The CSV columns these fields take (none for null) and their values for one reading.
TCsvExtras LabCsvExtras(const TLabOutput* lab);
TCsvLabCells LabCsvCells(const TReadingValues& values, const TLabOutput& lab);
