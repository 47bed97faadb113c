#include "records/Psychrometrics.h"

#include <cmath>

namespace {

constexpr double kMagnusHpa = 6.112;
constexpr double kMagnusB = 17.62;
constexpr double kMagnusC = 243.12;
// Water vapour: g/m3 from hPa and kelvin is 100 / 461.5 J/(kg K) x 1000 g/kg.
constexpr double kVapourGramsPerHpaKelvin = 100.0 / 461.5 * 1000.0;

bool InMagnusRange(double celsius) {
    return celsius >= kMagnusMinC && celsius <= kMagnusMaxC;
}
bool ValidHumidity(double humidity) {
    return humidity > 0.0 && humidity <= 100.0;
}
// ln(e / 6.112 hPa) for the actual vapour pressure e.
double MagnusGamma(double celsius, double humidity) {
    return std::log(humidity / 100.0) + kMagnusB * celsius / (kMagnusC + celsius);
}

} // namespace

std::optional<double> SaturationVapourPressureHpa(double celsius) {
    if (!InMagnusRange(celsius))
        return std::nullopt;
    return kMagnusHpa * std::exp(kMagnusB * celsius / (kMagnusC + celsius));
}

std::optional<double> DewPointC(double celsius, double humidity) {
    if (!InMagnusRange(celsius) || !ValidHumidity(humidity))
        return std::nullopt;
    const double gamma = MagnusGamma(celsius, humidity);
    const double dewPoint = kMagnusC * gamma / (kMagnusB - gamma);
    if (!InMagnusRange(dewPoint))
        return std::nullopt;
    return dewPoint;
}

std::optional<double> AbsoluteHumidityGm3(double celsius, double humidity) {
    const auto saturation = SaturationVapourPressureHpa(celsius);
    if (!saturation || !ValidHumidity(humidity))
        return std::nullopt;
    const double vapour = *saturation * humidity / 100.0;
    return kVapourGramsPerHpaKelvin * vapour / (celsius + 273.15);
}

std::optional<double> VapourPressureDeficitKpa(double celsius, double humidity) {
    const auto saturation = SaturationVapourPressureHpa(celsius);
    if (!saturation || humidity < 0.0 || humidity > 100.0)
        return std::nullopt;
    return *saturation * (1.0 - humidity / 100.0) / 10.0;
}

std::optional<double> HeatIndexF(double t, double rh) {
    if (!InMagnusRange(FahrenheitToCelsius(t)) || rh < 0.0 || rh > 100.0)
        return std::nullopt;
    const double simple = 0.5 * (t + 61.0 + (t - 68.0) * 1.2 + rh * 0.094);
    if ((simple + t) / 2.0 < 80.0)
        return simple;
    double index = -42.379 + 2.04901523 * t + 10.14333127 * rh - 0.22475541 * t * rh -
                   0.00683783 * t * t - 0.05481717 * rh * rh + 0.00122874 * t * t * rh +
                   0.00085282 * t * rh * rh - 0.00000199 * t * t * rh * rh;
    if (rh < 13.0 && t >= 80.0 && t <= 112.0)
        index -= (13.0 - rh) / 4.0 * std::sqrt((17.0 - std::abs(t - 95.0)) / 17.0);
    else if (rh > 85.0 && t >= 80.0 && t <= 87.0)
        index += (rh - 85.0) / 10.0 * (87.0 - t) / 5.0;
    return index;
}

double CelsiusToFahrenheit(double celsius) {
    return celsius * 9.0 / 5.0 + 32.0;
}
double FahrenheitToCelsius(double fahrenheit) {
    return (fahrenheit - 32.0) * 5.0 / 9.0;
}
