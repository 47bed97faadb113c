#include "cli/LabFields.h"

#include "cli/ReadingFormats.h"
#include "records/DerivedQuantities.h"

namespace {

struct TLabFigures {
    TDerivedQuantities derived;
    std::optional<TCorrectedValue> humidity, temperature; // with a calibration
    bool corrected = false, clamped = false;
};

TLabFigures FiguresOf(const TReadingValues& values, const TLabOutput& lab) {
    const TMeasurement& measurement = values.measurement;
    TLabFigures figures;
    if (lab.calibration) {
        const TCalibratedReading calibrated = Calibrate(*lab.calibration, measurement);
        figures.humidity = calibrated.humidity;
        figures.temperature = calibrated.temperature;
        figures.corrected = (calibrated.humidity && calibrated.humidity->corrected) ||
                            (calibrated.temperature && calibrated.temperature->corrected);
        figures.clamped = calibrated.humidity && calibrated.humidity->clamped;
    }
    if (!lab.derived)
        return figures;
    if (figures.corrected && measurement.Second == TSecondQuantity::Temperature) {
        std::optional<double> celsius;
        if (figures.temperature)
            celsius = measurement.Unit == TDegreeUnit::Fahrenheit
                          ? (figures.temperature->value - 32.0) * 5.0 / 9.0
                          : figures.temperature->value;
        figures.derived = DeriveQuantities(figures.humidity ? std::optional(figures.humidity->value)
                                                            : std::nullopt,
                                           celsius, measurement.Unit);
    } else {
        figures.derived = DeriveQuantities(measurement);
    }
    return figures;
}

QByteArray LabNumber(const std::optional<double>& value, int decimals) {
    return value ? QByteArray::number(*value, 'f', decimals) : QByteArray();
}

QByteArray JsonValue(const std::optional<double>& value, int decimals) {
    return value ? LabNumber(value, decimals) : QByteArray("null");
}

QByteArray UnitSuffix(const TReadingValues& values) {
    return values.measurement.Unit == TDegreeUnit::Fahrenheit ? "_F" : "_C";
}

bool OwnDewPoint(const TReadingValues& values) {
    return values.measurement.Second == TSecondQuantity::DewPoint;
}

QByteArray LabBool(bool value) {
    return value ? "true" : "false";
}

std::optional<double> ValueOf(const std::optional<TCorrectedValue>& corrected) {
    return corrected ? std::optional(corrected->value) : std::nullopt;
}

} // namespace

QByteArray LabJsonMembers(const TReadingValues& values, const TLabOutput& lab) {
    const TLabFigures f = FiguresOf(values, lab);
    const QByteArray unit = UnitSuffix(values);
    QByteArray out;
    if (lab.calibration)
        out += ",\"humidity_corrected\":" + JsonValue(ValueOf(f.humidity), 2) + ",\"temperature" +
               unit + "_corrected\":" + JsonValue(ValueOf(f.temperature), 2) +
               ",\"humidity_clamped\":" + LabBool(f.clamped);
    if (lab.derived)
        out += (OwnDewPoint(values)
                    ? QByteArray() // the reading's own key holds it already
                    : ",\"dew_point" + unit + "\":" + JsonValue(f.derived.dewPoint, 2)) +
               ",\"dew_point_computed\":" + LabBool(f.derived.dewPointComputed) +
               ",\"absolute_humidity_g_m3\":" + JsonValue(f.derived.absoluteHumidity, 2) +
               ",\"vapour_pressure_deficit_kPa\":" + JsonValue(f.derived.vapourPressureDeficit, 3) +
               ",\"heat_index" + unit + "\":" + JsonValue(f.derived.heatIndex, 2);
    out += ",\"corrected\":" + LabBool(f.corrected);
    return out;
}

