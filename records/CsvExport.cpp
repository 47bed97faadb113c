#include "records/CsvExport.h"

#include "base/Ansi.h"
#include "base/IsoTime.h"
#include "records/ChunkedFileWrite.h"
#include "records/ReadingValues.h"
#include "records/RecordTable.h"

namespace {

const char* const kColumns[] = {
    "time",          "local_time",  "no",          "logger_time", "humidity",  "temperature_C",
    "temperature_F", "dew_point_C", "dew_point_F", "unit",        "dew_point", "name"};
const char* const kCalibrationColumns[] = {"humidity_corrected", "temperature_C_corrected",
                                           "temperature_F_corrected", "humidity_clamped"};
const char* const kDerivedColumns[] = {"dew_point_computed", "absolute_humidity_g_m3",
                                       "vapour_pressure_deficit_kPa", "heat_index_C",
                                       "heat_index_F"};
const TCsvExtras kEveryExtras[] = {{false, false}, {true, false}, {false, true}, {true, true}};

// Quotes an item that holds the separator, a quote or a line break; a quote inside is doubled.
void AppendItem(QByteArray& out, QByteArrayView item, const TCsvStyle& style) {
    const bool quote = item.contains(style.separator) || item.contains('"') ||
                       item.contains('\r') || item.contains('\n');
    if (!quote) {
        out.append(item);
        return;
    }
    out.append('"');
    for (const char c : item) {
        if (c == '"')
            out.append('"');
        out.append(c);
    }
    out.append('"');
}

void AppendTenths(QByteArray& out, const std::optional<int32_t>& tenths, const TCsvStyle& style) {
    if (!tenths)
        return;
    const int32_t whole = std::abs(*tenths);
    if (*tenths < 0)
        out.append('-');
    out.append(QByteArray::number(whole / 10));
    out.append(style.decimal);
    out.append(char('0' + whole % 10));
}

// A figure with `decimals` places in the style; nothing for none.
void AppendFigure(QByteArray& out, const std::optional<double>& value, int decimals,
                  const TCsvStyle& style) {
    if (!value)
        return;
    QByteArray text = QByteArray::number(*value, 'f', decimals);
    if (text.startsWith('-') && text.count('0') == text.size() - 2)
        text.remove(0, 1); // -0.00 is 0.00
    out.append(text.replace('.', style.decimal));
}

void AppendFlag(QByteArray& out, bool value) {
    out.append(value ? "yes" : "no");
}

void AppendLabCells(QByteArray& out, const TCsvReading& r, const TCsvStyle& style) {
    const char sep = style.separator;
    const bool fahrenheit = r.measurement.Unit == TDegreeUnit::Fahrenheit;
    // Degrees go in the column of the logger's unit, the other stays empty, as above.
    const auto appendDegrees = [&](const std::optional<double>& value) {
        out.append(sep);
        if (!fahrenheit)
            AppendFigure(out, value, 2, style);
        out.append(sep);
        if (fahrenheit)
            AppendFigure(out, value, 2, style);
    };
    const TCsvLabCells& lab = r.lab;
    if (r.extras.calibration) {
        out.append(sep);
        AppendFigure(out, lab.humidityCorrected, 2, style);
        appendDegrees(lab.temperatureCorrected);
        out.append(sep);
        AppendFlag(out, lab.humidityClamped);
    }
    if (r.extras.derived) {
        out.append(sep);
        AppendFlag(out, lab.computedDewPoint.has_value());
        out.append(sep);
        AppendFigure(out, lab.absoluteHumidity, 2, style);
        out.append(sep);
        AppendFigure(out, lab.vapourPressureDeficit, 3, style);
        appendDegrees(lab.heatIndex);
    }
    if (r.extras.Any()) {
        out.append(sep);
        AppendFlag(out, lab.corrected);
    }
}

} // namespace

TCsvStyle TCsvStyle::ForDecimalSeparator(const QByteArray& localeDecimal) {
    if (localeDecimal == ",")
        return {';', ','};
    return {',', '.'};
}

QList<QByteArray> CsvColumnNames(const TCsvExtras& extras) {
    QList<QByteArray> names(std::begin(kColumns), std::end(kColumns));
    if (extras.calibration)
        names.append(
            QList<QByteArray>(std::begin(kCalibrationColumns), std::end(kCalibrationColumns)));
    if (extras.derived)
        names.append(QList<QByteArray>(std::begin(kDerivedColumns), std::end(kDerivedColumns)));
    if (extras.Any())
        names.append("corrected");
    return names;
}

