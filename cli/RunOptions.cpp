#include "cli/RunOptions.h"

#include "cli/CliEnvironment.h"
#include "cli/CliOutput.h"

#include <QFileInfo>
#include <QSettings>

std::vector<TOptionDef> RunOptionDefs() {
    return {{QStringLiteral("simulate"), TOptionDef::OptionalValue},
            {QStringLiteral("device"), TOptionDef::Value},
            {QStringLiteral("name"), TOptionDef::Value},
            {QStringLiteral("metrics"), TOptionDef::Value},
            {QStringLiteral("derived"), TOptionDef::Flag},
            {QStringLiteral("calibration"), TOptionDef::Value},
            {QStringLiteral("follow"), TOptionDef::Flag}};
}

bool ParseRunOptions(const TParsedArgs& args, TRunOptions& options, QString& error) {
    options.simulate = SimulateChoice(args);
    options.device = args.Value(QStringLiteral("device"));
    options.follow = args.Has(QStringLiteral("follow"));
    if (options.device == QLatin1String("serial:")) {
        error = QStringLiteral("--device serial: needs the cable's serial number");
        return false;
    }
    options.name = args.Value(QStringLiteral("name"));
    if (args.Has(QStringLiteral("name")) && !ValidLoggerName(options.name)) {
        error = QStringLiteral("--name '%1': use 1 to 64 letters, digits, '-' or '_'")
                    .arg(options.name);
        return false;
    }
    if (args.Has(QStringLiteral("metrics"))) {
        options.metrics = ParseMetricsAddress(args.Value(QStringLiteral("metrics")), error);
        if (!options.metrics)
            return false;
    }
    options.lab.derived = args.Has(QStringLiteral("derived"));
    if (args.Has(QStringLiteral("calibration"))) {
        const QString file = args.Value(QStringLiteral("calibration"));
        if (options.name.isEmpty()) {
            error = QStringLiteral("--calibration needs --name: the file's section for the logger");
            return false;
        }
        if (!QFileInfo(file).isReadable()) {
            error = QStringLiteral("--calibration %1: cannot be read").arg(file);
            return false;
        }
        QSettings settings(file, QSettings::IniFormat);
        const QString section = CalibrationSection(options.name);
        if (!settings.childGroups().contains(section)) {
            error = QStringLiteral("--calibration %1: no section [%2]").arg(file, section);
            return false;
        }
        QString reason;
        options.lab.calibration = ReadCalibration(settings, section, &reason);
        if (!options.lab.calibration) {
            error = QStringLiteral("--calibration %1: %2").arg(file, reason);
            return false;
        }
    }
    return true;
}

QString LabFieldsUnused(const TRunOptions& options, bool outputCarriesThem, const QString& what) {
    if (!options.lab.Any() || outputCarriesThem || options.metrics)
        return {};
    return QStringLiteral("--derived and --calibration add fields to csv, jsonl and influx output "
                          "and to --metrics; %1 has no place for them")
        .arg(what);
}

QString RunOptionsUsage() {
    return QStringLiteral(
        "  --device PATH      the cable at this node (rx47-cli list shows them), or\n"
        "  --device serial:S  the cable with serial number S; default: the window's choice\n"
        "  --name NAME        the logger's name in the output (letters, digits, '-', '_');\n"
        "                     default: the cable's serial number, or rx47\n"
        "  --metrics [ADDR:]PORT  serve Prometheus metrics on http://ADDR:PORT/metrics;\n"
        "                     ADDR: 127.0.0.1 (this machine only) unless given\n"
        "  --derived          jsonl, influx, csv: add dew point, absolute humidity, vapour\n"
        "                     pressure deficit and heat index\n"
        "  --calibration FILE jsonl, influx, csv: add the values corrected by the section\n"
        "                     [NAME.calibration] of FILE (needs --name)\n"
        "  --follow           when the cable is unplugged, wait for it to come back (same\n"
        "                     serial number, else same USB port) and go on into the same\n"
        "                     output; without it a lost cable ends the run with exit code 1\n"
        "  --simulate         the simulated cable and logger instead of the machine's devices\n"
        "  --simulate=FILE    the same, replaying the frames of FILE (hexadecimal, each ended\n"
        "                     by 0D 0A, one or more a line); the run ends after the last one\n");
}

TRunContext::TRunContext(const TCliEnvironment& environment, const TRunOptions& options)
    : environment_(environment), options_(options),
      name_(options.name.isEmpty() ? QByteArray("rx47") : options.name.toLatin1()),
      decimalSep_(CliDecimalSep(environment)) {}

bool TRunContext::Start(QString& error) {
    const auto& calibration = options_.lab.calibration;
    if (calibration && calibration->Overdue(CliNow(environment_).date()))
        ReportError(*environment_.output,
                    QStringLiteral("calibration of %1 was due on %2 (certificate %3)")
                        .arg(options_.name, calibration->due.toString(Qt::ISODate),
                             calibration->certificate));
    if (!options_.metrics)
        return true;
    metrics_ = std::make_unique<TMetricsServer>();
    metrics_->State().name = name_;
    metrics_->State().version = RX47_VERSION;
    return metrics_->Listen(*options_.metrics, error);
}

void TRunContext::Install(TLinkRunHooks& hooks) {
    hooks.onConnected = [this, next = hooks.onConnected](const QString& serial) {
        if (options_.name.isEmpty() && !serial.isEmpty())
            name_ = SafeLoggerName(serial);
        if (metrics_) {
            metrics_->State().name = name_;
            metrics_->State().linkUp = true;
        }
        if (next)
            next(serial);
    };
    hooks.onReturned = [this, next = hooks.onReturned] {
        if (metrics_)
            metrics_->State().linkUp = true;
        if (next)
            next();
    };
    hooks.onDisconnected = [this, next = hooks.onDisconnected] {
        if (metrics_)
            metrics_->State().linkUp = false;
        if (next)
            next();
    };
}

TReadingValues TRunContext::Values(const TReading& reading) const {
    TReadingValues values = ReadingValues(CliNow(environment_), reading, name_);
    values.lab = Lab();
    return values;
}

void TRunContext::Observe(const TReadingValues& values) {
    if (metrics_) {
        metrics_->State().last = values;
        ++metrics_->State().readings;
    }
}
