// "Export CSV...": the record table as a spreadsheet file.

#include "app/TFCOMM.h"

#include "records/CsvExport.h"
#include "records/RecordTable.h"

void TFCOMM::ExportCsvClick() {
    TFileDialogRequest request;
    request.caption = QStringLiteral("Export CSV");
    request.filter = QStringLiteral("CSV File(*.csv)|*.csv");
    request.defaultExtension = QStringLiteral("csv");
    request.confirmOverwrite = true;
    const std::optional<QString> fileName = Dialogs().AskSaveFileName(request);
    if (!fileName)
        return;
    int64_t notNumbers = 0;
    const QString reason = ExportTableToCsv(
        *cds1, *fileName, TCsvStyle::ForDecimalSeparator(DecimalSep), {}, &notNumbers);
    if (reason.isEmpty() && notNumbers > 0)
        Dialogs().ShowMessage(
            QStringLiteral("Exported %1 records to %2; %3 %4 no number where a "
                           "number belongs and left empty")
                .arg(cds1->Count())
                .arg(*fileName)
                .arg(notNumbers)
                .arg(notNumbers == 1 ? QStringLiteral("value is") : QStringLiteral("values are")),
            TMessageIcon::Information);
    else if (reason.isEmpty())
        Dialogs().ShowMessage(
            QStringLiteral("Exported %1 records to %2").arg(cds1->Count()).arg(*fileName),
            TMessageIcon::Information);
    else
        Dialogs().ShowMessage(QStringLiteral("Could not export to %1: %2").arg(*fileName, reason),
                              TMessageIcon::Error, QStringLiteral("Error"));
}