QByteArray LabInfluxFields(const TReadingValues& values, const TLabOutput& lab) {
    const TLabFigures f = FiguresOf(values, lab);
    const QByteArray unit = UnitSuffix(values);
    QByteArray out;
    const auto field = [&out](const QByteArray& key, const std::optional<double>& value,
                              int decimals) {
        if (value)
            out += key + '=' + LabNumber(value, decimals) + ',';
    };
    if (lab.calibration) {
        field("humidity_corrected", ValueOf(f.humidity), 2);
        field("temperature" + unit + "_corrected", ValueOf(f.temperature), 2);
        out += "humidity_clamped=" + LabBool(f.clamped) + ',';
    }
    if (lab.derived) {
        if (!OwnDewPoint(values))
            field("dew_point" + unit, f.derived.dewPoint, 2);
        if (f.derived.dewPoint)
            out += "dew_point_computed=" + LabBool(f.derived.dewPointComputed) + ',';
        field("absolute_humidity_g_m3", f.derived.absoluteHumidity, 2);
        field("vapour_pressure_deficit_kPa", f.derived.vapourPressureDeficit, 3);
        field("heat_index" + unit, f.derived.heatIndex, 2);
    }
    return out + "corrected=" + LabBool(f.corrected) + ',';
}

QByteArray LabMetricsText(const TReadingValues& values, const TLabOutput& lab,
                          const QByteArray& labels) {
    const TLabFigures f = FiguresOf(values, lab);
    const bool fahrenheit = values.measurement.Unit == TDegreeUnit::Fahrenheit;
    const auto celsius = [fahrenheit](std::optional<double> degrees) {
        return degrees && fahrenheit ? std::optional((*degrees - 32.0) * 5.0 / 9.0) : degrees;
    };
    QByteArray text;
    const auto gauge = [&](const char* name, const char* help, std::optional<double> value,
                           int decimals) {
        if (!value)
            return;
        text += QByteArray("# HELP ") + name + ' ' + help + "\n# TYPE " + name + " gauge\n" + name +
                '{' + labels + "} " + QByteArray::number(*value, 'f', decimals) + '\n';
    };
    if (lab.derived) {
        if (f.derived.dewPointComputed)
            gauge("rx47_computed_dew_point_celsius",
                  "Dew point computed from the last reading's humidity and temperature.",
                  celsius(f.derived.dewPoint), 4);
        gauge("rx47_absolute_humidity_grams_per_cubic_metre",
              "Water vapour per cubic metre of air, from the last reading.",
              f.derived.absoluteHumidity, 4);
        gauge("rx47_vapour_pressure_deficit_pascals",
              "Vapour pressure deficit of the last reading.",
              f.derived.vapourPressureDeficit
                  ? std::optional(*f.derived.vapourPressureDeficit * 1000.0)
                  : std::nullopt,
              1);
        gauge("rx47_heat_index_celsius", "Heat index (NWS) of the last reading.",
              celsius(f.derived.heatIndex), 4);
    }
    if (lab.calibration) {
        if (f.temperature && f.temperature->corrected)
            gauge("rx47_corrected_temperature_celsius",
                  "Temperature of the last reading with the calibration applied.",
                  celsius(f.temperature->value), 4);
        if (f.humidity && f.humidity->corrected)
            gauge("rx47_corrected_relative_humidity_ratio",
                  "Relative humidity of the last reading with the calibration applied, 0 to 1.",
                  f.humidity->value / 100.0, 5);
    }
    return text;
}

TCsvExtras LabCsvExtras(const TLabOutput* lab) {
    return lab ? TCsvExtras{lab->calibration.has_value(), lab->derived} : TCsvExtras{};
}

TCsvLabCells LabCsvCells(const TReadingValues& values, const TLabOutput& lab) {
    const TLabFigures f = FiguresOf(values, lab);
    TCsvLabCells cells;
    cells.humidityCorrected = ValueOf(f.humidity);
    cells.temperatureCorrected = ValueOf(f.temperature);
    cells.humidityClamped = f.clamped;
    if (f.derived.dewPointComputed)
        cells.computedDewPoint = f.derived.dewPoint;
    cells.absoluteHumidity = f.derived.absoluteHumidity;
    cells.vapourPressureDeficit = f.derived.vapourPressureDeficit;
    cells.heatIndex = f.derived.heatIndex;
    cells.corrected = f.corrected;
    return cells;
}
