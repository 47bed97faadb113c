#include "app/LabWindowTools.h"

#include "app/CalibrationDialog.h"
#include "app/DerivedChartWindow.h"
#include "app/TFCOMM.h"
#include "base/FileWrite.h"
#include "control/FileController.h"
#include "display/LabReportPages.h"
#include "records/AlarmLimits.h"
#include "records/LabReport.h"
#include "records/LabSummaryText.h"
#include "records/LabTable.h"
#include "records/LoggingPolicy.h"

#include <QAction>
#include <QActionGroup>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QVBoxLayout>

TLabWindowTools::TLabWindowTools(TFCOMM& window) : QObject(&window), window_(window) {
    setObjectName(QStringLiteral("LabWindowTools"));
    Calibration1 = window.RecordMenu->addAction(QStringLiteral("Calibration..."));
    Calibration1->setObjectName(QStringLiteral("Calibration1"));
    CorrectedReadout1 = window.RecordMenu->addAction(QStringLiteral("Corrected Readout"));
    CorrectedReadout1->setObjectName(QStringLiteral("CorrectedReadout1"));
    CorrectedReadout1->setCheckable(true);
    // In the readout panel's free corner, right of the logger's time.
    CorrectedLine = new QLabel(window.Panel1);
    CorrectedLine->setObjectName(QStringLiteral("CorrectedLine"));
    CorrectedLine->setGeometry(186, 94, 120, 32);
    QFont small = CorrectedLine->font();
    small.setPixelSize(11);
    CorrectedLine->setFont(small);
    CorrectedLine->hide();
    connect(CorrectedReadout1, &QAction::toggled, this, [this](bool on) {
        CorrectedLine->setText(CorrectedText());
        CorrectedLine->setVisible(on);
        const QString off = QStringLiteral("off"), shown = QStringLiteral("on");
        window_.AuditChange(QStringLiteral("corrected readout"), on ? off : shown,
                            on ? shown : off);
    });
    LabStatistics1 = window.RecordMenu->addAction(QStringLiteral("Lab Statistics..."));
    LabStatistics1->setObjectName(QStringLiteral("LabStatistics1"));
    Report1 = window.RecordMenu->addAction(QStringLiteral("Report..."));
    Report1->setObjectName(QStringLiteral("Report1"));
    // The derived chart's choice: "None" keeps to the trend chart alone.
    QMenu* derived = window.RecordMenu->addMenu(QStringLiteral("Derived Chart"));
    derived->setObjectName(QStringLiteral("DerivedChartMenu"));
    auto* group = new QActionGroup(derived);
    DerivedNone1 = derived->addAction(QStringLiteral("None"));
    DerivedNone1->setObjectName(QStringLiteral("DerivedNone1"));
    DerivedNone1->setCheckable(true);
    DerivedNone1->setChecked(true);
    group->addAction(DerivedNone1);
    connect(DerivedNone1, &QAction::triggered, this, [this] { SetDerivedChoice(std::nullopt); });
    for (TDerivedChoice choice : kDerivedChoices) {
        QAction* item = derived->addAction(DerivedChoiceName(choice));
        item->setCheckable(true);
        group->addAction(item);
        DerivedChoices1.push_back(item);
        connect(item, &QAction::triggered, this,
                [this, choice] { window_.Guard([&] { SetDerivedChoice(choice); }); });
    }
    connect(Calibration1, &QAction::triggered, this,
            [this] { window_.Guard([this] { CalibrationClick(); }); });
    connect(LabStatistics1, &QAction::triggered, this,
            [this] { window_.Guard([this] { LabStatisticsClick(); }); });
    connect(Report1, &QAction::triggered, this,
            [this] { window_.Guard([this] { ReportClick(); }); });
}

void TLabWindowTools::SetCalibration(const TCalibration& calibration) {
    calibration_ = calibration;
    if (derivedWindow_ && derivedChoice_)
        derivedWindow_->Show(*derivedChoice_, ActiveCalibration());
}

