#include "cli/ReportCommand.h"

#include "cli/CliArgs.h"
#include "cli/CliEnvironment.h"
#include "cli/CliOutput.h"
#include "cli/ExitCodes.h"
#include "records/LabReport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>

namespace {

constexpr int kRenderTimeoutMs = 120'000;

int ReportUsageError(ICliOutput& output, const QString& error) {
    ReportError(output, QStringLiteral("report: %1 (try 'rx47-cli report --help')").arg(error));
    return kExitUsage;
}

// "2026-12-11T08:00", "2026-12-11T08:00:00+01:00", "2026-12-11": local time unless an offset
// is given.
std::optional<TReceivedTime> ParseReportTime(const QString& text) {
    QDateTime when = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!when.isValid()) {
        const QDate date = QDate::fromString(text, Qt::ISODate);
        if (date.isValid())
            when = date.startOfDay();
    }
    if (!when.isValid())
        return std::nullopt;
    return when.toMSecsSinceEpoch();
}

// The arguments as a request; an empty text when they hold together, else what is wrong.
QString ParseRequest(const TParsedArgs& args, TLabReportRequest& request) {
    for (const char* end : {"from", "to"}) {
        if (!args.Has(QLatin1String(end)))
            continue;
        const QString text = args.Value(QLatin1String(end));
        const auto when = ParseReportTime(text);
        if (!when)
            return QStringLiteral("--%1 '%2': not a date and time (2026-12-11T08:00)")
                .arg(QLatin1String(end), text);
        (QLatin1String(end) == QLatin1String("from") ? request.from : request.to) = *when;
    }
    if (request.from && request.to && request.from > request.to)
        return QStringLiteral("--from is later than --to");
    for (const char* limit : {"min", "max"}) {
        if (!args.Has(QLatin1String(limit)))
            continue;
        bool ok = false;
        const double value = args.Value(QLatin1String(limit)).toDouble(&ok);
        if (!ok || !std::isfinite(value))
            return QStringLiteral("--%1 '%2': not a number")
                .arg(QLatin1String(limit), args.Value(QLatin1String(limit)));
        (QLatin1String(limit) == QLatin1String("min") ? request.limits.min : request.limits.max) =
            value;
    }
    if (request.limits.min && request.limits.max && *request.limits.min > *request.limits.max)
        return QStringLiteral("--min is above --max");
    const QString quantity = args.Value(QStringLiteral("quantity"));
    if (quantity == QLatin1String("humidity"))
        request.quantity = TQuantity::Humidity;
    else if (!quantity.isEmpty() && quantity != QLatin1String("temperature"))
        return QStringLiteral("--quantity '%1': temperature or humidity").arg(quantity);
    const QString format = args.Value(QStringLiteral("format"));
    if (args.Has(QStringLiteral("format")) && format != QLatin1String("jsonl"))
        return QStringLiteral("--format '%1': the report's figures come as jsonl").arg(format);
    request.logger = args.Value(QStringLiteral("name"));
    if (args.Has(QStringLiteral("calibration")) && request.logger.isEmpty())
        return QStringLiteral("--calibration needs --name: the file's section for the logger");
    return {};
}

// Draws the report into `out` with rx47-report; an empty text on success, else why not.
QString RenderPdf(const TLabReport& report, const QString& out) {
    const QString program = ReportProgramPath();
    if (!QFileInfo(program).isExecutable())
        return QStringLiteral("the report drawing program %1 is not there (it comes with the "
                              "window's package, rx47; or name it in RX47_REPORT)")
            .arg(program);
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.start(program, {QStringLiteral("--out"), out});
    if (!process.waitForStarted())
        return QStringLiteral("%1 did not start: %2").arg(program, process.errorString());
    process.write(LabReportDocument(report));
    process.closeWriteChannel();
    if (!process.waitForFinished(kRenderTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return QStringLiteral("%1 did not finish").arg(program);
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        const QString said = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        return said.isEmpty() ? QStringLiteral("%1 failed").arg(program) : said;
    }
    return {};
}

} // namespace

QString ReportProgramPath() {
    const QString named = qEnvironmentVariable("RX47_REPORT");
    if (!named.isEmpty())
        return named;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/rx47-report");
}

