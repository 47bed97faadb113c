#include "records/Calibration.h"

#include "records/Psychrometrics.h"

#include <QSettings>
#include <algorithm>

TCorrection TCorrection::Offset(double offset) {
    TCorrection correction;
    correction.kind = TKind::Offset;
    correction.offset = offset;
    return correction;
}

std::optional<TCorrection> TCorrection::TwoPoint(double raw1, double reference1, double raw2,
                                                 double reference2, QString* error) {
    if (raw1 == raw2) {
        if (error)
            *error = QStringLiteral("the two calibration points have the same raw value %1: "
                                    "they give no line")
                         .arg(raw1);
        return std::nullopt;
    }
    TCorrection correction;
    correction.kind = TKind::TwoPoint;
    correction.raw1 = raw1;
    correction.reference1 = reference1;
    correction.raw2 = raw2;
    correction.reference2 = reference2;
    return correction;
}

double TCorrection::Apply(double raw) const {
    switch (kind) {
    case TKind::None:
        break;
    case TKind::Offset:
        return raw + offset;
    case TKind::TwoPoint:
        return reference1 + (raw - raw1) * (reference2 - reference1) / (raw2 - raw1);
    }
    return raw;
}

TCorrectedValue CorrectHumidity(const TCalibration& calibration, double humidity) {
    if (!calibration.humidity.Active())
        return {humidity, false, false};
    const double corrected = calibration.humidity.Apply(humidity);
    const double held = std::clamp(corrected, 0.0, 100.0);
    return {held, true, held != corrected};
}

TCorrectedValue CorrectTemperature(const TCalibration& calibration, double value,
                                   TDegreeUnit unit) {
    if (!calibration.temperature.Active())
        return {value, false, false};
    if (unit == TDegreeUnit::Celsius)
        return {calibration.temperature.Apply(value), true, false};
    const double celsius = calibration.temperature.Apply(FahrenheitToCelsius(value));
    return {CelsiusToFahrenheit(celsius), true, false};
}

TCalibratedReading Calibrate(const TCalibration& calibration, const TMeasurement& measurement) {
    TCalibratedReading reading;
    if (const auto humidity = measurement.Humidity())
        reading.humidity = CorrectHumidity(calibration, *humidity);
    if (const auto temperature = measurement.Temperature())
        reading.temperature = CorrectTemperature(calibration, *temperature, measurement.Unit);
    return reading;
}

QString CalibrationStatusText(const TCalibration& calibration, const QDate& today) {
    if (!calibration.Active() && calibration.certificate.isEmpty() && !calibration.due.isValid())
        return QStringLiteral("no calibration");
    QStringList parts;
    if (!calibration.Active())
        parts << QStringLiteral("no correction");
    parts << QStringLiteral("certificate %1")
                 .arg(calibration.certificate.isEmpty() ? QStringLiteral("not given")
                                                        : calibration.certificate);
    if (calibration.due.isValid()) {
        QString due = QStringLiteral("due %1").arg(calibration.due.toString(Qt::ISODate));
        if (calibration.Overdue(today))
            due += QStringLiteral(" (passed)");
        parts << due;
    }
    return parts.join(QStringLiteral(", "));
}

namespace {

QString CorrectionAuditText(const TCorrection& correction, const char* unit) {
    const auto number = [](double value) { return QString::number(value, 'g', 10); };
    if (correction.kind == TCorrection::TKind::Offset)
        return QStringLiteral("offset %1%2 %3")
            .arg(correction.offset >= 0 ? QStringLiteral("+") : QString(),
                 number(correction.offset), QLatin1String(unit));
    return QStringLiteral("%1 -> %2, %3 -> %4 %5")
        .arg(number(correction.raw1), number(correction.reference1), number(correction.raw2),
             number(correction.reference2), QLatin1String(unit));
}

} // namespace

QString CalibrationAuditText(const TCalibration& calibration) {
    QStringList parts;
    if (calibration.humidity.Active())
        parts << QStringLiteral("humidity ") + CorrectionAuditText(calibration.humidity, "%RH");
    if (calibration.temperature.Active())
        parts << QStringLiteral("temperature ") +
                     CorrectionAuditText(calibration.temperature, "degC");
    if (!calibration.certificate.isEmpty())
        parts << QStringLiteral("certificate ") + calibration.certificate;
    if (calibration.due.isValid())
        parts << QStringLiteral("due ") + calibration.due.toString(Qt::ISODate);
    return parts.isEmpty() ? QStringLiteral("none") : parts.join(QStringLiteral("; "));
}

