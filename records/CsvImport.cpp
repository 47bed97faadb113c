#include "records/CsvImport.h"

#include "base/Ansi.h"
#include "records/CsvExport.h"
#include "records/RecordTable.h"

#include <QDateTime>
#include <QFile>
#include <algorithm>
#include <vector>

namespace {

enum TColumn {
    kTime,
    kLocalTime,
    kNo,
    kLoggerTime,
    kHumidity,
    kTemperatureC,
    kTemperatureF,
    kDewPointC,
    kDewPointF,
    kUnit,
    kDewPoint,
    kName
};
// The extra columns, by name, where a layout has them.
struct TExtraColumns {
    int humidityCorrected = -1, temperatureCCorrected = -1, humidityClamped = -1;
    int dewPointComputed = -1, absoluteHumidity = -1, vapourPressureDeficit = -1, heatIndexC = -1,
        corrected = -1;
};

TExtraColumns ExtraColumnsOf(const QList<QByteArray>& names) {
    TExtraColumns columns;
    const auto at = [&names](const char* name) { return int(names.indexOf(name)); };
    columns.humidityCorrected = at("humidity_corrected");
    columns.temperatureCCorrected = at("temperature_C_corrected");
    columns.humidityClamped = at("humidity_clamped");
    columns.dewPointComputed = at("dew_point_computed");
    columns.absoluteHumidity = at("absolute_humidity_g_m3");
    columns.vapourPressureDeficit = at("vapour_pressure_deficit_kPa");
    columns.heatIndexC = at("heat_index_C");
    columns.corrected = at("corrected");
    return columns;
}

// Splits the next line (RFC 4180: quoted items may hold separators, quotes and line breaks) at
// `at`; false at the end, or with `error` set for a quote that never closes.
bool NextLine(const QByteArray& bytes, qsizetype& at, char separator,
              std::vector<QByteArray>& items, QString& error) {
    items.clear();
    if (at >= bytes.size())
        return false;
    QByteArray item;
    bool quoted = false;
    while (at < bytes.size()) {
        const char c = bytes[at++];
        if (quoted) {
            if (c != '"') {
                item.append(c);
            } else if (at < bytes.size() && bytes[at] == '"') {
                item.append('"');
                ++at;
            } else {
                quoted = false;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == separator) {
            items.push_back(std::exchange(item, {}));
        } else if (c == '\r' || c == '\n') {
            if (c == '\r' && at < bytes.size() && bytes[at] == '\n')
                ++at;
            items.push_back(item);
            return true;
        } else {
            item.append(c);
        }
    }
    if (quoted) {
        error = QStringLiteral("a quoted item does not end");
        return false;
    }
    items.push_back(item);
    return true;
}

// "-23.4" in the file's style as tenths; false when it is no such number.
bool Tenths(const QByteArray& text, char decimal, int32_t& tenths) {
    QByteArrayView digits = text;
    const bool negative = digits.startsWith('-');
    if (negative)
        digits = digits.sliced(1);
    if (digits.size() < 3 || digits.size() > 8 || digits[digits.size() - 2] != decimal)
        return false;
    int32_t value = 0;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i == digits.size() - 2)
            continue;
        if (digits[i] < '0' || digits[i] > '9')
            return false;
        value = value * 10 + (digits[i] - '0');
    }
    tenths = negative ? -value : value;
    return true;
}

// "-12.345" in the file's style (any number of places, up to 12 digits): a figure of the
// extra columns.
bool IsFigure(QByteArrayView text, char decimal) {
    if (text.startsWith('-'))
        text = text.sliced(1);
    const qsizetype point = text.indexOf(decimal);
    const QByteArrayView whole = point < 0 ? text : text.first(point);
    const QByteArrayView part = point < 0 ? QByteArrayView() : text.sliced(point + 1);
    const auto digits = [](QByteArrayView d) {
        return std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    return !whole.isEmpty() && (point < 0 || !part.isEmpty()) && whole.size() + part.size() <= 12 &&
           digits(whole) && digits(part);
}

// The readout's text of a number of tenths with the window's separator: 453 "45.3", -52 "-5.2".
QByteArray ReadoutNumber(int32_t tenths, const QByteArray& decimalSep) {
    const int32_t whole = std::abs(tenths);
    return (tenths < 0 ? "-" : "") + QByteArray::number(whole / 10) + decimalSep +
           QByteArray::number(whole % 10);
}

// The logger time cell: ="05:59" gives 05:59 (doubled quotes inside read as one); a plain text
// is taken as it is.
QByteArray LoggerTimeOf(const QByteArray& cell) {
    if (!cell.startsWith("=\"") || !cell.endsWith('"') || cell.size() < 3)
        return cell;
    return cell.mid(2, cell.size() - 3).replace("\"\"", "\"");
}

// "05:59" as the two time fields; false for any other text.
bool LoggerTimeFields(const QByteArray& text, TMeasurement& m) {
    const QList<QByteArray> parts = text.split(':');
    if (parts.size() != 2)
        return false;
    bool okA = false, okB = false;
    const uint a = parts[0].toUInt(&okA), b = parts[1].toUInt(&okB);
    if (!okA || !okB || a > 255 || b > 255 || parts[0].size() < 2 || parts[1].size() < 2)
        return false;
    m.LoggerTimeA = uint8_t(a);
    m.LoggerTimeB = uint8_t(b);
    return true;
}

} // namespace