void TLabWindowTools::ChangeCalibration(const TCalibration& calibration) {
    const TCalibration old = calibration_;
    SetCalibration(calibration);
    if (!(old == calibration))
        window_.AuditChange(QStringLiteral("calibration"), CalibrationAuditText(old),
                            CalibrationAuditText(calibration));
}

void TLabWindowTools::SetDerivedChoice(std::optional<TDerivedChoice> choice) {
    derivedChoice_ = choice;
    QAction* item = choice ? DerivedChoices1[size_t(*choice)] : DerivedNone1;
    item->setChecked(true);
    if (!choice) {
        if (derivedWindow_)
            derivedWindow_->hide();
        return;
    }
    if (!derivedWindow_) {
        derivedWindow_ = new TDerivedChartWindow(track_, &window_);
        derivedWindow_->closed = [this] {
            derivedChoice_.reset();
            DerivedNone1->setChecked(true);
        };
    }
    derivedWindow_->Show(*choice, ActiveCalibration());
}

void TLabWindowTools::RecordAppended(const TReading& reading) {
    if (!reading.Measurement)
        return;
    TMeasurement measurement = *reading.Measurement;
    measurement.Received = reading.Received;
    track_.Add(measurement);
    if (derivedWindow_ && derivedChoice_)
        derivedWindow_->Appended();
}

void TLabWindowTools::RecordsOpened(const TDerivedTrack& opened, int64_t count, bool replaced) {
    if (replaced)
        track_.Clear();
    track_.Append(opened, count);
    if (derivedWindow_ && derivedChoice_)
        derivedWindow_->Refresh();
}

void TLabWindowTools::RecordsCleared() {
    track_.Clear();
    if (derivedWindow_ && derivedChoice_)
        derivedWindow_->Refresh();
}

void TLabWindowTools::CalibrationClick() {
    TCalibrationDialog dialog(calibration_, &window_);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (const auto entered = dialog.Entered(nullptr))
        ChangeCalibration(*entered);
    if (calibration_.Overdue(QDate::currentDate()))
        window_.Dialogs().ShowMessage(QStringLiteral("The calibration was due on %1.")
                                          .arg(calibration_.due.toString(Qt::ISODate)),
                                      TMessageIcon::Information);
}

void TLabWindowTools::ReportClick() {
    if (window_.cds1->IsEmpty()) {
        window_.Dialogs().ShowMessage(QStringLiteral("No records to report on."),
                                      TMessageIcon::Information);
        return;
    }
    TFileDialogRequest ask;
    ask.caption = QStringLiteral("Report");
    ask.filter = QStringLiteral("PDF File(*.pdf)|*.pdf");
    ask.defaultExtension = QStringLiteral("pdf");
    ask.confirmOverwrite = true;
    const std::optional<QString> fileName = window_.Dialogs().AskSaveFileName(ask);
    if (!fileName)
        return;

    TLabReportRequest request;
    request.quantity = window_.PlottedQuantity();
    const TAlarmLimits& limits = window_.Alarm->Limits();
    if (limits.maxOn)
        request.limits.max = limits.max;
    if (limits.minOn)
        request.limits.min = limits.min;
    if (calibration_.Active() || !calibration_.certificate.isEmpty() || calibration_.due.isValid())
        request.calibration = calibration_;
    request.today = QDate::currentDate();
    request.derived = true; // the derived quantities' figures, as the Lab Statistics show them
    // Made, drawn and written by the file worker: readings that come meanwhile wait and follow.
    const auto write = [request, name = *fileName](const TRecordTable& records) {
        const TLabSource table{QStringLiteral("the window's records"), {}, &records};
        const TLabReport report = MakeLabReport({table}, request);
        QString error = report.error;
        if (error.isEmpty()) {
            const QByteArray pdf = LabReportPdf(report, &error);
            if (!pdf.isEmpty())
                error = WriteWholeFile(name, pdf);
        }
        return error;
    };
    const bool started = window_.Files->WriteFromTable(
        *fileName, write, [this, name = *fileName](const QString& error) {
            window_.Guard([&] {
                if (error.isEmpty())
                    window_.Dialogs().ShowMessage(QStringLiteral("Report saved to %1").arg(name),
                                                  TMessageIcon::Information);
                else
                    window_.Dialogs().ShowMessage(QStringLiteral("No report: %1").arg(error),
                                                  TMessageIcon::Error, QStringLiteral("Error"));
            });
        });
    if (!started)
        window_.Dialogs().ShowMessage(
            QStringLiteral(
                "No report: a file is being read or written; try again when it is done."),
            TMessageIcon::Information);
}

