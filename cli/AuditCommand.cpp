#include "cli/AuditCommand.h"

#include "cli/CliArgs.h"
#include "cli/CliEnvironment.h"
#include "cli/CliOutput.h"
#include "cli/ExitCodes.h"
#include "records/AuditLog.h"
#include "records/JournalStore.h"

int RunAudit(const QStringList& arguments, const TCliEnvironment& environment) {
    ICliOutput& output = *environment.output;
    const TParsedArgs args = ParseArgs(arguments, {});
    if (args.help) {
        output.Out(AuditUsage().toLocal8Bit());
        return kExitOk;
    }
    QString error = args.error;
    if (error.isEmpty() && args.positionals.size() > 1)
        error = QStringLiteral("audit takes at most one file");
    if (!error.isEmpty()) {
        ReportError(output, QStringLiteral("audit: %1 (try 'rx47-cli audit --help')").arg(error));
        return kExitUsage;
    }
    const QString path = args.positionals.isEmpty() ? TAuditLog(DefaultJournalFolder()).Path()
                                                    : args.positionals.front();
    const std::vector<TAuditEntry> entries = ReadAuditLog(path, error);
    QByteArray table = "When\tWho\tWhat\tOld\tNew\tWhy\n";
    for (const TAuditEntry& entry : entries)
        table += AuditLine(entry);
    output.Out(table);
    if (!error.isEmpty()) {
        ReportError(output, error);
        return kExitFailed;
    }
    return kExitOk;
}

QString AuditUsage() {
    return QStringLiteral(
        "Usage: rx47-cli audit [FILE]\n"
        "Prints the audit trail ($XDG_STATE_HOME/rx47/audit.txt, or FILE) as a tab-separated\n"
        "table: When, Who, What, Old, New, Why; a tab, line break or backslash in a value is\n"
        "written \\t, \\n, \\\\. Every change of a setting that affects what is recorded or\n"
        "alarmed is in it. 'rx47-cli verify FILE' checks that it was not altered. Exit code 1\n"
        "when it cannot be read (the entries before a damaged line are printed).\n");
}