QByteArray CsvHeader(const TCsvStyle& style, const TCsvExtras& extras) {
    return "\xEF\xBB\xBF" + CsvColumnNames(extras).join(style.separator) + "\r\n";
}

std::optional<TCsvLayout> CsvLayoutOfHeader(QByteArrayView start) {
    for (const TCsvStyle style : {TCsvStyle{',', '.'}, TCsvStyle{';', ','}}) {
        for (const TCsvExtras& extras : kEveryExtras) {
            const QByteArray header = CsvHeader(style, extras);
            if (start.startsWith(header))
                return TCsvLayout{style, extras, header.size()};
        }
    }
    return std::nullopt;
}

QString CsvExtrasText(const TCsvExtras& extras) {
    if (extras.calibration && extras.derived)
        return QStringLiteral("the corrected values and the derived quantities");
    if (extras.calibration)
        return QStringLiteral("the corrected values");
    if (extras.derived)
        return QStringLiteral("the derived quantities");
    return QStringLiteral("no extra columns");
}

void AppendCsvReading(QByteArray& out, const TCsvReading& r, const TCsvStyle& style) {
    const char sep = style.separator;
    if (r.received.isValid()) {
        out.append(IsoLocalTime(r.received));
        out.append(sep);
        out.append(PlainLocalTimeMs(r.received));
    } else {
        out.append(sep);
    }
    out.append(sep);
    if (r.no)
        out.append(QByteArray::number(*r.no));
    out.append(sep);
    if (!r.loggerTime.isEmpty()) {
        // ="05:59": a formula whose value is the text; quotes inside it are doubled.
        QByteArray formula = "=\"";
        for (const char c : r.loggerTime)
            formula.append(c == '"' ? QByteArray("\"\"") : QByteArray(1, c));
        formula.append('"');
        AppendItem(out, formula, style);
    }
    out.append(sep);
    const TMeasurement& m = r.measurement;
    AppendTenths(out, m.HumidityTenths, style);
    // temperature_C, temperature_F, dew_point_C, dew_point_F: the second figure in its own.
    const int column = (m.Second == TSecondQuantity::DewPoint ? 2 : 0) +
                       (m.Unit == TDegreeUnit::Fahrenheit ? 1 : 0);
    // A dew point computed from a temperature reading goes where the logger's own would.
    const bool computed =
        r.extras.derived && r.lab.computedDewPoint && m.Second == TSecondQuantity::Temperature;
    for (int c = 0; c < 4; ++c) {
        out.append(sep);
        if (c == column && r.unitKnown)
            AppendTenths(out, m.SecondTenths, style);
        else if (computed && c == column + 2 && r.unitKnown)
            AppendFigure(out, r.lab.computedDewPoint, 2, style);
    }
    out.append(sep);
    if (r.unitKnown)
        out.append(m.Unit == TDegreeUnit::Fahrenheit ? "\xC2\xB0"
                                                       "F"
                                                     : "\xC2\xB0"
                                                       "C");
    out.append(sep);
    if (r.unitKnown)
        out.append(m.Second == TSecondQuantity::DewPoint ? "yes" : "no");
    out.append(sep);
    AppendItem(out, r.name, style);
    AppendLabCells(out, r, style);
    out.append("\r\n");
}

void AppendCsvLine(QByteArray& out, const TRecordTable& table, int64_t row, const TCsvStyle& style,
                   int64_t* notNumbers) {
    const TRowReading reading = ReadRow(table, row);
    TCsvReading r;
    r.received = ReceivedLocalTime(table.ReceivedAt(row));
    r.no = table.NoAt(row);
    if (const auto time = table.TextAt(row, TField::Time))
        r.loggerTime = AnsiToQString(time->toByteArray()).trimmed().toUtf8();
    r.measurement = reading.measurement;
    r.unitKnown = reading.unitKnown;
    if (notNumbers) {
        *notNumbers += reading.notNumbers;
        // A second figure without a unit has no column to go in.
        if (!reading.unitKnown && reading.measurement.SecondTenths)
            ++*notNumbers;
    }
    AppendCsvReading(out, r, style);
}

QString ExportTableToCsv(const TRecordTable& table, const QString& fileName, const TCsvStyle& style,
                         const TFileProgress& progress, int64_t* notNumbers) {
    const auto appendRow = [&](QByteArray& buffer, int64_t row) {
        if (row >= table.Count())
            return false;
        AppendCsvLine(buffer, table, row, style, notNumbers);
        return true;
    };
    return WriteRowsToFile(fileName, CsvHeader(style), table.Count(), appendRow, {}, progress);
}

bool IsCsvFileName(const QString& fileName) {
    return fileName.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive);
}