int RunReport(const QStringList& arguments, const TCliEnvironment& environment) {
    ICliOutput& output = *environment.output;
    const TParsedArgs args = ParseArgs(arguments, {{"out", TOptionDef::Value},
                                                   {"format", TOptionDef::Value},
                                                   {"from", TOptionDef::Value},
                                                   {"to", TOptionDef::Value},
                                                   {"min", TOptionDef::Value},
                                                   {"max", TOptionDef::Value},
                                                   {"quantity", TOptionDef::Value},
                                                   {"name", TOptionDef::Value},
                                                   {"calibration", TOptionDef::Value},
                                                   {"derived", TOptionDef::Flag}});
    if (args.help) {
        output.Out(ReportUsage().toLocal8Bit());
        return kExitOk;
    }
    if (!args.error.isEmpty())
        return ReportUsageError(output, args.error);
    if (args.positionals.isEmpty())
        return ReportUsageError(output, QStringLiteral("report needs at least one file IN"));
    TLabReportRequest request;
    request.today = QDate::currentDate();
    request.derived = args.Has(QStringLiteral("derived"));
    const QString error = ParseRequest(args, request);
    if (!error.isEmpty())
        return ReportUsageError(output, error);
    if (args.Has(QStringLiteral("calibration"))) {
        const QString file = args.Value(QStringLiteral("calibration"));
        if (!QFileInfo(file).isReadable()) {
            ReportError(output, QStringLiteral("%1: cannot be read").arg(file));
            return kExitFailed;
        }
        QSettings settings(file, QSettings::IniFormat);
        const QString section = CalibrationSection(request.logger);
        if (!settings.childGroups().contains(section)) {
            ReportError(output, QStringLiteral("%1: no section [%2]").arg(file, section));
            return kExitFailed;
        }
        QString reason;
        request.calibration = ReadCalibration(settings, section, &reason);
        if (!request.calibration) {
            ReportError(output, QStringLiteral("%1: %2").arg(file, reason));
            return kExitFailed;
        }
        if (request.calibration->Overdue(request.today))
            ReportError(output,
                        QStringLiteral("calibration of %1 was due on %2")
                            .arg(request.logger, request.calibration->due.toString(Qt::ISODate)));
    }

    const TLabReport report = MakeLabReport(args.positionals, request);
    if (!report.error.isEmpty()) {
        ReportError(output, QStringLiteral("report: %1").arg(report.error));
        return kExitFailed;
    }
    const QString out = args.Value(QStringLiteral("out"));
    if (!out.isEmpty()) {
        const QString failed = RenderPdf(report, out);
        if (!failed.isEmpty()) {
            ReportError(output, QStringLiteral("%1: %2").arg(out, failed));
            return kExitFailed;
        }
    }
    if (out.isEmpty() || args.Has(QStringLiteral("format")))
        output.Out(report.dataSection);
    return kExitOk;
}

QString ReportUsage() {
    return QStringLiteral(
        "Usage: rx47-cli report IN... [--out report.pdf] [--format jsonl] [--from TIME]\n"
        "                [--to TIME] [--min X] [--max X] [--quantity temperature|humidity]\n"
        "                [--name NAME] [--calibration FILE] [--derived]\n"
        "Statistics of the records in the files IN (text tables, data packets or journals, in\n"
        "the order they were recorded): count, min, max, mean, mean kinetic temperature, time\n"
        "above --max and below --min with each excursion, the longest gap. Without --out they\n"
        "are printed as JSON lines; with --out an A4 PDF report is drawn (by rx47-report) with\n"
        "the chart, the figures, the excursions and the SHA-256 of every input and of the\n"
        "figures' JSON lines (add --format jsonl to print them as well). --from and --to take\n"
        "ISO 8601 times (2026-12-11T08:00, local unless an offset is given) and keep the\n"
        "records received in between: journals carry received times, text tables and data\n"
        "packets do not. Times are weighed from the received times; records without one weigh\n"
        "equally and the figures say so. --calibration FILE reads the section\n"
        "[NAME.calibration] of an INI file such as serve's settings file (see README,\n"
        "Calibration) and reports corrected values. --derived adds the count, min, max and mean\n"
        "of dew point, absolute humidity, vapour pressure deficit and heat index, each reading's\n"
        "from its humidity and temperature (corrected with --calibration).\n");
}
