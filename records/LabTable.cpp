#include "records/LabTable.h"

#include "records/Psychrometrics.h"

std::optional<TDegreeUnit> FirstTemperatureUnit(const TRecordTable& table) {
    const int64_t count = table.Count();
    for (int64_t row = 0; row < count; ++row) {
        const auto unit = table.TextAt(row, TField::Unit);
        if (!unit || IsDewPoint(*unit))
            continue;
        switch (UnitOf(*unit)) {
        case TTemperatureUnit::Celsius:
            return TDegreeUnit::Celsius;
        case TTemperatureUnit::Fahrenheit:
            return TDegreeUnit::Fahrenheit;
        case TTemperatureUnit::Unknown:
            break;
        }
    }
    return std::nullopt;
}

std::optional<double> LabValue(const TRecordTable& table, int64_t row, TQuantity quantity,
                               TDegreeUnit unit, const TCalibration* calibration) {
    auto value = QuantityValue(table, row, quantity);
    if (!value)
        return std::nullopt;
    if (quantity == TQuantity::Humidity) {
        if (calibration)
            return CorrectHumidity(*calibration, *value).value;
        return value;
    }
    const auto unitText = table.TextAt(row, TField::Unit);
    if (!unitText || IsDewPoint(*unitText))
        return std::nullopt;
    const TTemperatureUnit rowUnit = UnitOf(*unitText);
    if (rowUnit == TTemperatureUnit::Unknown)
        return std::nullopt;
    const TDegreeUnit own =
        rowUnit == TTemperatureUnit::Celsius ? TDegreeUnit::Celsius : TDegreeUnit::Fahrenheit;
    if (calibration)
        value = CorrectTemperature(*calibration, *value, own).value;
    if (own != unit)
        value =
            own == TDegreeUnit::Celsius ? CelsiusToFahrenheit(*value) : FahrenheitToCelsius(*value);
    return value;
}

void AccumulateTable(const TRecordTable& table, TQuantity quantity, TDegreeUnit unit,
                     const TCalibration* calibration, TReceivedTime from, TReceivedTime to,
                     TLabAccumulator& accumulator) {
    const bool ranged = from != kNoReceivedTime || to != kNoReceivedTime;
    const int64_t count = table.Count();
    for (int64_t row = 0; row < count; ++row) {
        const TReceivedTime received = table.ReceivedAt(row);
        if (ranged &&
            (received == kNoReceivedTime || (from && received < from) || (to && received > to)))
            continue;
        accumulator.Add(LabValue(table, row, quantity, unit, calibration), received);
    }
}

TLabTableRun LabStatisticsOfTable(const TRecordTable& table, TQuantity quantity,
                                  const TLabLimits& limits, const TCalibration* calibration) {
    TLabTableRun run;
    if (quantity == TQuantity::Temperature)
        run.unit = FirstTemperatureUnit(table).value_or(TDegreeUnit::Celsius);
    TLabAccumulator accumulator(limits, run.unit);
    AccumulateTable(table, quantity, run.unit.value_or(TDegreeUnit::Celsius), calibration,
                    kNoReceivedTime, kNoReceivedTime, accumulator);
    run.summary = accumulator.Finish();
    return run;
}