TLoadOutcome ReadCsvTable(const QByteArray& bytes, const QByteArray& decimalSep,
                          TRecordTable& table) {
    TLoadOutcome outcome;
    const std::optional<TCsvLayout> layout = CsvLayoutOfHeader(bytes);
    if (!layout) {
        outcome.reason = QStringLiteral("not a CSV file of this program (its header line differs)");
        return outcome;
    }
    const TCsvStyle* style = &layout->style;
    const QList<QByteArray> columnNames = CsvColumnNames(layout->extras);
    const qsizetype columnCount = columnNames.size();
    const TExtraColumns extra = ExtraColumnsOf(columnNames);
    int64_t correctedRecords = 0;
    qsizetype at = layout->headerSize;
    std::vector<TRecord> records;
    std::vector<std::optional<TMeasurement>> measurements; // none for a line without a unit
    std::vector<QByteArray> items;
    QString error;
    int line = 1;
    while (NextLine(bytes, at, style->separator, items, error)) {
        ++line;
        if (items.size() == 1 && items[0].isEmpty())
            continue; // a blank line
        const auto fail = [&](const QString& what) {
            outcome.reason = QStringLiteral("line %1: %2").arg(line).arg(what);
            return outcome;
        };
        const auto bad = [&](int column) {
            return fail(QStringLiteral("%1 '%2' is not what this program writes there")
                            .arg(QString::fromLatin1(columnNames[column]),
                                 QString::fromUtf8(items[size_t(column)])));
        };
        if (qsizetype(items.size()) != columnCount)
            return fail(QStringLiteral("%1 items, not %2").arg(items.size()).arg(columnCount));
        const auto flag = [&](int column, bool& value) {
            const QByteArray& item = items[size_t(column)];
            value = item == "yes";
            return value || item == "no";
        };
        TRecord record;
        TMeasurement m;
        if (!items[kTime].isEmpty()) {
            const QDateTime when =
                QDateTime::fromString(QString::fromLatin1(items[kTime]), Qt::ISODateWithMs);
            if (!when.isValid())
                return bad(kTime);
            record.Received = when.toMSecsSinceEpoch();
        }
        m.Received = record.Received;
        if (!items[kNo].isEmpty()) {
            bool ok = false;
            record.No = items[kNo].toInt(&ok);
            if (!ok)
                return bad(kNo);
        }
        const QByteArray loggerTime = LoggerTimeOf(items[kLoggerTime]);
        if (!loggerTime.isEmpty())
            record.TextOf(TField::Time) = QStringToAnsi(QString::fromUtf8(loggerTime));
        int32_t tenths = 0;
        if (!items[kHumidity].isEmpty()) {
            if (!Tenths(items[kHumidity], style->decimal, tenths))
                return bad(kHumidity);
            m.HumidityTenths = tenths;
        }
        const QByteArray& unit = items[kUnit];
        const QByteArray& dew = items[kDewPoint];
        const bool fahrenheit = unit == "\xC2\xB0"
                                        "F";
        if (!unit.isEmpty() && !fahrenheit &&
            unit != "\xC2\xB0"
                    "C")
            return bad(kUnit);
        if (dew != "yes" && dew != "no" && !(dew.isEmpty() && unit.isEmpty()))
            return bad(kDewPoint);
        m.Unit = fahrenheit ? TDegreeUnit::Fahrenheit : TDegreeUnit::Celsius;
        m.Second = dew == "yes" ? TSecondQuantity::DewPoint : TSecondQuantity::Temperature;
        const int own = (m.Second == TSecondQuantity::DewPoint ? kDewPointC : kTemperatureC) +
                        (fahrenheit ? 1 : 0);
        // A dew point computed from the temperature stands in the dew point column of its unit.
        bool computed = false;
        if (extra.dewPointComputed >= 0 &&
            (!flag(extra.dewPointComputed, computed) ||
             (computed && (m.Second == TSecondQuantity::DewPoint || unit.isEmpty()))))
            return bad(extra.dewPointComputed);
        const int computedColumn = computed ? kDewPointC + (fahrenheit ? 1 : 0) : -1;
        for (int column = kTemperatureC; column <= kDewPointF; ++column) {
            const QByteArray& item = items[size_t(column)];
            if (column == computedColumn) {
                if (!IsFigure(item, style->decimal))
                    return bad(column);
                continue;
            }
            if (item.isEmpty())
                continue;
            if (column != own || unit.isEmpty() || !Tenths(item, style->decimal, tenths))
                return bad(column);
            m.SecondTenths = tenths;
        }
        // The other extra columns: figures where the reading can have them, yes or no.
        const auto figure = [&](int column) {
            return column < 0 || items[size_t(column)].isEmpty() ||
                   IsFigure(items[size_t(column)], style->decimal);
        };
        // A pair of degree columns: only the one of the reading's unit may hold a figure.
        const auto degrees = [&](int columnC) -> int {
            if (columnC < 0)
                return -1;
            for (const int column : {columnC, columnC + 1}) {
                const bool itsUnit = (column == columnC + 1) == fahrenheit && !unit.isEmpty();
                if (!figure(column) || (!itsUnit && !items[size_t(column)].isEmpty()))
                    return column;
            }
            return -1;
        };
        for (const int column :
             {extra.humidityCorrected, extra.absoluteHumidity, extra.vapourPressureDeficit}) {
            if (!figure(column))
                return bad(column);
        }
        for (const int columnC : {extra.temperatureCCorrected, extra.heatIndexC}) {
            if (const int wrong = degrees(columnC); wrong >= 0)
                return bad(wrong);
        }
        bool yes = false;
        if (extra.humidityClamped >= 0 && !flag(extra.humidityClamped, yes))
            return bad(extra.humidityClamped);
        if (extra.corrected >= 0) {
            if (!flag(extra.corrected, yes))
                return bad(extra.corrected);
            correctedRecords += yes ? 1 : 0;
        }
        m.LoggerTimeShown = m.HumidityTenths.has_value() || loggerTime != "00:00";
        if (!LoggerTimeFields(loggerTime, m))
            m.LoggerTimeShown = false;
        record.TextOf(TField::Value) =
            m.HumidityTenths ? ReadoutNumber(*m.HumidityTenths, decimalSep) + "%RH" : "----";
        record.TextOf(TField::Range) =
            m.SecondTenths ? ReadoutNumber(*m.SecondTenths, decimalSep) : "--" + decimalSep + "-";
        if (!unit.isEmpty())
            record.TextOf(TField::Unit) =
                QByteArray(m.Second == TSecondQuantity::DewPoint ? "DEW" : "") +
                (fahrenheit ? "?" : "#");
        records.push_back(std::move(record));
        measurements.push_back(unit.isEmpty() ? std::nullopt : std::optional(m));
    }
    if (!error.isEmpty()) {
        outcome.reason = QStringLiteral("line %1: %2").arg(line + 1).arg(error);
        return outcome;
    }
    TRecordTable::TUpdatesSuspended quiet(table);
    for (size_t i = 0; i < records.size(); ++i) {
        if (measurements[i])
            table.Append(records[i], *measurements[i]);
        else
            table.Append(records[i]);
    }
    outcome.ok = true;
    outcome.recordsRead = int64_t(records.size());
    if (layout->extras.Any())
        outcome.notKept =
            QStringLiteral("the columns of %1 are not kept (%2 of %3 records had corrected "
                           "values); the records hold the logger's own values")
                .arg(CsvExtrasText(layout->extras))
                .arg(correctedRecords)
                .arg(outcome.recordsRead);
    return outcome;
}

TLoadOutcome LoadCsvTable(const QString& fileName, const QByteArray& decimalSep,
                          TRecordTable& table) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        TLoadOutcome outcome;
        outcome.reason = file.errorString();
        return outcome;
    }
    return ReadCsvTable(file.readAll(), decimalSep, table);
}
