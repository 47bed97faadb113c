#include "cli/ConvertCommand.h"

#include "cli/CliArgs.h"
#include "cli/CliEnvironment.h"
#include "cli/CliOutput.h"
#include "cli/ExitCodes.h"
#include "records/CsvExport.h"
#include "records/CsvImport.h"
#include "records/DataFiles.h"
#include "records/RecordTable.h"

int RunConvert(const QStringList& arguments, const TCliEnvironment& environment) {
    ICliOutput& output = *environment.output;
    const TParsedArgs args = ParseArgs(arguments, {});
    if (args.help) {
        output.Out(ConvertUsage().toLocal8Bit());
        return kExitOk;
    }
    QString error = args.error;
    if (error.isEmpty() && args.positionals.size() != 2)
        error = QStringLiteral("convert needs two file names, IN and OUT");
    if (!error.isEmpty()) {
        ReportError(output,
                    QStringLiteral("convert: %1 (try 'rx47-cli convert --help')").arg(error));
        return kExitUsage;
    }
    const QString& in = args.positionals[0];
    const QString& out = args.positionals[1];

    TRecordTable table;
    // The program's own CSV reads back; other names as the window's Open reads them.
    const TLoadOutcome loaded = IsCsvFileName(in)
                                    ? LoadCsvTable(in, CliDecimalSep(environment), table)
                                    : LoadTableFromFile(in, table);
    if (!loaded.ok) {
        // The window's one message, with the reason it keeps for diagnostics.
        ReportError(output, QStringLiteral("%1: %2 (%3)")
                                .arg(in, QLatin1String(kLoadFailedMessage), loaded.reason));
        return kExitFailed;
    }
    // What the reading left out of IN is a loss, said with exit code 1. A journal's unreadable
    // lines are skipped and the rest converted (that is how a damaged recording is restored);
    // anything else that would be lost leaves OUT as it was.
    const QString loss = LoadLossText(loaded, true);
    const bool restorable =
        loaded.skippedLines > 0 && loaded.zeroByteLine == 0 && !loaded.firstLineNotHeader;
    if (!loss.isEmpty() && !restorable) {
        ReportError(output, QStringLiteral("%1: %2; %3 not converted").arg(in, loss, out));
        return kExitFailed;
    }
    // A CSV's corrected values and derived quantities are not records: OUT gets the logger's
    // own values, and the user is told, so that they are never taken for corrected ones.
    if (!loaded.notKept.isEmpty())
        ReportError(output, QStringLiteral("%1: %2").arg(in, loaded.notKept));
    const auto restored = [&](int code) -> int {
        if (loss.isEmpty())
            return code;
        ReportError(output, QStringLiteral("%1: %2; the %3 records read are in %4")
                                .arg(in, loss)
                                .arg(loaded.recordsRead)
                                .arg(out));
        return kExitFailed;
    };
    if (IsCsvFileName(out)) {
        // Text tables and packets carry no received times: those cells stay empty.
        int64_t notNumbers = 0;
        const QString reason =
            ExportTableToCsv(table, out, TCsvStyle::ForDecimalSeparator(CliDecimalSep(environment)),
                             {}, &notNumbers);
        if (!reason.isEmpty()) {
            ReportError(output, QStringLiteral("%1: %2").arg(out, reason));
            return kExitFailed;
        }
        const int code = restored(kExitOk);
        if (notNumbers > 0) {
            ReportError(output, QStringLiteral("%1: converted with changes: %2 %3 no number where "
                                               "a number belongs, left empty")
                                    .arg(out)
                                    .arg(notNumbers)
                                    .arg(notNumbers == 1 ? QStringLiteral("value is")
                                                         : QStringLiteral("values are")));
            return kExitFailed;
        }
        return code;
    }
    const TSaveOutcome saved = SaveTableToFile(table, out);
    if (saved.kind != TSaveOutcome::TKind::Saved) {
        ReportError(output, saved.message);
        return kExitFailed;
    }
    // OUT is written, but not everything of IN is in it as it was: say what, and fail.
    TDataChanges changes = loaded.changes;
    changes += saved.changes;
    if (changes.Any()) {
        ReportError(
            output,
            QStringLiteral("%1: converted with changes: %2").arg(out, DataChangesText(changes)));
        restored(kExitFailed);
        return kExitFailed;
    }
    return restored(kExitOk);
}

QString ConvertUsage() {
    return QStringLiteral(
        "Usage: rx47-cli convert IN OUT\n"
        "Opens the data file IN and saves its records as OUT, as the window's Open and Save do.\n"
        "A name ending in .xml (any case) is an XML data packet, any other name a tab-separated\n"
        "text table; a name ending in .csv (any case) is the program's CSV: UTF-8 with a BOM, a\n"
        "header line, one line a record with humidity, temperature or dew point as numbers;\n"
        "semicolons and decimal commas where the locale writes numbers with a comma. A CSV IN "
        "must\n"
        "be one this program wrote (either style); its columns of corrected values and derived\n"
        "quantities (read --derived, --calibration) are checked, not kept: OUT holds the logger's\n"
        "own values, and standard error says so. A table value that is no number where the CSV\n"
        "wants one is left empty, counted on standard error, and the exit code is 1. A file that\n"
        "does not open is not converted (exit code 1) and OUT is left as it was; OUT is replaced\n"
        "only by a complete file. When a value cannot be kept as it was (longer than 20 "
        "characters,\n"
        "a character the code page lacks, a line break in a text table), OUT is written, standard\n"
        "error says how many values changed, and the exit code is 1. A text table IN whose first\n"
        "line is not the header, or whose reading stops at a zero byte, is not converted: "
        "standard\n"
        "error says what would be lost (exit code 1). A recording journal's lines that cannot be\n"
        "read are skipped, the rest converted, and standard error says which (exit code 1). OUT "
        "is\n"
        "refused while another program (a recording) holds it.\n");
}
