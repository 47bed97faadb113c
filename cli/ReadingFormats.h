#pragma once
// The machine-readable forms of one reading: CSV (the program's one dialect, records/CsvExport.h),
// JSON lines and InfluxDB line protocol, beside the TAB-separated line of cli/ReadingLine.h. All
// of them are made from the reading's measurement; a quantity the logger shows no reading for
// ("----", "--.-") has no number and is left out (influx), empty (csv) or null (json). The
// second figure goes under its own kind and the logger's unit: temperature_C, temperature_F,
// dew_point_C or dew_point_F (a dew-point reading carries no temperature key).

#include "records/CsvExport.h"
#include "records/LoggingPolicy.h"
#include "records/Measurement.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

struct TLabOutput;

enum class TReadingFormat { Tsv, Csv, Jsonl, Influx };

// "tsv", "csv", "jsonl", "influx"; nullopt for any other text.
std::optional<TReadingFormat> ReadingFormatNamed(const QString& name);

struct TReadingValues {
    QDateTime when;                  // when the reading arrived, in the zone it is written in
    TMeasurement measurement;        // what it measured (Received: `when`)
    QByteArray name;                 // the logger's name (see ValidLoggerName)
    std::optional<int32_t> no;       // the record's number (record --out); none for read
    const TLabOutput* lab = nullptr; // derived and corrected fields asked for (cli/LabFields.h)
};

// The values of a decoded reading (its measurement; a reading without one has no quantities).
TReadingValues ReadingValues(const QDateTime& when, const TReading& reading,
                             const QByteArray& name);

// A number of tenths as decimal text with a point: -234 -> "-23.4", 53 -> "5.3".
QByteArray TenthsText(int tenths);
// "temperature_C", "temperature_F", "dew_point_C" or "dew_point_F": the second figure's key.
QByteArray SecondKey(const TMeasurement& measurement);

// One CSV line (CRLF-terminated, RFC 4180) in the program's dialect, with the extra columns of
// `values.lab`; the header is CsvHeader with LabCsvExtras(values.lab).
QByteArray CsvLine(const TReadingValues& values, const TCsvStyle& style);
// {"time":...,"logger_time":...,"humidity":...,"temperature_C":...,"dew_point":...,"name":...}
QByteArray JsonObject(const TReadingValues& values);
// One line of InfluxDB line protocol: measurement rx47, tag logger, nanosecond UTC timestamp.
QByteArray InfluxLine(const TReadingValues& values);
// The reading as `format` writes it (ending in a newline); `tsv` needs the texts as well.
QByteArray FormatReading(TReadingFormat format, const TReadingValues& values,
                         const TReading& reading, const TCsvStyle& csv);

// A logger name fits a topic, a tag, a metric label and a Home Assistant id as it is: 1 to 64
// letters, digits, '-' or '_'. A serial number that does not is made to fit by SafeLoggerName.
bool ValidLoggerName(const QString& name);
QByteArray SafeLoggerName(const QString& text);
