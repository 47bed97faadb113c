#pragma once
// Calibration of one logger: a correction for humidity and one for temperature, each none, an
// offset or a two-point line through (raw, reference) pairs from a certificate, with the
// certificate's number and the date the next calibration is due. Stored readings keep the
// logger's own values; corrected values are made beside them wherever an output asks, and say so.
//
// Temperature corrections are in degC; a reading in degF is corrected in degC and shown in degF
// again. A corrected humidity is kept within 0 to 100 %RH and flagged when it had to be. A
// dew-point reading of the logger is not a temperature: no correction applies to it.

#include "records/Measurement.h"

#include <QDate>
#include <QMap>
#include <QString>
#include <optional>

class QSettings;

struct TCorrection {
    enum class TKind { None, Offset, TwoPoint };
    TKind kind = TKind::None;
    double offset = 0;               // Offset: reference = raw + offset
    double raw1 = 0, reference1 = 0; // TwoPoint: the line through both points
    double raw2 = 0, reference2 = 0;

    static TCorrection Offset(double offset);
    // Two points with equal raw values give no line: none, and `error` says why.
    static std::optional<TCorrection> TwoPoint(double raw1, double reference1, double raw2,
                                               double reference2, QString* error);
    bool Active() const { return kind != TKind::None; }
    double Apply(double raw) const;
    bool operator==(const TCorrection&) const = default;
};

struct TCalibration {
    TCorrection humidity;
    TCorrection temperature; // degC
    QString certificate;
    QDate due; // invalid: none given

    bool Active() const { return humidity.Active() || temperature.Active(); }
    bool Overdue(const QDate& today) const { return due.isValid() && due < today; }
    bool operator==(const TCalibration&) const = default;
};

struct TCorrectedValue {
    double value = 0;
    bool corrected = false; // a correction was applied
    bool clamped = false;   // humidity: the correction went past 0 or 100 %RH and was held there
    bool operator==(const TCorrectedValue&) const = default;
};

struct TCalibratedReading {
    std::optional<TCorrectedValue> humidity;    // %RH
    std::optional<TCorrectedValue> temperature; // in the reading's unit; none for a dew point
    bool operator==(const TCalibratedReading&) const = default;
};

TCalibratedReading Calibrate(const TCalibration& calibration, const TMeasurement& measurement);
TCorrectedValue CorrectHumidity(const TCalibration& calibration, double humidity);
TCorrectedValue CorrectTemperature(const TCalibration& calibration, double value, TDegreeUnit unit);

// "certificate C-123, due 2027-03-01" or, once that date has passed on `today`,
// "certificate C-123, due 2027-03-01 (passed)"; "no calibration" when nothing applies.
QString CalibrationStatusText(const TCalibration& calibration, const QDate& today);

// The whole calibration on one line, for the audit trail: "none", or its corrections, the
// certificate and the due date, e.g. "humidity offset +2 %RH; temperature 20 -> 20.3,
// 30 -> 30.1 degC; certificate C-123; due 2027-03-01".
QString CalibrationAuditText(const TCalibration& calibration);

// The keys of one logger's calibration section of a settings file (the INI file of
// `rx47-cli serve`, or one of its own), named [NAME.calibration] after the logger:
//   humidity-offset, or humidity-raw1, humidity-reference1, humidity-raw2, humidity-reference2;
//   temperature-offset, or temperature-raw1 ... temperature-reference2 (degC);
//   certificate; due (YYYY-MM-DD).
// An unknown key, a value that is not a number or date, an offset beside points, incomplete or
// equal points: no calibration, and `error` says which key and why.
std::optional<TCalibration> ParseCalibration(const QMap<QString, QString>& keys, QString* error);
// "fridge-1.calibration": the section of the logger `logger`.
QString CalibrationSection(const QString& logger);
// The same from the group `group` of a settings file ("[fridge-1.calibration]" in an INI file).
std::optional<TCalibration> ReadCalibration(QSettings& settings, const QString& group,
                                            QString* error);
