#pragma once
// Quantities derived from one humidity and temperature reading, all from one saturation vapour
// pressure: the Magnus form with Sonntag's 1990 coefficients over water (6.112 hPa, 17.62,
// 243.12 degC). The form holds from -45 to 60 degC; a temperature (or a dew point) outside that
// range gives no value rather than a wrong one, and so does a humidity outside 0 (exclusive) to
// 100 %RH.

#include <optional>

constexpr double kMagnusMinC = -45.0;
constexpr double kMagnusMaxC = 60.0;

// Saturation vapour pressure over water in hPa.
std::optional<double> SaturationVapourPressureHpa(double celsius);
// Dew point in degC for a temperature in degC and a relative humidity in %RH.
std::optional<double> DewPointC(double celsius, double humidity);
// Water vapour per cubic metre of air, g/m3.
std::optional<double> AbsoluteHumidityGm3(double celsius, double humidity);
// Saturation vapour pressure less the actual one, kPa.
std::optional<double> VapourPressureDeficitKpa(double celsius, double humidity);
// Heat index in degF as the US National Weather Service computes it: Steadman's simple form,
// and the Rothfusz regression with its two adjustments where that form reaches 80 degF.
std::optional<double> HeatIndexF(double fahrenheit, double humidity);

double CelsiusToFahrenheit(double celsius);
double FahrenheitToCelsius(double fahrenheit);
