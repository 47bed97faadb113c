#pragma once
// The fields a reading gains in csv, jsonl and influx when asked for: the derived quantities
// (--derived: dew point, absolute humidity, vapour pressure deficit, heat index) and, with a
// calibration (--calibration FILE --name NAME), the corrected values beside the logger's own.
//
// jsonl and influx name degrees after the logger's unit: dew_point_C and heat_index_C, or _F
// where the logger shows degF; dew_point_computed is true for a dew point computed from humidity
// and temperature, false for the logger's own dew-point reading (from which nothing else is
// computed). csv keeps one header for the whole file (and already has a dew_point column: the
// logger's dew-point flag), so its columns dew_point_temperature and heat_index
// are in the unit of the row's unit column, as temperature is. With a calibration, the derived
// quantities come from the corrected values and "corrected" says so.

#include "records/Calibration.h"
#include "records/Measurement.h"

#include <QByteArray>
#include <optional>

struct TReadingValues;

struct TLabOutput {
    bool derived = false;
    std::optional<TCalibration> calibration;
    bool Any() const { return derived || calibration; }
};

// The reading as a measurement (tenths as the logger showed them).
TMeasurement MeasurementOf(const TReadingValues& values);

// ",\"dew_point_C\":16.69,..." to go before the object's closing brace.
QByteArray LabJsonMembers(const TReadingValues& values, const TLabOutput& lab);
// ",dew_point,..." after the csv header's last column (without its line end), and the cells.
QByteArray LabCsvHeader(const TLabOutput& lab);
QByteArray LabCsvCells(const TReadingValues& values, const TLabOutput& lab);
// "dew_point_C=16.69," fields for a line of InfluxDB line protocol.
QByteArray LabInfluxFields(const TReadingValues& values, const TLabOutput& lab);
