#pragma once
// One reading as a measurement: what the logger measured, typed, decoded once from the frame's
// bytes (link/MeasurementDecoder.h). Every consumer that needs numbers (journal, alarms,
// statistics, CSV, JSON, InfluxDB, MQTT, metrics, reports, the web page) takes them from here;
// display texts ("45.3%RH", "DEW#", "--.-") are made from the frame at the edge that shows them
// and are never parsed back into numbers.
//
// Values are kept in tenths, as the logger shows them, so they are exact; the helpers give them
// as doubles. The logger's second quantity is a temperature or, in its dew-point mode, a dew
// point: a dew-point reading never carries a temperature.

#include "records/RecordTable.h" // TReceivedTime

#include <QByteArray>
#include <cstdint>
#include <optional>

// What the logger's second figure is: from the dew-point flag of the frame.
enum class TSecondQuantity : uint8_t { Temperature, DewPoint };
// The unit of the second figure: from the frame's unit mark ("#" Celsius, "?" Fahrenheit).
enum class TDegreeUnit : uint8_t { Celsius, Fahrenheit };

struct TMeasurement {
    std::optional<int32_t> HumidityTenths; // %RH x 10; none: the logger showed no humidity
    std::optional<int32_t> SecondTenths;   // degrees x 10 in `Unit`; none: no reading ("--.-")
    TSecondQuantity Second = TSecondQuantity::Temperature;
    TDegreeUnit Unit = TDegreeUnit::Celsius;
    uint8_t LoggerTimeA = 0, LoggerTimeB = 0; // the logger's two time fields, as sent
    bool LoggerTimeShown = true; // false when the readout shows "00:00" (no humidity reading)
    TReceivedTime Received = kNoReceivedTime; // ms since the epoch (UTC); 0 = not known

    std::optional<double> Humidity() const {
        return HumidityTenths ? std::optional<double>(*HumidityTenths / 10.0) : std::nullopt;
    }
    // The second figure in the logger's unit, whichever quantity it is.
    std::optional<double> SecondValue() const {
        return SecondTenths ? std::optional<double>(*SecondTenths / 10.0) : std::nullopt;
    }
    // The temperature in the logger's unit; none for a dew-point reading.
    std::optional<double> Temperature() const {
        return Second == TSecondQuantity::Temperature ? SecondValue() : std::nullopt;
    }
    // The dew point in the logger's unit; none for a temperature reading.
    std::optional<double> DewPoint() const {
        return Second == TSecondQuantity::DewPoint ? SecondValue() : std::nullopt;
    }
    // The second figure in degrees Celsius (a Fahrenheit reading converted).
    std::optional<double> SecondCelsius() const {
        const auto value = SecondValue();
        if (!value || Unit == TDegreeUnit::Celsius)
            return value;
        return (*value - 32.0) * 5.0 / 9.0;
    }
    // The logger's time as its readout shows it: "05:59" ("%.2d:%.2d", so a byte 255 gives
    // "255"), or "00:00" when the readout shows no time.
    QByteArray LoggerTimeText() const {
        if (!LoggerTimeShown)
            return QByteArrayLiteral("00:00");
        const auto two = [](uint8_t v) {
            return v < 10 ? '0' + QByteArray::number(v) : QByteArray::number(v);
        };
        return two(LoggerTimeA) + ':' + two(LoggerTimeB);
    }
    bool operator==(const TMeasurement&) const = default;
};
