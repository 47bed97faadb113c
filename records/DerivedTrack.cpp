#include "records/DerivedTrack.h"

#include "records/DerivedQuantities.h"
#include "records/Psychrometrics.h"
#include "records/ReadingValues.h"
#include "records/RecordTable.h"

#include <algorithm>
#include <utility>

#include <climits>

QString DerivedChoiceName(TDerivedChoice choice) {
    switch (choice) {
    case TDerivedChoice::DewPoint:
        return QStringLiteral("Dew Point");
    case TDerivedChoice::AbsoluteHumidity:
        return QStringLiteral("Absolute Humidity");
    case TDerivedChoice::VapourPressureDeficit:
        return QStringLiteral("Vapour Pressure Deficit");
    case TDerivedChoice::HeatIndex:
        return QStringLiteral("Heat Index");
    }
    return {};
}

QString DerivedChoiceUnit(TDerivedChoice choice, TDegreeUnit degrees) {
    switch (choice) {
    case TDerivedChoice::AbsoluteHumidity:
        return QString::fromUtf8("g/m³");
    case TDerivedChoice::VapourPressureDeficit:
        return QStringLiteral("kPa");
    case TDerivedChoice::DewPoint:
    case TDerivedChoice::HeatIndex:
        break;
    }
    return degrees == TDegreeUnit::Fahrenheit ? QString::fromUtf8("°F") : QString::fromUtf8("°C");
}

namespace {

// Tenths that fit the compact form (a logger shows at most four digits); others are kept as none.
int16_t CompactTenths(const std::optional<int32_t>& tenths, int16_t none) {
    if (!tenths || *tenths <= INT16_MIN || *tenths > INT16_MAX)
        return none;
    return int16_t(*tenths);
}

} // namespace

void TDerivedTrack::Add(const TMeasurement& measurement) {
    if (!std::exchange(unitSet_, true))
        unit_ = measurement.Unit;
    TCompact compact;
    compact.received = measurement.Received;
    compact.humidityTenths = CompactTenths(measurement.HumidityTenths, kNone);
    compact.secondTenths = CompactTenths(measurement.SecondTenths, kNone);
    compact.second = measurement.Second;
    compact.unit = measurement.Unit;
    readings_.push_back(compact);
}

void TDerivedTrack::Push(const TCompact& compact) {
    readings_.push_back(compact);
}

void TDerivedTrack::AddRows(const TRecordTable& table, int64_t first, int64_t count) {
    const int64_t end = std::min(table.Count(), first + count);
    readings_.reserve(readings_.size() + size_t(std::max<int64_t>(0, end - first)));
    for (int64_t row = first; row < end; ++row) {
        const TRowReading reading = ReadRow(table, row);
        if (reading.unitKnown && reading.notNumbers == 0) {
            Add(reading.measurement);
            continue;
        }
        // Counted, without a value: its unit is not known, so it sets none.
        TCompact none;
        none.received = table.ReceivedAt(row);
        none.unit = unit_;
        Push(none);
    }
}

void TDerivedTrack::Append(const TDerivedTrack& other, int64_t count) {
    const size_t n =
        count < 0 ? other.readings_.size() : std::min(other.readings_.size(), size_t(count));
    if (n == 0)
        return;
    if (!unitSet_ && other.unitSet_) {
        unit_ = other.unit_;
        unitSet_ = true;
    }
    readings_.insert(readings_.end(), other.readings_.begin(), other.readings_.begin() + n);
}

void TDerivedTrack::Clear() {
    unitSet_ = false;
    readings_.clear();
    readings_.shrink_to_fit();
}

std::optional<double> DerivedValueOf(const TMeasurement& m, TDerivedChoice choice,
                                     const TCalibration* calibration, TDegreeUnit degrees) {
    if (!m.SecondTenths && m.Second == TSecondQuantity::DewPoint)
        return std::nullopt;
    std::optional<double> celsius;
    if (m.SecondTenths) {
        double second = *m.SecondTenths / 10.0;
        if (calibration && m.Second == TSecondQuantity::Temperature)
            second = CorrectTemperature(*calibration, second, m.Unit).value;
        celsius = m.Unit == TDegreeUnit::Fahrenheit ? FahrenheitToCelsius(second) : second;
    }
    const auto inUnit = [degrees](double c) {
        return degrees == TDegreeUnit::Fahrenheit ? CelsiusToFahrenheit(c) : c;
    };
    if (m.Second == TSecondQuantity::DewPoint) {
        // The logger's own dew point; it carries no temperature for the rest.
        if (choice != TDerivedChoice::DewPoint)
            return std::nullopt;
        return inUnit(*celsius);
    }
    std::optional<double> humidity;
    if (m.HumidityTenths) {
        humidity = *m.HumidityTenths / 10.0;
        if (calibration)
            humidity = CorrectHumidity(*calibration, *humidity).value;
    }
    const TDerivedQuantities d = DeriveQuantities(humidity, celsius, degrees);
    switch (choice) {
    case TDerivedChoice::DewPoint:
        return d.dewPoint;
    case TDerivedChoice::AbsoluteHumidity:
        return d.absoluteHumidity;
    case TDerivedChoice::VapourPressureDeficit:
        return d.vapourPressureDeficit;
    case TDerivedChoice::HeatIndex:
        return d.heatIndex;
    }
    return std::nullopt;
}

QByteArray DerivedChoiceKey(TDerivedChoice choice, TDegreeUnit degrees) {
    const QByteArray unit = degrees == TDegreeUnit::Fahrenheit ? "_F" : "_C";
    switch (choice) {
    case TDerivedChoice::DewPoint:
        return "dew_point" + unit;
    case TDerivedChoice::AbsoluteHumidity:
        return "absolute_humidity_g_m3";
    case TDerivedChoice::VapourPressureDeficit:
        return "vapour_pressure_deficit_kPa";
    case TDerivedChoice::HeatIndex:
        return "heat_index" + unit;
    }
    return {};
}

std::optional<double> TDerivedTrack::ValueAt(int64_t index, TDerivedChoice choice,
                                             const TCalibration* calibration) const {
    const TCompact& r = readings_.at(size_t(index));
    TMeasurement m;
    if (r.humidityTenths != kNone)
        m.HumidityTenths = r.humidityTenths;
    if (r.secondTenths != kNone)
        m.SecondTenths = r.secondTenths;
    m.Second = r.second;
    m.Unit = r.unit;
    return DerivedValueOf(m, choice, calibration, unit_);
}

std::vector<float> TDerivedTrack::Values(TDerivedChoice choice,
                                         const TCalibration* calibration) const {
    std::vector<float> values;
    values.reserve(readings_.size());
    for (int64_t i = 0; i < Count(); ++i) {
        if (const auto value = ValueAt(i, choice, calibration))
            values.push_back(float(*value));
    }
    return values;
}

TLabSummary TDerivedTrack::Statistics(TDerivedChoice choice, const TCalibration* calibration,
                                      const TLabLimits& limits) const {
    TLabAccumulator accumulator(limits);
    for (int64_t i = 0; i < Count(); ++i)
        accumulator.Add(ValueAt(i, choice, calibration), readings_[size_t(i)].received);
    return accumulator.Finish();
}
