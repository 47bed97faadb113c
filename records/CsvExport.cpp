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

} // namespace

TCsvStyle TCsvStyle::ForDecimalSeparator(const QByteArray& localeDecimal) {
    if (localeDecimal == ",")
        return {';', ','};
    return {',', '.'};
}

QByteArray CsvHeader(const TCsvStyle& style) {
    QByteArray out("\xEF\xBB\xBF");
    for (size_t i = 0; i < std::size(kColumns); ++i) {
        if (i > 0)
            out.append(style.separator);
        out.append(kColumns[i]);
    }
    out.append("\r\n");
    return out;
}

std::optional<TCsvStyle> CsvStyleOfHeader(QByteArrayView start) {
    for (const TCsvStyle style : {TCsvStyle{',', '.'}, TCsvStyle{';', ','}}) {
        if (start.startsWith(CsvHeader(style)))
            return style;
    }
    return std::nullopt;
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
    for (int c = 0; c < 4; ++c) {
        out.append(sep);
        if (c == column && r.unitKnown)
            AppendTenths(out, m.SecondTenths, style);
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
