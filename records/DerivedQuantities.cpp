#include "records/DerivedQuantities.h"

#include "records/Psychrometrics.h"

namespace {

std::optional<double> InUnit(std::optional<double> celsius, TDegreeUnit unit) {
    if (!celsius || unit == TDegreeUnit::Celsius)
        return celsius;
    return CelsiusToFahrenheit(*celsius);
}

} // namespace

TDerivedQuantities DeriveQuantities(const TMeasurement& measurement) {
    if (measurement.Second == TSecondQuantity::DewPoint) {
        TDerivedQuantities own;
        own.unit = measurement.Unit;
        own.dewPoint = measurement.DewPoint();
        return own;
    }
    return DeriveQuantities(measurement.Humidity(), measurement.SecondCelsius(), measurement.Unit);
}

TDerivedQuantities DeriveQuantities(std::optional<double> humidity,
                                    std::optional<double> temperatureC, TDegreeUnit unit) {
    TDerivedQuantities derived;
    derived.unit = unit;
    if (!humidity || !temperatureC)
        return derived;
    const double t = *temperatureC, rh = *humidity;
    derived.dewPoint = InUnit(DewPointC(t, rh), unit);
    derived.dewPointComputed = derived.dewPoint.has_value();
    derived.absoluteHumidity = AbsoluteHumidityGm3(t, rh);
    derived.vapourPressureDeficit = VapourPressureDeficitKpa(t, rh);
    if (const auto index = HeatIndexF(CelsiusToFahrenheit(t), rh))
        derived.heatIndex = unit == TDegreeUnit::Fahrenheit ? *index : FahrenheitToCelsius(*index);
    return derived;
}
