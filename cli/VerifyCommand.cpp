#include "cli/VerifyCommand.h"

#include "cli/CliArgs.h"
#include "cli/CliEnvironment.h"
#include "cli/CliOutput.h"
#include "cli/ExitCodes.h"
#include "records/ChainKey.h"
#include "records/ChainVerify.h"
#include "records/JournalStore.h"

int RunVerify(const QStringList& arguments, const TCliEnvironment& environment) {
    ICliOutput& output = *environment.output;
    const TParsedArgs args = ParseArgs(arguments, {{QStringLiteral("state"), TOptionDef::Value}});
    if (args.help) {
        output.Out(VerifyUsage().toLocal8Bit());
        return kExitOk;
    }
    QString error = args.error;
    if (error.isEmpty() && args.positionals.isEmpty())
        error = QStringLiteral("verify needs at least one file");
    if (!error.isEmpty()) {
        ReportError(output, QStringLiteral("verify: %1 (try 'rx47-cli verify --help')").arg(error));
        return kExitUsage;
    }
    QString keyProblem;
    const QString state = args.Has(QStringLiteral("state")) ? args.Value(QStringLiteral("state"))
                                                            : DefaultJournalFolder();
    const std::optional<QByteArray> key = ReadChainKey(state, keyProblem);
    bool allIntact = true;
    for (const QString& path : args.positionals) {
        TChainVerification result;
        if (key) {
            result = VerifyChain(path, *key);
        } else {
            result.what = QStringLiteral("this installation has no key (%1)").arg(keyProblem);
        }
        allIntact = allIntact && result.verdict == TChainVerdict::Intact;
        output.Out((path + QStringLiteral(": ") + VerificationText(result) + QLatin1Char('\n'))
                       .toLocal8Bit());
    }
    return allIntact ? kExitOk : kExitFailed;
}

QString VerifyUsage() {
    return QStringLiteral(
        "Usage: rx47-cli verify [--state DIR] FILE...\n"
        "Checks recording journals and the audit log against the hash chains kept beside them\n"
        "(FILE.chain) with this installation's key ($XDG_STATE_HOME/rx47/chain.key, or\n"
        "DIR/chain.key: the state folder of 'rx47-cli serve'). For each\n"
        "file one line: intact (sealed when its writer ended it), or the first line that was\n"
        "changed, removed, inserted, moved or cut off at the end, or why it cannot be verified.\n"
        "A last line cut short by a kill is left out, as the window leaves it out. The exit\n"
        "code is 1 unless every file is intact.\n"
        "This shows alteration by anyone without the key; it cannot show alteration by a holder\n"
        "of the key, nor a file deleted whole together with its chain.\n");
}