QStringList TLabWindowTools::LabStatisticsLines() const {
    const TQuantity quantity = window_.PlottedQuantity();
    TLabLimits limits;
    const TAlarmLimits& alarm = window_.Alarm->Limits();
    if (alarm.maxOn)
        limits.max = alarm.max;
    if (alarm.minOn)
        limits.min = alarm.min;
    const TCalibration* calibration = calibration_.Active() ? &calibration_ : nullptr;
    const TLabTableRun run = LabStatisticsOfTable(*window_.cds1, quantity, limits, calibration);
    QStringList lines;
    lines << (quantity == TQuantity::Humidity ? QStringLiteral("%RH") : QStringLiteral("Temp")) +
                 QStringLiteral(" over the table's records, limits from the alarm panel")
          << QStringLiteral("Calibration: %1%2")
                 .arg(CalibrationStatusText(calibration_, QDate::currentDate()),
                      calibration ? QStringLiteral("; corrected values") : QString());
    lines += LabSummaryLines(run.summary, quantity, run.unit);
    if (derivedChoice_) {
        const TDerivedChoice choice = *derivedChoice_;
        lines << QString()
              << QStringLiteral("%1 over the %2 readings recorded since New%3")
                     .arg(DerivedChoiceName(choice))
                     .arg(track_.Count())
                     .arg(calibration ? QStringLiteral(", from corrected values") : QString())
              << LabSummaryLines(track_.Statistics(choice, calibration),
                                 DerivedChoiceUnit(choice, track_.Unit()));
    }
    return lines;
}

void TLabWindowTools::LabStatisticsClick() {
    QDialog dialog(&window_);
    dialog.setObjectName(QStringLiteral("LabStatisticsDialog"));
    dialog.setWindowTitle(QStringLiteral("Lab Statistics"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* text = new QPlainTextEdit(LabStatisticsLines().join(QLatin1Char('\n')));
    text->setReadOnly(true);
    text->setMinimumSize(520, 320);
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.exec();
}

QString TLabWindowTools::CorrectedText() const {
    if (!calibration_.Active())
        return QStringLiteral("Corrected:\nno calibration set");
    if (!window_.LastMeasurement)
        return QStringLiteral("Corrected:\nno reading yet");
    const TCalibratedReading corrected = Calibrate(calibration_, *window_.LastMeasurement);
    QStringList figures;
    if (corrected.humidity)
        figures << QString::number(corrected.humidity->value, 'f', 1) + QStringLiteral("%RH") +
                       (corrected.humidity->clamped ? QStringLiteral("!") : QString());
    if (corrected.temperature)
        figures << QString::number(corrected.temperature->value, 'f', 1) +
                       (window_.LastMeasurement->Unit == TDegreeUnit::Fahrenheit
                            ? QString::fromUtf8("°F")
                            : QString::fromUtf8("°C"));
    return QStringLiteral("Corrected:\n") +
           (figures.isEmpty() ? QStringLiteral("no value") : figures.join(QLatin1Char(' ')));
}

void TLabWindowTools::ReadingDecoded() {
    if (CorrectedReadout1->isChecked())
        CorrectedLine->setText(CorrectedText());
}