namespace {

const char* const kPointKeys[] = {"raw1", "reference1", "raw2", "reference2"};

bool KnownKey(const QString& key) {
    if (key == QLatin1String("certificate") || key == QLatin1String("due"))
        return true;
    for (const char* quantity : {"humidity-", "temperature-"}) {
        if (key == QLatin1String(quantity) + QLatin1String("offset"))
            return true;
        for (const char* point : kPointKeys) {
            if (key == QLatin1String(quantity) + QLatin1String(point))
                return true;
        }
    }
    return false;
}

// One quantity's correction from its keys; false with `error` set when they are wrong.
bool ParseCorrection(const QMap<QString, QString>& keys, const QString& quantity,
                     TCorrection& correction, QString* error) {
    const auto number = [&](const QString& key, double& value) {
        bool ok = false;
        value = keys.value(key).trimmed().toDouble(&ok);
        if (!ok && error)
            *error = QStringLiteral("%1: '%2' is not a number").arg(key, keys.value(key));
        return ok;
    };
    const QString offsetKey = quantity + QLatin1String("-offset");
    int pointsGiven = 0;
    for (const char* point : kPointKeys)
        pointsGiven += keys.contains(quantity + '-' + QLatin1String(point)) ? 1 : 0;
    if (keys.contains(offsetKey) && pointsGiven > 0) {
        if (error)
            *error = QStringLiteral("%1: give an offset or two points, not both").arg(quantity);
        return false;
    }
    if (keys.contains(offsetKey)) {
        double offset = 0;
        if (!number(offsetKey, offset))
            return false;
        correction = TCorrection::Offset(offset);
        return true;
    }
    if (pointsGiven == 0)
        return true;
    if (pointsGiven < 4) {
        if (error)
            *error = QStringLiteral("%1: two-point calibration needs %1-raw1, %1-reference1, "
                                    "%1-raw2 and %1-reference2")
                         .arg(quantity);
        return false;
    }
    double values[4] = {};
    for (int i = 0; i < 4; ++i) {
        if (!number(quantity + '-' + QLatin1String(kPointKeys[i]), values[i]))
            return false;
    }
    QString reason;
    const auto twoPoint =
        TCorrection::TwoPoint(values[0], values[1], values[2], values[3], &reason);
    if (!twoPoint) {
        if (error)
            *error = quantity + QLatin1String(": ") + reason;
        return false;
    }
    correction = *twoPoint;
    return true;
}

} // namespace

std::optional<TCalibration> ParseCalibration(const QMap<QString, QString>& keys, QString* error) {
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        if (!KnownKey(it.key())) {
            if (error)
                *error = QStringLiteral("unknown calibration key '%1'").arg(it.key());
            return std::nullopt;
        }
    }
    TCalibration calibration;
    if (!ParseCorrection(keys, QStringLiteral("humidity"), calibration.humidity, error) ||
        !ParseCorrection(keys, QStringLiteral("temperature"), calibration.temperature, error))
        return std::nullopt;
    calibration.certificate = keys.value(QStringLiteral("certificate")).trimmed();
    if (keys.contains(QStringLiteral("due"))) {
        const QString text = keys.value(QStringLiteral("due")).trimmed();
        calibration.due = QDate::fromString(text, Qt::ISODate);
        if (!calibration.due.isValid()) {
            if (error)
                *error = QStringLiteral("due: '%1' is not a date (YYYY-MM-DD)").arg(text);
            return std::nullopt;
        }
    }
    return calibration;
}

QString CalibrationSection(const QString& logger) {
    return logger + QStringLiteral(".calibration");
}

std::optional<TCalibration> ReadCalibration(QSettings& settings, const QString& group,
                                            QString* error) {
    QMap<QString, QString> keys;
    settings.beginGroup(group);
    for (const QString& key : settings.childKeys()) {
        const QVariant value = settings.value(key);
        // An unquoted comma makes a list in an INI file: put it back as it was written.
        keys.insert(key, value.typeId() == QMetaType::QStringList
                             ? value.toStringList().join(QLatin1Char(','))
                             : value.toString());
    }
    settings.endGroup();
    QString reason;
    auto calibration = ParseCalibration(keys, &reason);
    if (!calibration && error)
        *error = QStringLiteral("[%1] %2").arg(group, reason);
    return calibration;
}
