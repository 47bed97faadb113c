#include "cli/LinkCommands.h"

#include "base/SystemError.h"

#include "cli/CliArgs.h"
#include "cli/CliEnvironment.h"
#include "cli/CliOutput.h"
#include "cli/CliRecorder.h"
#include "cli/ExitCodes.h"
#include "cli/LinkRun.h"
#include "cli/ReadingFileSinks.h"
#include "cli/ReadingLine.h"
#include "cli/RecordSinks.h"
#include "cli/RecordStatusLine.h"
#include "cli/RunOptions.h"
#include "hid/HidAccessHint.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <optional>
#include <unistd.h>

namespace {

const TOptionDef kSimulateOption{QStringLiteral("simulate"), TOptionDef::OptionalValue};

std::vector<TOptionDef> WithRunOptions(std::vector<TOptionDef> definitions) {
    for (TOptionDef& shared : RunOptionDefs())
        definitions.push_back(std::move(shared));
    return definitions;
}

// Parses the arguments; on --help prints `usage` and on an error reports it. nullopt with the exit
// code set when the command is over.
std::optional<TParsedArgs> ParseCommand(const char* name, const QStringList& arguments,
                                        const std::vector<TOptionDef>& definitions,
                                        QString (*usage)(), ICliOutput& output, int& exitCode) {
    TParsedArgs args = ParseArgs(arguments, definitions);
    if (args.help) {
        output.Out(usage().toLocal8Bit());
        exitCode = kExitOk;
        return std::nullopt;
    }
    if (args.error.isEmpty() && !args.positionals.isEmpty())
        args.error = QStringLiteral("unexpected argument '%1'").arg(args.positionals[0]);
    if (!args.error.isEmpty()) {
        ReportError(output, QStringLiteral("%1: %2 (try 'rx47-cli %1 --help')")
                                .arg(QLatin1String(name), args.error));
        exitCode = kExitUsage;
        return std::nullopt;
    }
    return args;
}

// The folder --out names exists and takes files; false with `error` set.
bool OutFolderUsable(const QString& fileName, QString& error) {
    const QFileInfo folder(QFileInfo(fileName).absolutePath());
    QString why;
    if (!folder.exists())
        why = QStringLiteral("no such folder");
    else if (!folder.isDir())
        why = QStringLiteral("not a folder");
    else if (::access(QFile::encodeName(folder.filePath()).constData(), W_OK | X_OK) != 0)
        why = SystemErrorText(errno);
    if (why.isEmpty())
        return true;
    error = QStringLiteral("--out %1: the folder %2: %3").arg(fileName, folder.filePath(), why);
    return false;
}

int UsageError(ICliOutput& output, const char* name, const QString& error) {
    ReportError(
        output,
        QStringLiteral("%1: %2 (try 'rx47-cli %1 --help')").arg(QLatin1String(name), error));
    return kExitUsage;
}

TDecodeSettings DecodeSettings(const TCliEnvironment& environment, bool plotTemperature) {
    TDecodeSettings settings;
    settings.DecimalSep = CliDecimalSep(environment);
    settings.PlotTemperature = plotTemperature;
    return settings;
}

} // namespace

// ---- list -----------------------------------------------------------------------------------

int RunList(const QStringList& arguments, const TCliEnvironment& environment) {
    ICliOutput& output = *environment.output;
    int exitCode = kExitOk;
    const auto args =
        ParseCommand("list", arguments, {kSimulateOption}, ListUsage, output, exitCode);
    if (!args)
        return exitCode;
    TCliHid hid;
    QString error;
    if (!hid.Open(environment, SimulateChoice(*args), error)) {
        ReportError(output, error);
        return kExitFailed;
    }
    const int cable = hid.CableIndex();
    QByteArray lines;
    for (int i = 0; i < hid.Captions().size(); ++i) {
        const auto& device = hid.Devices()[size_t(i)];
        lines += (i == cable ? "* " : "  ") + hid.Captions()[i].toLocal8Bit() + '\t' +
                 (device ? device->PnP().InterfacePath : QByteArray()) + '\n';
    }
    output.Out(lines);
    for (const auto& device : hid.Devices()) {
        if (device && HidAccessDenied(*device)) {
            ReportError(output, HidAccessDeniedMessage(device->PnP().InterfacePath));
            break; // once per run
        }
    }
    // The other devices are listed all the same; a script learns from the exit code that there
    // is nothing to connect to.
    if (cable < 0) {
        ReportError(output, QStringLiteral("no USB interface cable (\"USB to Serial\") found"));
        return kExitNoDevice;
    }
    return kExitOk;
}

