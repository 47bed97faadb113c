#include "app/CalibrationDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

QDoubleSpinBox* CalibrationNumber(double value) {
    auto* box = new QDoubleSpinBox;
    box->setRange(-200, 200);
    box->setDecimals(2);
    box->setValue(value);
    return box;
}

QGroupBox* QuantityGroup(const QString& title, const TCorrection& correction,
                         TCalibrationDialog::TQuantityFields& fields) {
    auto* group = new QGroupBox(title);
    auto* form = new QFormLayout(group);
    fields.kind = new QComboBox;
    fields.kind->addItems(
        {QStringLiteral("None"), QStringLiteral("Offset"), QStringLiteral("Two points")});
    fields.kind->setCurrentIndex(int(correction.kind));
    fields.offset = CalibrationNumber(correction.offset);
    fields.raw1 = CalibrationNumber(correction.raw1);
    fields.reference1 = CalibrationNumber(correction.reference1);
    fields.raw2 = CalibrationNumber(correction.raw2);
    fields.reference2 = CalibrationNumber(correction.reference2);
    form->addRow(QStringLiteral("Correction:"), fields.kind);
    form->addRow(QStringLiteral("Offset:"), fields.offset);
    auto* first = new QHBoxLayout;
    first->addWidget(fields.raw1);
    first->addWidget(new QLabel(QStringLiteral("reads as")));
    first->addWidget(fields.reference1);
    auto* second = new QHBoxLayout;
    second->addWidget(fields.raw2);
    second->addWidget(new QLabel(QStringLiteral("reads as")));
    second->addWidget(fields.reference2);
    form->addRow(QStringLiteral("Point 1 (logger, reference):"), first);
    form->addRow(QStringLiteral("Point 2 (logger, reference):"), second);
    const auto enable = [&fields](int kind) {
        fields.offset->setEnabled(kind == int(TCorrection::TKind::Offset));
        for (QDoubleSpinBox* box : {fields.raw1, fields.reference1, fields.raw2, fields.reference2})
            box->setEnabled(kind == int(TCorrection::TKind::TwoPoint));
    };
    enable(fields.kind->currentIndex());
    QObject::connect(fields.kind, &QComboBox::currentIndexChanged, group, enable);
    return group;
}

std::optional<TCorrection> CorrectionOf(const TCalibrationDialog::TQuantityFields& fields,
                                        QString* error) {
    switch (TCorrection::TKind(fields.kind->currentIndex())) {
    case TCorrection::TKind::None:
        return TCorrection{};
    case TCorrection::TKind::Offset:
        return TCorrection::Offset(fields.offset->value());
    case TCorrection::TKind::TwoPoint:
        break;
    }
    return TCorrection::TwoPoint(fields.raw1->value(), fields.reference1->value(),
                                 fields.raw2->value(), fields.reference2->value(), error);
}

} // namespace

TCalibrationDialog::TCalibrationDialog(const TCalibration& calibration, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("CalibrationDialog"));
    setWindowTitle(QStringLiteral("Calibration"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        QuantityGroup(QStringLiteral("Humidity (%RH)"), calibration.humidity, humidity));
    layout->addWidget(
        QuantityGroup(QString::fromUtf8("Temperature (°C)"), calibration.temperature, temperature));
    auto* certificateForm = new QFormLayout;
    certificate = new QLineEdit(calibration.certificate);
    hasDue = new QCheckBox(QStringLiteral("Next calibration due:"));
    hasDue->setChecked(calibration.due.isValid());
    due = new QDateEdit(calibration.due.isValid() ? calibration.due
                                                  : QDate::currentDate().addYears(1));
    due->setCalendarPopup(true);
    due->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    due->setEnabled(hasDue->isChecked());
    connect(hasDue, &QCheckBox::toggled, due, &QWidget::setEnabled);
    certificateForm->addRow(QStringLiteral("Certificate:"), certificate);
    certificateForm->addRow(hasDue, due);
    layout->addLayout(certificateForm);
    problem = new QLabel;
    problem->setStyleSheet(QStringLiteral("color: #c00000"));
    problem->setWordWrap(true);
    layout->addWidget(problem);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &TCalibrationDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

std::optional<TCalibration> TCalibrationDialog::Entered(QString* error) const {
    TCalibration calibration;
    QString reason;
    const auto humidityCorrection = CorrectionOf(humidity, &reason);
    if (!humidityCorrection) {
        if (error)
            *error = QStringLiteral("Humidity: ") + reason;
        return std::nullopt;
    }
    const auto temperatureCorrection = CorrectionOf(temperature, &reason);
    if (!temperatureCorrection) {
        if (error)
            *error = QStringLiteral("Temperature: ") + reason;
        return std::nullopt;
    }
    calibration.humidity = *humidityCorrection;
    calibration.temperature = *temperatureCorrection;
    calibration.certificate = certificate->text().trimmed();
    if (hasDue->isChecked())
        calibration.due = due->date();
    return calibration;
}

void TCalibrationDialog::accept() {
    QString error;
    if (!Entered(&error)) {
        problem->setText(error);
        return;
    }
    QDialog::accept();
}
