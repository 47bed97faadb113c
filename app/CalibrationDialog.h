#pragma once
// "Record" > "Calibration...": the calibration of the window's cable (records/Calibration.h): for
// humidity and for temperature none, an offset or two points from the certificate, the
// certificate's number and the date the next calibration is due. OK refuses two points with the
// same raw value and says why in the dialog.

#include "records/Calibration.h"

#include <QDialog>

class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QCheckBox;

class TCalibrationDialog : public QDialog {
public:
    explicit TCalibrationDialog(const TCalibration& calibration, QWidget* parent = nullptr);
    // The calibration as entered; none while it is not valid (`error` says why).
    std::optional<TCalibration> Entered(QString* error) const;
    void accept() override;

    struct TQuantityFields {
        QComboBox* kind = nullptr; // "None", "Offset", "Two points"
        QDoubleSpinBox *offset = nullptr, *raw1 = nullptr, *reference1 = nullptr, *raw2 = nullptr,
                       *reference2 = nullptr;
    };
    TQuantityFields humidity, temperature;
    QLineEdit* certificate = nullptr;
    QCheckBox* hasDue = nullptr;
    QDateEdit* due = nullptr;
    QLabel* problem = nullptr;
};
