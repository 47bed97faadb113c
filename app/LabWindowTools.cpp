#include "app/LabWindowTools.h"

#include "app/CalibrationDialog.h"
#include "app/TFCOMM.h"
#include "base/FileWrite.h"
#include "display/LabReportPages.h"
#include "records/AlarmLimits.h"
#include "records/LabReport.h"

#include <QAction>
#include <QMenu>

TLabWindowTools::TLabWindowTools(TFCOMM& window) : QObject(&window), window_(window) {
    setObjectName(QStringLiteral("LabWindowTools"));
    Calibration1 = window.RecordMenu->addAction(QStringLiteral("Calibration..."));
    Calibration1->setObjectName(QStringLiteral("Calibration1"));
    Report1 = window.RecordMenu->addAction(QStringLiteral("Report..."));
    Report1->setObjectName(QStringLiteral("Report1"));
    connect(Calibration1, &QAction::triggered, this,
            [this] { window_.Guard([this] { CalibrationClick(); }); });
    connect(Report1, &QAction::triggered, this,
            [this] { window_.Guard([this] { ReportClick(); }); });
}

void TLabWindowTools::CalibrationClick() {
    TCalibrationDialog dialog(calibration_, &window_);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (const auto entered = dialog.Entered(nullptr))
        calibration_ = *entered;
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
    const TLabSource table{QStringLiteral("the window's records"), {}, window_.cds1.get()};
    const TLabReport report = MakeLabReport({table}, request);
    QString error = report.error;
    if (error.isEmpty()) {
        const QByteArray pdf = LabReportPdf(report, &error);
        if (!pdf.isEmpty())
            error = WriteWholeFile(*fileName, pdf);
    }
    if (error.isEmpty())
        window_.Dialogs().ShowMessage(QStringLiteral("Report saved to %1").arg(*fileName),
                                      TMessageIcon::Information);
    else
        window_.Dialogs().ShowMessage(QStringLiteral("No report: %1").arg(error),
                                      TMessageIcon::Error, QStringLiteral("Error"));
}
