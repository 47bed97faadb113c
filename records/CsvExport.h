#pragma once
// The program's one CSV dialect, for every CSV it writes (Export CSV, `rx47-cli read --format
// csv`, `record --out x.csv`, `convert IN x.csv`), and read back by `convert x.csv OUT`.
//
// UTF-8 with a byte-order mark (so that spreadsheets everywhere take the degree sign as UTF-8), a
// header line, then one line per reading, every line ending with CR LF (RFC 4180 quoting). Where
// the locale writes numbers with a decimal comma, items are separated by semicolons and numbers
// carry a comma; otherwise commas and points. Columns, in this order:
//   time          when the program received the reading: ISO 8601 with milliseconds and the
//                 UTC offset (2026-12-10T11:20:05.123+01:00)
//   local_time    the same in local time without an offset (2026-12-10 11:20:05.123), which
//                 spreadsheets read as a date and time
//   no            the record's number (empty for `read`)
//   logger_time   the logger's own time as its readout shows it, written as the formula
//                 ="05:59" so that Calc, gnumeric and Excel keep it as that text (as a bare
//                 05:59 they read a time of day, and 59:59 as 59 hours)
//   humidity      %RH
//   temperature_C, temperature_F, dew_point_C, dew_point_F
//                 the logger's second figure in the column of its kind and unit (never
//                 converted); the other three stay empty
//   unit          °C or °F
//   dew_point     yes (the logger was in its dew-point mode) or no
//   name          the logger's name (`rx47-cli`; empty from the window)
// A cell is empty where there is no such value: no received time (records opened from a file),
// no reading (the logger showed dashes).
//
// `rx47-cli` adds columns after `name` when asked for (--calibration, --derived); a file without
// them keeps the twelve. The columns above always hold the logger's own values, except that with
// the derived quantities the dew point column of the logger's unit also carries a computed dew
// point, as the JSON lines' dew_point_C does:
//   with a calibration:
//   humidity_corrected, temperature_C_corrected, temperature_F_corrected
//                 the values with the calibration applied (the temperature in the column of the
//                 logger's unit; none for a dew-point reading)
//   humidity_clamped  yes where the corrected humidity was held at 0 or 100 %RH
//   with the derived quantities:
//   dew_point_computed  yes where the dew point column holds a dew point computed from humidity
//                 and temperature, no where it holds the logger's own (or none)
//   absolute_humidity_g_m3, vapour_pressure_deficit_kPa, heat_index_C, heat_index_F
//   with either:
//   corrected     yes where the derived quantities come from corrected values

#include "records/DataFiles.h"
#include "records/Measurement.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

class TRecordTable;

// The columns after `name`, as asked for.
struct TCsvExtras {
    bool calibration = false;
    bool derived = false;
    bool Any() const { return calibration || derived; }
    bool operator==(const TCsvExtras&) const = default;
};

// The values of the extra columns for one reading; degrees in the reading's unit.
struct TCsvLabCells {
    std::optional<double> humidityCorrected, temperatureCorrected;
    bool humidityClamped = false;
    std::optional<double> computedDewPoint;
    std::optional<double> absoluteHumidity, vapourPressureDeficit, heatIndex;
    bool corrected = false;
};

struct TCsvStyle {
    char separator = ',';
    char decimal = '.';
    // The style for a locale whose decimal separator is the given text ("," gives ';' and ',').
    static TCsvStyle ForDecimalSeparator(const QByteArray& localeDecimal);
    bool operator==(const TCsvStyle&) const = default;
};

// The header line, byte-order mark first.
QByteArray CsvHeader(const TCsvStyle& style, const TCsvExtras& extras = {});
// The names of the columns of a file with these extras, in order.
QList<QByteArray> CsvColumnNames(const TCsvExtras& extras);

struct TCsvLayout {
    TCsvStyle style;
    TCsvExtras extras;
    qsizetype headerSize = 0; // bytes, byte-order mark and line end included
};
// The layout of a file that starts with a whole header line of either style and any extras;
// nullopt for anything else.
std::optional<TCsvLayout> CsvLayoutOfHeader(QByteArrayView start);
// "the derived quantities and corrected values", "no extra columns": the extras in words.
QString CsvExtrasText(const TCsvExtras& extras);

// One reading as the CSV writes it.
struct TCsvReading {
    QDateTime received; // in the zone it is written in; invalid: none
    std::optional<int32_t> no;
    QByteArray loggerTime; // UTF-8, as the readout shows it; empty: none
    TMeasurement measurement;
    bool unitKnown = true; // false: no unit (a record whose unit text is none of the readout's)
    QByteArray name;
    TCsvExtras extras; // the columns written after `name`
    TCsvLabCells lab;
};
void AppendCsvReading(QByteArray& out, const TCsvReading& reading, const TCsvStyle& style);

// One record of the table. The received time is written in local time with the offset of its
// instant. A text that should be a number but is none (and is no no-reading mark either) cannot
// be written: its cell stays empty and it is counted in `notNumbers` when given.
void AppendCsvLine(QByteArray& out, const TRecordTable& table, int64_t row, const TCsvStyle& style,
                   int64_t* notNumbers = nullptr);

// Writes the whole table through a temporary file that replaces fileName only once complete.
// Returns an empty text on success, else the system's reason. `notNumbers` as above.
QString ExportTableToCsv(const TRecordTable& table, const QString& fileName, const TCsvStyle& style,
                         const TFileProgress& progress = {}, int64_t* notNumbers = nullptr);

// Whether a file name asks for a spreadsheet file (ends in ".csv", any case).
bool IsCsvFileName(const QString& fileName);
