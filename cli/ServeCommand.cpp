#include "cli/ServeCommand.h"

#include "cli/CliArgs.h"
#include "cli/CliEnvironment.h"
#include "cli/CliHid.h"
#include "cli/CliOutput.h"
#include "cli/ExitCodes.h"
#include "cli/InterruptWatcher.h"
#include "cli/ServeService.h"
#include "sim/SimulatedCableBus.h"

#include <QEventLoop>
#include <QFileInfo>
#include <csignal>

namespace {

constexpr int kMaxSimulatedLoggers = 64;

int ServeUsageError(ICliOutput& output, const QString& error) {
    ReportError(output, QStringLiteral("serve: %1 (try 'rx47-cli serve --help')").arg(error));
    return kExitUsage;
}

// The settings file, or its problems said one by one.
std::optional<TServeSettings> LoadSettings(ICliOutput& output, const QString& path,
                                           bool explicitPath) {
    if (!explicitPath && !QFileInfo::exists(path)) {
        ServeLog(output, TServeLevel::Notice,
                 QStringLiteral("no settings file %1: every cable is logged under its serial "
                                "number or USB port, with the default policy")
                     .arg(path));
        return TServeSettings();
    }
    TServeSettingsRead read = ReadServeSettings(path);
    for (const QString& problem : read.problems)
        ServeLog(output, TServeLevel::Error, problem);
    if (!read.problems.isEmpty())
        return std::nullopt;
    return std::move(read.settings);
}

} // namespace

int RunServe(const QStringList& arguments, const TCliEnvironment& environment) {
    ICliOutput& output = *environment.output;
    TParsedArgs args =
        ParseArgs(arguments, {{QStringLiteral("config"), TOptionDef::Value},
                              {QStringLiteral("check-config"), TOptionDef::Flag},
                              {QStringLiteral("simulate"), TOptionDef::OptionalValue},
                              {QStringLiteral("simulate-loggers"), TOptionDef::Value}});
    if (args.help) {
        output.Out(ServeUsage().toLocal8Bit());
        return kExitOk;
    }
    if (args.error.isEmpty() && !args.positionals.isEmpty())
        args.error = QStringLiteral("unexpected argument '%1'").arg(args.positionals[0]);
    if (!args.error.isEmpty())
        return ServeUsageError(output, args.error);
    int simulatedLoggers = 1;
    QString error;
    if (args.Has(QStringLiteral("simulate-loggers"))) {
        const auto count = ParseNumberOption(args, QStringLiteral("simulate-loggers"), 1, error);
        if (!count)
            return ServeUsageError(output, error);
        if (*count > kMaxSimulatedLoggers)
            return ServeUsageError(
                output, QStringLiteral("--simulate-loggers: at most %1").arg(kMaxSimulatedLoggers));
        simulatedLoggers = *count;
    }
    const bool explicitPath = args.Has(QStringLiteral("config"));
    const QString path = explicitPath ? args.Value(QStringLiteral("config"))
                                      : QString::fromLatin1(kDefaultServeConfig);
    const bool checkOnly = args.Has(QStringLiteral("check-config"));
    std::optional<TServeSettings> settings = LoadSettings(output, path, explicitPath || checkOnly);
    if (!settings)
        return kExitUsage;
    if (checkOnly) {
        output.Out(QStringLiteral("%1: good (%2 loggers; journals in %3)\n")
                       .arg(path)
                       .arg(settings->loggers.size())
                       .arg(ServeStateFolder(*settings))
                       .toLocal8Bit());
        return kExitOk;
    }

    TCliEnvironment serveEnvironment = environment;
    TSimulatedCableBus simulated;
    if (args.Has(QStringLiteral("simulate")) || args.Has(QStringLiteral("simulate-loggers"))) {
        simulated =
            MakeSimulatedCableBus(environment.instantSimulation ? TSimCablePacing::Instant()
                                                                : TSimCablePacing::RealTime(),
                                  args.Value(QStringLiteral("simulate")), simulatedLoggers);
        if (!simulated.bus) {
            ServeLog(output, TServeLevel::Error, simulated.error);
            return kExitFailed;
        }
        serveEnvironment.hidPlatform = simulated.bus.get();
    }

    TServeService service(serveEnvironment, std::move(*settings));
    if (!service.Start(error)) {
        ServeLog(output, TServeLevel::Error, error);
        return kExitFailed;
    }
    QEventLoop loop;
    TInterruptWatcher interrupts;
    QObject::connect(&interrupts, &TInterruptWatcher::Interrupted, &loop, [&](int signalNumber) {
        if (signalNumber == SIGHUP) {
            if (std::optional<TServeSettings> fresh = LoadSettings(output, path, explicitPath))
                service.Reload(std::move(*fresh));
            else
                ServeLog(output, TServeLevel::Warning,
                         QStringLiteral("the settings were not reloaded: the service goes on "
                                        "with those it had"));
            return;
        }
        ServeLog(output, TServeLevel::Info, QStringLiteral("stopping"));
        service.Stop();
        loop.quit();
    });
    loop.exec();
    return kExitOk;
}

QString ServeUsage() {
    return QStringLiteral(
        "Usage: rx47-cli serve [--config FILE] [--check-config]\n"
        "                      [--simulate[=FILE]] [--simulate-loggers N]\n"
        "The logging service: follows the USB bus for as long as it runs; every interface\n"
        "cable present or plugged in later is connected, read, recorded into a journal of its\n"
        "logger (STATE/NAME/, the window's journal format) and published; an unplugged cable is\n"
        "said and picked up again when it returns, into the same journal with numbering on.\n"
        "A logger is named by its settings section (by serial number or USB port), else by its\n"
        "serial number, else by its USB port (usb-1-1.2). SIGHUP re-reads the settings;\n"
        "SIGINT and SIGTERM end the service cleanly. Messages go to standard error with\n"
        "journald's level prefixes (<3> error, <4> warning, <5> notice, <6> info). Under\n"
        "systemd (Type=notify) it says READY=1, WATCHDOG=1 at half of WatchdogSec and a\n"
        "STATUS= line with the loggers and their last readings.\n"
        "  --config FILE      the settings (INI; default /etc/rx47/rx47.conf, optional)\n"
        "  --check-config     only check the settings: every problem with its line; exit 2\n"
        "                     when there is one\n"
        "  --simulate[=FILE]  simulated loggers instead of the machine's (FILE: frames to\n"
        "                     replay; a line 'unplug SECONDS' pulls the cable for that long)\n"
        "  --simulate-loggers N  that many simulated loggers, on ports usb-1-1.1, usb-1-1.2, ...\n"
        "\n"
        "Settings file:\n"
        "  [service]\n"
        "  state-folder = PATH   journals (default: $STATE_DIRECTORY, else ~/.local/state/rx47)\n"
        "  mqtt = URL            publish every logger (mqtt-prefix, mqtt-user,\n"
        "                        mqtt-password-file, mqtt-tls-ca as for publish)\n"
        "  metrics = [ADDR:]PORT one Prometheus endpoint for all loggers, label name=\n"
        "  interval = S, repeat = true|false, limit = N   the loggers' default policy\n"
        "  [NAME]                one logger: serial = NUMBER or port = usb-BUS-PORT,\n"
        "                        and its own interval, repeat, limit\n");
}
