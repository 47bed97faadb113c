#include "cli/ReadingFormats.h"

#include "cli/LabFields.h"
#include "cli/ReadingLine.h"

#include <cstdlib>

std::optional<TReadingFormat> ReadingFormatNamed(const QString& name) {
    const std::pair<const char*, TReadingFormat> formats[] = {{"tsv", TReadingFormat::Tsv},
                                                              {"csv", TReadingFormat::Csv},
                                                              {"jsonl", TReadingFormat::Jsonl},
                                                              {"influx", TReadingFormat::Influx}};
    for (const auto& [text, format] : formats) {
        if (name == QLatin1String(text))
            return format;
    }
    return std::nullopt;
}

namespace {

QByteArray JsonNumber(const std::optional<int32_t>& tenths) {
    return tenths ? TenthsText(*tenths) : QByteArray("null");
}

QByteArray Bool(bool value) {
    return value ? "true" : "false";
}

bool IsDewPoint(const TMeasurement& m) {
    return m.Second == TSecondQuantity::DewPoint;
}

} // namespace

TReadingValues ReadingValues(const QDateTime& when, const TReading& reading,
                             const QByteArray& name) {
    TReadingValues values;
    values.when = when;
    values.measurement = reading.Measurement.value_or(TMeasurement{});
    values.measurement.Received = when.toMSecsSinceEpoch();
    values.name = name;
    return values;
}

QByteArray TenthsText(int tenths) {
    const int whole = std::abs(tenths);
    return (tenths < 0 ? "-" : "") + QByteArray::number(whole / 10) + '.' +
           QByteArray::number(whole % 10);
}

QByteArray SecondKey(const TMeasurement& m) {
    return QByteArray(IsDewPoint(m) ? "dew_point_" : "temperature_") +
           (m.Unit == TDegreeUnit::Fahrenheit ? 'F' : 'C');
}

QByteArray CsvLine(const TReadingValues& v, const TCsvStyle& style) {
    TCsvReading reading;
    reading.received = v.when;
    reading.no = v.no;
    reading.loggerTime = v.measurement.LoggerTimeText();
    reading.measurement = v.measurement;
    reading.name = v.name;
    if (v.lab) {
        reading.extras = LabCsvExtras(v.lab);
        reading.lab = LabCsvCells(v, *v.lab);
    }
    QByteArray line;
    AppendCsvReading(line, reading, style);
    return line;
}

QByteArray JsonObject(const TReadingValues& v) {
    // Every text here is plain ASCII without quotes or backslashes (a time, digits and a colon,
    // a checked name), so no escaping is needed.
    const TMeasurement& m = v.measurement;
    return "{\"time\":\"" + IsoLocalTime(v.when) + "\",\"logger_time\":\"" + m.LoggerTimeText() +
           "\",\"humidity\":" + JsonNumber(m.HumidityTenths) + ",\"" + SecondKey(m) +
           "\":" + JsonNumber(m.SecondTenths) + ",\"dew_point\":" + Bool(IsDewPoint(m)) +
           ",\"name\":\"" + v.name + '"' + (v.lab ? LabJsonMembers(v, *v.lab) : QByteArray()) + '}';
}

QByteArray InfluxLine(const TReadingValues& v) {
    const TMeasurement& m = v.measurement;
    QByteArray fields;
    if (m.HumidityTenths)
        fields += "humidity=" + TenthsText(*m.HumidityTenths) + ',';
    if (m.SecondTenths)
        fields += SecondKey(m) + '=' + TenthsText(*m.SecondTenths) + ',';
    if (v.lab)
        fields += LabInfluxFields(v, *v.lab);
    fields += "dew_point=" + Bool(IsDewPoint(m)) + ",logger_time=\"" + m.LoggerTimeText() + '"';
    const qint64 nanoseconds = v.when.toMSecsSinceEpoch() * 1000000;
    return "rx47,logger=" + v.name + ' ' + fields + ' ' + QByteArray::number(nanoseconds) + '\n';
}

QByteArray FormatReading(TReadingFormat format, const TReadingValues& values,
                         const TReading& reading, const TCsvStyle& csv) {
    switch (format) {
    case TReadingFormat::Csv:
        return CsvLine(values, csv);
    case TReadingFormat::Jsonl:
        return JsonObject(values) + '\n';
    case TReadingFormat::Influx:
        return InfluxLine(values);
    case TReadingFormat::Tsv:
        break;
    }
    return ReadingLine(values.when, reading.Time, reading.Humidity, reading.Temperature,
                       reading.Unit);
}

bool ValidLoggerName(const QString& name) {
    if (name.isEmpty() || name.size() > 64)
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                        (u >= '0' && u <= '9') || u == '-' || u == '_';
        if (!ok)
            return false;
    }
    return true;
}

QByteArray SafeLoggerName(const QString& text) {
    QByteArray name;
    for (const QChar c : text.left(64))
        name += ValidLoggerName(QString(c)) ? char(c.unicode()) : '_';
    return name.isEmpty() ? QByteArray("rx47") : name;
}
