#include "records/ReadingValues.h"

#include <cmath>

std::optional<double> ParseReadingNumber(QByteArrayView text) {
    // The readout writes sign, up to three digits with blanks dropped, the separator and the
    // tenths digit; "%RH" may follow. Anything else is not a reading.
    if (text.endsWith("%RH"))
        text.chop(3);
    text = text.trimmed();
    bool negative = false;
    if (!text.isEmpty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text = text.sliced(1);
    }
    double whole = 0, fraction = 0, scale = 1;
    int digits = 0;
    bool afterSeparator = false;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            ++digits;
            if (afterSeparator) {
                scale /= 10;
                fraction += (c - '0') * scale;
            } else {
                whole = whole * 10 + (c - '0');
            }
        } else if ((c == '.' || c == ',') && !afterSeparator) {
            afterSeparator = true;
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0)
        return std::nullopt;
    // Tenths are exact as text; rounding to them keeps 45.3 from coming back as 45.300000001.
    const double value = std::round((whole + fraction) * 1e6) / 1e6;
    return negative ? -value : value;
}

std::optional<double> QuantityValue(const TRecordTable& table, int64_t row, TQuantity quantity) {
    const TRowReading reading = ReadRow(table, row);
    return quantity == TQuantity::Humidity ? reading.measurement.Humidity()
                                           : reading.measurement.SecondValue();
}

TTextReading ReadTenthsText(QByteArrayView text, bool humidity, int32_t& tenths) {
    text = text.trimmed();
    if (text.isEmpty() || text == "NULL")
        return TTextReading::NoReading;
    bool dashes = true;
    for (const char c : text)
        dashes = dashes && (c == '-' || c == '.' || c == ',');
    if (dashes && text.contains('-'))
        return TTextReading::NoReading;
    if (humidity) {
        if (!text.endsWith("%RH"))
            return TTextReading::NotANumber;
        text.chop(3);
    }
    const bool negative = text.startsWith('-');
    if (negative)
        text = text.sliced(1);
    // The separator, when there is one, sits before the last digit.
    const qsizetype sepAt = text.size() - 2;
    const bool separated = sepAt >= 0 && (text[sepAt] == '.' || text[sepAt] == ',');
    const qsizetype digits = separated ? text.size() - 1 : text.size();
    if (digits == 0 || digits > 4)
        return TTextReading::NotANumber;
    int32_t value = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (separated && i == sepAt)
            continue;
        if (c < '0' || c > '9')
            return TTextReading::NotANumber;
        value = value * 10 + (c - '0');
    }
    tenths = negative ? -value : value;
    return TTextReading::Number;
}

TRowReading ReadRow(const TRecordTable& table, int64_t row) {
    TRowReading reading;
    if (table.MeasurementAt(row, reading.measurement)) {
        reading.unitKnown = true;
        return reading;
    }
    reading.measurement.Received = table.ReceivedAt(row);
    const auto quantity = [&](TField field, std::optional<int32_t>& into) {
        const auto text = table.TextAt(row, field);
        int32_t tenths = 0;
        switch (text ? ReadTenthsText(*text, field == TField::Value, tenths)
                     : TTextReading::NoReading) {
        case TTextReading::Number:
            into = tenths;
            break;
        case TTextReading::NoReading:
            break;
        case TTextReading::NotANumber:
            ++reading.notNumbers;
            break;
        }
    };
    quantity(TField::Value, reading.measurement.HumidityTenths);
    quantity(TField::Range, reading.measurement.SecondTenths);
    const auto unit = table.TextAt(row, TField::Unit);
    const QByteArrayView unitText = unit ? unit->trimmed() : QByteArrayView();
    const bool dew = unitText.startsWith("DEW");
    const QByteArrayView mark = dew ? unitText.sliced(3) : unitText;
    reading.unitKnown = mark == "#" || mark == "?";
    if (reading.unitKnown) {
        reading.measurement.Unit = mark == "?" ? TDegreeUnit::Fahrenheit : TDegreeUnit::Celsius;
        reading.measurement.Second = dew ? TSecondQuantity::DewPoint : TSecondQuantity::Temperature;
    } else if (!unitText.isEmpty() && unitText != "NULL") {
        ++reading.notNumbers;
    }
    return reading;
}

TTemperatureUnit UnitOf(QByteArrayView unitText) {
    if (unitText.endsWith('#'))
        return TTemperatureUnit::Celsius;
    if (unitText.endsWith('?'))
        return TTemperatureUnit::Fahrenheit;
    return TTemperatureUnit::Unknown;
}

bool IsDewPoint(QByteArrayView unitText) {
    return unitText.startsWith("DEW");
}