QString ListUsage() {
    return QStringLiteral(
        "Usage: rx47-cli list [--simulate[=FILE]]\n"
        "Lists the HID interfaces present, one line each with the text the window's device list\n"
        "shows and, after a TAB, the device's node (for --device). The interface cable the\n"
        "window would select is marked with '*'. When a device\n"
        "cannot be opened for lack of permission, standard error names the udev rule to install.\n"
        "Without an interface cable, standard error says so and the exit code is 3.\n"
        "  --simulate[=FILE]  the simulated cable instead of the machine's devices\n");
}

// ---- read -----------------------------------------------------------------------------------

int RunRead(const QStringList& arguments, const TCliEnvironment& environment) {
    ICliOutput& output = *environment.output;
    int exitCode = kExitOk;
    const auto args = ParseCommand("read", arguments,
                                   WithRunOptions({{QStringLiteral("count"), TOptionDef::Value},
                                                   {QStringLiteral("format"), TOptionDef::Value}}),
                                   ReadUsage, output, exitCode);
    if (!args)
        return exitCode;
    std::optional<int> count;
    QString error;
    if (args->Has(QStringLiteral("count"))) {
        count = ParseNumberOption(*args, QStringLiteral("count"), 1, error);
        if (!count)
            return UsageError(output, "read", error);
    }
    TReadingFormat format = TReadingFormat::Tsv;
    if (args->Has(QStringLiteral("format"))) {
        const auto named = ReadingFormatNamed(args->Value(QStringLiteral("format")));
        if (!named)
            return UsageError(output, "read",
                              QStringLiteral("--format '%1': use tsv, csv, jsonl or influx")
                                  .arg(args->Value(QStringLiteral("format"))));
        format = *named;
    }
    TRunOptions options;
    if (!ParseRunOptions(*args, options, error))
        return UsageError(output, "read", error);
    if (const QString unused =
            LabFieldsUnused(options, format != TReadingFormat::Tsv, QStringLiteral("--format tsv"));
        !unused.isEmpty())
        return UsageError(output, "read", unused);
    TRunContext context(environment, options);
    if (!context.Start(error)) {
        ReportError(output, error);
        return kExitUsage; // the metrics address asked for
    }

    int readings = 0;
    TLinkRunHooks hooks;
    hooks.onConnected = [&](const QString&) {
        if (format == TReadingFormat::Csv)
            output.Out(CsvHeader(context.CsvStyle(), LabCsvExtras(context.Lab())));
    };
    hooks.onReading = [&](const TReading& reading, QString& failure) {
        const TReadingValues values = context.Values(reading);
        context.Observe(values);
        output.Out(FormatReading(format, values, reading, context.CsvStyle()));
        // A run whose lines go nowhere ends at once instead of reading on for nothing.
        if (!output.OutFailure().isEmpty()) {
            failure = OutFailureMessage(output.OutFailure());
            return false;
        }
        ++readings;
        return true;
    };
    hooks.done = [&] { return count && readings >= *count; };
    context.Install(hooks);
    return RunLink(environment, options.simulate, options.device,
                   DecodeSettings(environment, false), hooks, options.follow);
}

QString ReadUsage() {
    return QStringLiteral(
               "Usage: rx47-cli read [--count N] [--format F] [--device D] [--name NAME]\n"
               "                     [--metrics [ADDR:]PORT] [--simulate[=FILE]]\n"
               "Connects to the interface cable as the window's Connect does and "
               "prints one line per\n"
               "decoded reading. Ctrl+C disconnects cleanly and ends the run.\n"
               "  --count N          end after N readings\n"
               "  --format F         tsv (default): the local time in ISO 8601 with "
               "its UTC offset,\n"
               "                     then Time, %RH, Temp and Unit, TAB-separated;\n"
               "                     csv (with a header line), jsonl (one JSON object "
               "a line) or\n"
               "                     influx (InfluxDB line protocol)\n") +
           RunOptionsUsage();
}

// ---- record ---------------------------------------------------------------------------------

