// "Export CSV...": the record table as a spreadsheet file.

#include "app/TFCOMM.h"

#include "control/FileController.h"
#include "records/CsvExport.h"
#include "records/RecordTable.h"

void TFCOMM::ExportCsvClick() {
    if (FileWorkRunning())
        return; // its menu item is disabled meanwhile
    TFileDialogRequest request;
    request.caption = QStringLiteral("Export CSV");
    request.filter = QStringLiteral("CSV File(*.csv)|*.csv");
    request.defaultExtension = QStringLiteral("csv");
    request.confirmOverwrite = true;
    const std::optional<QString> fileName = Dialogs().AskSaveFileName(request);
    if (!fileName)
        return;
    // Written off the event thread; readings that arrive meanwhile wait and are recorded after.
    Files->ExportCsv(*fileName, TCsvStyle::ForDecimalSeparator(DecimalSep),
                     [this, name = *fileName](const TFileController::TExported& exported) {
                         Guard([&] { ShowExportOutcome(name, exported); });
                     });
}

void TFCOMM::ShowExportOutcome(const QString& fileName,
                               const TFileController::TExported& exported) {
    if (exported.reason.isEmpty() && exported.notNumbers > 0)
        Dialogs().ShowMessage(QStringLiteral("Exported %1 records to %2; %3 %4 no number where a "
                                             "number belongs and left empty")
                                  .arg(exported.records)
                                  .arg(fileName)
                                  .arg(exported.notNumbers)
                                  .arg(exported.notNumbers == 1 ? QStringLiteral("value is")
                                                                : QStringLiteral("values are")),
                              TMessageIcon::Information);
    else if (exported.reason.isEmpty())
        Dialogs().ShowMessage(
            QStringLiteral("Exported %1 records to %2").arg(exported.records).arg(fileName),
            TMessageIcon::Information);
    else
        Dialogs().ShowMessage(
            QStringLiteral("Could not export to %1: %2").arg(fileName, exported.reason),
            TMessageIcon::Error, QStringLiteral("Error"));
}
