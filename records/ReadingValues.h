#pragma once
// The numbers of a record. A record taken from the logger keeps the measurement it was made from
// beside its texts (TRecordTable::MeasurementAt), and that is what alarms, statistics, the chart
// and the spreadsheet export use. A record opened from a text table or data packet has only its
// texts, the readout's as they were shown ("45.3%RH", "-23.4", "DEW#", with whichever decimal
// separator the locale gave at the time); ReadRow reads those strictly, as the file reader's part.

#include "records/Measurement.h"
#include "records/RecordTable.h"

#include <QByteArrayView>
#include <optional>

// The quantity the chart plots: humidity unless the "%RH / Temp" box is ticked; Temperature
// stands for the logger's second figure, a temperature or, in its dew-point mode, a dew point.
enum class TQuantity { Humidity, Temperature };

// The readout's form of a quantity: an optional "-", up to four digits with the decimal
// separator ("." or ",", or none) before the last one, "%RH" after a humidity. Tenths are the
// digits read as one number ("45.3%RH" 453, "-5,2" -52, "453%RH" 453).
enum class TTextReading {
    Number,     // in the readout's form
    NoReading,  // dashes ("----", "--.-"), empty, no value or "NULL" (a saved empty value)
    NotANumber, // anything else ("abc", "1e5%RH", "0x10", "4B.3%RH")
};
TTextReading ReadTenthsText(QByteArrayView text, bool humidity, int32_t& tenths);

// What a record says as numbers.
struct TRowReading {
    TMeasurement measurement; // Received: the record's; logger time only when kept with it
    bool unitKnown = false;   // the unit text is "#", "?", "DEW#" or "DEW?" (or kept with it)
    int notNumbers = 0;       // texts that are neither a number nor a no-reading mark
};
// The measurement kept with the row, or else the strict reading of its texts.
TRowReading ReadRow(const TRecordTable& table, int64_t row);

// "45.3%RH", "5,3%RH", "-23.4", "23": the number, with a point or a comma as separator. A text
// with dashes or letters in its digits (the logger showed no reading) or no digit at all has none.
// Lenient (for checks against the readout's texts); records are read with ReadRow.
std::optional<double> ParseReadingNumber(QByteArrayView text);

// The value of one quantity in a record (ReadRow), or none when the logger showed no reading.
std::optional<double> QuantityValue(const TRecordTable& table, int64_t row, TQuantity quantity);

// The unit field: "#" degrees Celsius, "?" degrees Fahrenheit, "DEW" in front in dew-point mode.
enum class TTemperatureUnit { Unknown, Celsius, Fahrenheit };
TTemperatureUnit UnitOf(QByteArrayView unitText);
bool IsDewPoint(QByteArrayView unitText);