int RunRecord(const QStringList& arguments, const TCliEnvironment& environment) {
    ICliOutput& output = *environment.output;
    int exitCode = kExitOk;
    const auto args = ParseCommand("record", arguments,
                                   WithRunOptions({{QStringLiteral("out"), TOptionDef::Value},
                                                   {QStringLiteral("limit"), TOptionDef::Value},
                                                   {QStringLiteral("interval"), TOptionDef::Value},
                                                   {QStringLiteral("repeat"), TOptionDef::Flag},
                                                   {QStringLiteral("temp"), TOptionDef::Flag}}),
                                   RecordUsage, output, exitCode);
    if (!args)
        return exitCode;
    if (!args->Has(QStringLiteral("out")))
        return UsageError(output, "record", QStringLiteral("record needs --out FILE"));
    TRecorderSettings settings;
    QString error;
    if (args->Has(QStringLiteral("limit"))) {
        const std::optional<int> limit =
            ParseNumberOption(*args, QStringLiteral("limit"), 1, error);
        if (!limit)
            return UsageError(output, "record", error);
        settings.limit = *limit;
    }
    if (args->Has(QStringLiteral("interval"))) {
        const std::optional<int> seconds =
            ParseNumberOption(*args, QStringLiteral("interval"), 0, error);
        if (!seconds)
            return UsageError(output, "record", error);
        settings.interval = true;
        settings.intervalText = QByteArray::number(*seconds);
    }
    settings.repeat = args->Has(QStringLiteral("repeat"));
    TRunOptions options;
    if (!ParseRunOptions(*args, options, error))
        return UsageError(output, "record", error);
    {
        const QString out = args->Value(QStringLiteral("out"));
        const bool carries = out.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive) ||
                             out.endsWith(QLatin1String(".jsonl"), Qt::CaseInsensitive);
        if (const QString unused =
                LabFieldsUnused(options, carries, QStringLiteral("a text table or data packet"));
            !unused.isEmpty())
            return UsageError(output, "record", unused);
    }
    TRunContext context(environment, options);

    // The file is checked before the link comes up, so that no reading is taken in vain.
    const QString fileName = args->Value(QStringLiteral("out"));
    if (!OutFolderUsable(fileName, error)) {
        ReportError(output, error);
        return kExitUsage;
    }
    const auto recordValues = [&](const TRecord& record, const TMeasurement* measurement) {
        TReading reading;
        if (measurement)
            reading.Measurement = *measurement;
        TReadingValues values = context.Values(reading);
        values.no = record.No;
        return values;
    };
    std::unique_ptr<IRecordSink> sink = OpenReadingFileSink(
        fileName, recordValues, context.CsvStyle(), LabCsvExtras(context.Lab()), error);
    if (!sink && error.isEmpty())
        sink = OpenRecordSink(fileName, error);
    if (!sink) {
        ReportError(output, error);
        return kExitFailed;
    }
    if (!context.Start(error)) {
        ReportError(output, error);
        return kExitUsage; // the metrics address asked for
    }
    TCliRecorder recorder(settings, *sink);
    // On a terminal, a status line on standard error; everything the run writes goes through it.
    TRecordStatusLine status(output);
    TCliEnvironment statusEnvironment = environment;
    statusEnvironment.output = &status;
    TLinkRunHooks hooks;
    hooks.onReading = [&](const TReading& reading, QString& readingError) {
        context.Observe(context.Values(reading));
        const bool recorded = recorder.Offer(reading, readingError);
        status.Reading(recorder.Table().Count(), reading);
        return recorded;
    };
    hooks.done = [&] { return recorder.LimitReached(); };
    hooks.onSecond = [&] {
        recorder.Tick();
        status.Tick();
    };
    context.Install(hooks);
    const int linkCode = RunLink(statusEnvironment, options.simulate, options.device,
                                 DecodeSettings(environment, args->Has(QStringLiteral("temp"))),
                                 hooks, options.follow);
    status.Finish();
    if (!sink->Finish(recorder.Table(), error)) {
        ReportError(output, error);
        return kExitFailed;
    }
    return linkCode;
}

QString RecordUsage() {
    return QStringLiteral(
               "Usage: rx47-cli record --out FILE [--limit N] [--interval S] [--repeat] [--temp]\n"
               "                       [--device D] [--name NAME] [--metrics [ADDR:]PORT]\n"
               "                       [--simulate[=FILE]]\n"
               "Connects to the interface cable and records the readings under the window's "
               "logging\n"
               "policy. FILE ending in .xml (any case) is an XML data packet, written when the run "
               "ends\n"
               "with the records it already held and the new ones; .csv is CSV with a header line "
               "and\n"
               ".jsonl one JSON object a line (as read --format prints them); any other name is a\n"
               "tab-separated text table, continued if it is one, with every record appended whole "
               "and\n"
               "synced as it is taken, so an interrupted or killed run keeps its records. The "
               "numbers\n"
               "go on from the file's last record. A file that is not a table this program can "
               "open is\n"
               "refused, and the file is locked for the run (a second run on it is told it is in "
               "use).\n"
               "The run ends at the record limit, with Ctrl+C, SIGTERM or SIGHUP, or after the "
               "last\n"
               "frame of a replay.\n"
               "  --out FILE         the file to write\n"
               "  --limit N          at most N records (default 10000)\n"
               "  --interval S       one record every S seconds at most (the sampling interval)\n"
               "  --repeat           skip a reading equal to the last record\n"
               "  --temp             the chart value is the temperature (\"%RH / Temp\" "
               "ticked)\n") +
           RunOptionsUsage();
}
