#include "cli/ServeConfig.h"

#include "cli/WebServer.h"

#include "base/Conversion.h"
#include "base/Exceptions.h"
#include "cli/ReadingFormats.h"
#include "link/CableIdentity.h"
#include "records/JournalStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <algorithm>
#include <map>

namespace {

const QString kServiceSection = QStringLiteral("service");

const QStringList kPolicyKeys = {QStringLiteral("interval"), QStringLiteral("repeat"),
                                 QStringLiteral("limit")};
const QStringList kServiceKeys = {QStringLiteral("state-folder"),
                                  QStringLiteral("mqtt"),
                                  QStringLiteral("mqtt-prefix"),
                                  QStringLiteral("mqtt-user"),
                                  QStringLiteral("mqtt-password-file"),
                                  QStringLiteral("mqtt-tls-ca"),
                                  QStringLiteral("metrics"),
                                  QStringLiteral("http"),
                                  QStringLiteral("derived")};
const QString kCalibrationSuffix = QStringLiteral(".calibration");
const QString kAlarmSuffix = QStringLiteral(".alarm");
const QStringList kAlarmKeys = {QStringLiteral("humidity-high"),
                                QStringLiteral("humidity-low"),
                                QStringLiteral("temperature-high"),
                                QStringLiteral("temperature-low"),
                                QStringLiteral("delay"),
                                QStringLiteral("hysteresis"),
                                QStringLiteral("no-reading"),
                                QStringLiteral("command"),
                                QStringLiteral("command-timeout")};
const QString kOff = QStringLiteral("off");
const QStringList kLoggerKeys = {QStringLiteral("serial"), QStringLiteral("port")};

// Where each section and key of the file is, as the lines say; QSettings has the values.
struct TIniLayout {
    struct TSection {
        QString name;
        int line = 0;
        std::map<QString, int> keys;    // key -> line
        std::map<QString, QString> raw; // key -> the text after '=' as written
    };
    std::vector<TSection> sections; // file order; a repeated header is a section of its own
};

class TSettingsReader {
public:
    explicit TSettingsReader(const QString& path) : path_(path) {}

    TServeSettingsRead Read() {
        TServeSettingsRead read;
        QFile file(path_);
        if (!file.open(QIODevice::ReadOnly)) {
            read.problems << QStringLiteral("%1: cannot be read: %2 (give the settings file with "
                                            "--config FILE)")
                                 .arg(path_, file.errorString());
            return read;
        }
        const TIniLayout layout = Scan(file.readAll());
        QSettings values(path_, QSettings::IniFormat);
        TServeSettings& settings = read.settings;
        std::map<QString, int> names, serials, ports;
        std::vector<const TIniLayout::TSection*> alarmSections;
        for (const TIniLayout::TSection& section : layout.sections) {
            if (section.name != kServiceSection)
                continue;
            if (!serviceLine_)
                serviceLine_ = section.line;
            else
                Problem(section.line, QStringLiteral("a second [service] section (the first is "
                                                     "on line %1): merge them")
                                          .arg(serviceLine_));
            ReadService(section, values, settings);
        }
        for (const TIniLayout::TSection& section : layout.sections) {
            if (section.name == kServiceSection)
                continue;
            if (section.name.endsWith(kAlarmSuffix)) {
                if (FirstOfItsName(names, section, "alarm"))
                    alarmSections.push_back(&section);
                continue;
            }
            if (section.name.endsWith(kCalibrationSuffix)) {
                if (FirstOfItsName(names, section, "calibration"))
                    ReadCalibrationSection(section, values, settings);
                continue;
            }
            TServeLoggerSettings logger;
            logger.name = section.name;
            logger.line = section.line;
            if (!ValidLoggerName(section.name)) {
                Problem(section.line,
                        QStringLiteral("[%1]: a logger's name is 1 to 64 letters, digits, '-' or "
                                       "'_'")
                            .arg(section.name));
            } else if (const auto seen = names.find(section.name); seen != names.end()) {
                Problem(section.line, QStringLiteral("logger [%1] again (first on line %2): "
                                                     "give each logger one section")
                                          .arg(section.name)
                                          .arg(seen->second));
                continue;
            }
            names.emplace(section.name, section.line);
            logger.policy = settings.policy;
            ReadLogger(section, values, logger);
            if (!logger.serial.isEmpty() && !Claim(serials, logger.serial, section, "serial"))
                continue;
            if (!logger.port.isEmpty() && !Claim(ports, logger.port, section, "port"))
                continue;
            settings.loggers.push_back(std::move(logger));
        }
        ReadAlarmSections(alarmSections, values, settings);
        CheckStateFolder(settings);
        std::stable_sort(
            problems_.begin(), problems_.end(),
            [this](const QString& a, const QString& b) { return LineOf(a) < LineOf(b); });
        read.problems = problems_;
        if (!read.problems.isEmpty())
            read.settings = TServeSettings();
        return read;
    }

private:
    int LineOf(const QString& problem) const {
        return problem.mid(path_.size() + 1).section(QLatin1Char(':'), 0, 0).toInt();
    }

    // A logger's alarm or calibration section the first time; said when it comes again.
    bool FirstOfItsName(std::map<QString, int>& names, const TIniLayout::TSection& section,
                        const char* kind) {
        if (const auto seen = names.find(section.name); seen != names.end()) {
            Problem(section.line, QStringLiteral("[%1] again (first on line %2): give each "
                                                 "logger one %3 section")
                                      .arg(section.name)
                                      .arg(seen->second)
                                      .arg(QLatin1String(kind)));
            return false;
        }
        names.emplace(section.name, section.line);
        return true;
    }

    void Problem(int line, const QString& text) {
        problems_ << QStringLiteral("%1:%2: %3").arg(path_).arg(line).arg(text);
    }

    TIniLayout Scan(const QByteArray& text) {
        TIniLayout layout;
        static const QRegularExpression header(QStringLiteral("^\\[([^\\]]*)\\]$"));
        static const QRegularExpression entry(QStringLiteral("^([^=]+?)\\s*=.*$"));
        const QList<QByteArray> lines = text.split('\n');
        for (int i = 0; i < lines.size(); ++i) {
            const int line = i + 1;
            const QString content = QString::fromUtf8(lines[i]).trimmed();
            if (content.isEmpty() || content.startsWith(QLatin1Char(';')) ||
                content.startsWith(QLatin1Char('#')))
                continue;
            if (const auto match = header.match(content); match.hasMatch()) {
                layout.sections.push_back({match.captured(1).trimmed(), line, {}, {}});
                continue;
            }
            const auto match = entry.match(content);
            if (!match.hasMatch()) {
                Problem(line, QStringLiteral("'%1' is neither '[section]' nor 'key = value'")
                                  .arg(content.left(40)));
                continue;
            }
            if (layout.sections.empty()) {
                Problem(line, QStringLiteral("'%1' before any section: put it under [service] "
                                             "or a logger's [NAME]")
                                  .arg(match.captured(1)));
                continue;
            }
            auto& keys = layout.sections.back().keys;
            const QString key = match.captured(1);
            if (const auto seen = keys.find(key); seen != keys.end())
                Problem(line, QStringLiteral("'%1' again (first on line %2): keep one")
                                  .arg(key)
                                  .arg(seen->second));
            else {
                keys.emplace(key, line);
                layout.sections.back().raw.emplace(key, RawValue(content));
            }
        }
        return layout;
    }

    // After the first '=', up to a ';' comment outside double quotes.
    static QString RawValue(const QString& line) {
        const QString value = line.section(QLatin1Char('='), 1);
        bool quoted = false;
        for (qsizetype i = 0; i < value.size(); ++i) {
            if (value[i] == QLatin1Char('"'))
                quoted = !quoted;
            else if (value[i] == QLatin1Char(';') && !quoted)
                return value.left(i).trimmed();
        }
        return value.trimmed();
    }

    static QString Value(const QSettings& values, const QString& section, const QString& key) {
        const QVariant value = values.value(section + QLatin1Char('/') + key);
        if (value.typeId() == QMetaType::QStringList)
            return value.toStringList().join(QLatin1Char(','));
        return value.toString().trimmed();
    }

    void ReadSwitch(const QString& key, const QString& value, int line, bool& on) {
        const QString v = value.toLower();
        if (v == QLatin1String("true") || v == QLatin1String("yes") || v == QLatin1String("on"))
            on = true;
        else if (v == QLatin1String("false") || v == QLatin1String("no") ||
                 v == QLatin1String("off"))
            on = false;
        else
            Problem(line, QStringLiteral("%1 = '%2': write true or false").arg(key, value));
    }

    void ReadPolicy(const QString& key, const QString& value, int line, TRecorderSettings& policy) {
        if (key == QLatin1String("repeat")) {
            ReadSwitch(key, value, line, policy.repeat);
            return;
        }
        const bool limit = key == QLatin1String("limit");
        int number = -1;
        try {
            number = StrToInt(value.toLocal8Bit());
        } catch (const EConvertError&) {
        }
        if (number < (limit ? 1 : 0)) {
            Problem(line,
                    limit
                        ? QStringLiteral("limit = '%1': a number of records, 1 or more").arg(value)
                        : QStringLiteral("interval = '%1': seconds, 0 or more").arg(value));
            return;
        }
        if (limit) {
            policy.limit = number;
        } else {
            policy.interval = number > 0;
            policy.intervalText = QByteArray::number(number);
        }
    }

    void UnknownKey(const QString& key, int line, const QStringList& known) {
        Problem(line,
                QStringLiteral("unknown key '%1' (known here: %2)").arg(key, known.join(", ")));
    }

    void ReadService(const TIniLayout::TSection& section, const QSettings& values,
                     TServeSettings& settings) {
        std::optional<TMqttSettings> mqtt;
        QString user, passwordFile;
        int userLine = 0;
        for (const auto& [key, line] : section.keys) {
            const QString value = Value(values, section.name, key);
            if (kPolicyKeys.contains(key)) {
                ReadPolicy(key, value, line, settings.policy);
            } else if (key == QLatin1String("derived")) {
                ReadSwitch(key, value, line, settings.derived);
            } else if (key == QLatin1String("state-folder")) {
                settings.stateFolder = value;
                stateLine_ = line;
            } else if (key == QLatin1String("mqtt")) {
                TMqttSettings broker;
                QString error;
                if (ParseBrokerUrl(value, broker, error))
                    mqtt = broker;
                else
                    Problem(line, QStringLiteral("mqtt = '%1': %2")
                                      .arg(value, error.remove(QStringLiteral("--mqtt: "))));
            } else if (key == QLatin1String("metrics")) {
                QString error;
                settings.metrics = ParseMetricsAddress(value, error);
                if (!settings.metrics)
                    Problem(line,
                            error.replace(QStringLiteral("--metrics"), QStringLiteral("metrics")));
            } else if (key == QLatin1String("http")) {
                QString error;
                settings.http = ParseHttpAddress(value, error);
                if (!settings.http)
                    Problem(line, error.replace(QStringLiteral("--http"), QStringLiteral("http")));
            } else if (key == QLatin1String("mqtt-prefix") || key == QLatin1String("mqtt-tls-ca") ||
                       key == QLatin1String("mqtt-user") ||
                       key == QLatin1String("mqtt-password-file")) {
                if (key == QLatin1String("mqtt-user")) {
                    user = value;
                    userLine = line;
                } else if (key == QLatin1String("mqtt-password-file")) {
                    passwordFile = value;
                    userLine = userLine ? userLine : line;
                } else if (key == QLatin1String("mqtt-prefix") && !ValidTopicPrefix(value)) {
                    Problem(line, QStringLiteral("mqtt-prefix = '%1': topic levels without '+', "
                                                 "'#', blanks or empty levels")
                                      .arg(value));
                } else if (key == QLatin1String("mqtt-tls-ca")) {
                    // Read as certificates now: a broker connection could only fail on it.
                    if (const QString why = CertificateFileProblem(value); !why.isEmpty())
                        Problem(line, QStringLiteral("mqtt-tls-ca = '%1': %2").arg(value, why));
                }
            } else {
                UnknownKey(key, line, kServiceKeys + kPolicyKeys);
            }
        }
        const auto has = [&](const char* key) { return section.keys.count(QLatin1String(key)); };
        if (!mqtt) {
            if (has("mqtt-prefix") || has("mqtt-user") || has("mqtt-tls-ca") ||
                has("mqtt-password-file"))
                Problem(section.line, QStringLiteral("mqtt-... settings without 'mqtt = URL'"));
            return;
        }
        if (has("mqtt-prefix"))
            mqtt->prefix = Value(values, section.name, QStringLiteral("mqtt-prefix")).toUtf8();
        if (has("mqtt-tls-ca")) {
            mqtt->caFile = Value(values, section.name, QStringLiteral("mqtt-tls-ca"));
            mqtt->tls = true;
        }
        if (user.isEmpty() != passwordFile.isEmpty()) {
            Problem(userLine, QStringLiteral("mqtt-user and mqtt-password-file go together"));
        } else if (!user.isEmpty()) {
            mqtt->user = user.toUtf8();
            QString error;
            if (!ReadPasswordFile(passwordFile, mqtt->password, error))
                Problem(section.keys.at(QStringLiteral("mqtt-password-file")), error);
        }
        mqtt->version = RX47_VERSION;
        settings.mqtt = mqtt;
    }

    void ReadLogger(const TIniLayout::TSection& section, const QSettings& values,
                    TServeLoggerSettings& logger) {
        for (const auto& [key, line] : section.keys) {
            const QString value = Value(values, section.name, key);
            if (kPolicyKeys.contains(key)) {
                ReadPolicy(key, value, line, logger.policy);
            } else if (key == QLatin1String("serial")) {
                logger.serial = value;
                if (value.isEmpty())
                    Problem(line, QStringLiteral("serial = '': give the cable's serial number "
                                                 "(rx47-cli list shows it)"));
            } else if (key == QLatin1String("port")) {
                static const QRegularExpression portName(
                    QStringLiteral("^usb-\\d+-\\d+(\\.\\d+)*$"));
                logger.port = value;
                if (!portName.match(value).hasMatch())
                    Problem(line,
                            QStringLiteral("port = '%1': a USB port as usb-BUS-PORT[.PORT...] "
                                           "(for example usb-1-1.2)")
                                .arg(value));
            } else {
                UnknownKey(key, line, kLoggerKeys + kPolicyKeys);
            }
        }
        const bool serial = section.keys.count(QStringLiteral("serial")) != 0;
        const bool port = section.keys.count(QStringLiteral("port")) != 0;
        if (!serial && !port)
            Problem(section.line, QStringLiteral("[%1] names no cable: add 'serial = NUMBER' or "
                                                 "'port = usb-BUS-PORT'")
                                      .arg(section.name));
        else if (serial && port)
            Problem(section.line,
                    QStringLiteral("[%1] has both serial and port: keep one").arg(section.name));
    }

    // [NAME.calibration]: checked as a whole; a problem is put on the line of the key it names.
    void ReadCalibrationSection(const TIniLayout::TSection& section, const QSettings& values,
                                TServeSettings& settings) {
        const QString logger = section.name.chopped(kCalibrationSuffix.size());
        if (!ValidLoggerName(logger)) {
            Problem(section.line, QStringLiteral("[%1]: a calibration section is "
                                                 "[NAME.calibration], NAME a logger's name of 1 "
                                                 "to 64 letters, digits, '-' or '_'")
                                      .arg(section.name));
            return;
        }
        QMap<QString, QString> keys;
        for (const auto& [key, line] : section.keys)
            keys.insert(key, Value(values, section.name, key));
        QString reason;
        const auto calibration = ParseCalibration(keys, &reason);
        if (!calibration) {
            Problem(LineOfCalibrationProblem(section, reason),
                    QStringLiteral("[%1] %2").arg(section.name, reason));
            return;
        }
        settings.calibrations[logger] = *calibration;
    }

    // [service.alarm] first, whatever its place: the loggers' sections are merged over it.
    void ReadAlarmSections(const std::vector<const TIniLayout::TSection*>& sections,
                           const QSettings& values, TServeSettings& settings) {
        const QString defaults = kServiceSection + kAlarmSuffix;
        for (const TIniLayout::TSection* section : sections) {
            if (section->name == defaults)
                ReadAlarmSection(*section, values, settings.alarmDefaults);
        }
        for (const TIniLayout::TSection* section : sections) {
            if (section->name == defaults)
                continue;
            const QString logger = section->name.chopped(kAlarmSuffix.size());
            if (!ValidLoggerName(logger)) {
                Problem(section->line, QStringLiteral("[%1]: an alarm section is [NAME.alarm], "
                                                      "NAME a logger's name of 1 to 64 letters, "
                                                      "digits, '-' or '_', or [service.alarm]")
                                           .arg(section->name));
                continue;
            }
            TAlarmSettings merged = settings.alarmDefaults;
            ReadAlarmSection(*section, values, merged);
            if (!merged.command.isEmpty() && !merged.Any())
                Problem(section->keys.count(QStringLiteral("command"))
                            ? section->keys.at(QStringLiteral("command"))
                            : section->line,
                        QStringLiteral("[%1]: a command without an alarm: give a limit or "
                                       "no-reading")
                            .arg(section->name));
            settings.alarms[logger] = merged;
        }
    }

    // Each key over `alarm`; a low limit must stay below the high one.
    void ReadAlarmSection(const TIniLayout::TSection& section, const QSettings& values,
                          TAlarmSettings& alarm) {
        TLoggerAlarmRules& rules = alarm.rules;
        for (const auto& entry : section.keys) {
            // Named, not bound: clang 14 cannot capture a structured binding in a lambda.
            const QString& key = entry.first;
            const int line = entry.second;
            const QString value = Value(values, section.name, key);
            const bool off = value.toLower() == kOff;
            const auto limit = [&](std::optional<double>& into) {
                if (off) {
                    into.reset();
                } else if (const auto number = ParseAlarmNumber(value)) {
                    into = number;
                } else {
                    Problem(line, QStringLiteral("%1 = '%2': a number such as 8 or -2.5, or off")
                                      .arg(key, value));
                }
            };
            if (key == QLatin1String("humidity-high")) {
                limit(rules.humidity.high);
            } else if (key == QLatin1String("humidity-low")) {
                limit(rules.humidity.low);
            } else if (key == QLatin1String("temperature-high")) {
                limit(rules.temperature.high);
            } else if (key == QLatin1String("temperature-low")) {
                limit(rules.temperature.low);
            } else if (key == QLatin1String("delay")) {
                if (const auto delay = ParseAlarmDelay(value))
                    rules.humidity.delay = rules.temperature.delay = *delay;
                else
                    Problem(
                        line,
                        QStringLiteral("delay = '%1': readings (3) or minutes (10m)").arg(value));
            } else if (key == QLatin1String("hysteresis")) {
                const auto band = ParseAlarmNumber(value);
                if (band && *band >= 0)
                    rules.humidity.hysteresis = rules.temperature.hysteresis = *band;
                else
                    Problem(line, QStringLiteral("hysteresis = '%1': a number, 0 or more, in "
                                                 "each quantity's unit")
                                      .arg(value));
            } else if (key == QLatin1String("no-reading")) {
                bool ok = off;
                const int minutes = off ? 0 : value.toInt(&ok);
                if (ok && minutes >= 0 && minutes <= 100000)
                    rules.noReadingMinutes = minutes;
                else
                    Problem(line, QStringLiteral("no-reading = '%1': minutes without a reading, "
                                                 "1 or more, or off")
                                      .arg(value));
            } else if (key == QLatin1String("command")) {
                // As written: QSettings would take its quotes and commas apart.
                const QString raw = section.raw.at(key);
                alarm.command = raw.toLower() == kOff ? QStringList() : SplitAlarmCommand(raw);
                if (alarm.command.isEmpty() && raw.toLower() != kOff)
                    Problem(line, QStringLiteral("command = '%1': names no program (write "
                                                 "PROGRAM ARG..., or off)")
                                      .arg(raw));
            } else if (key == QLatin1String("command-timeout")) {
                bool ok = false;
                const int seconds = value.toInt(&ok);
                if (ok && seconds >= 1 && seconds <= 86400)
                    alarm.commandTimeoutSeconds = seconds;
                else
                    Problem(
                        line,
                        QStringLiteral("command-timeout = '%1': seconds, 1 or more").arg(value));
            } else {
                UnknownKey(key, line, kAlarmKeys);
            }
        }
        for (const auto& [rule, quantity] : {std::pair{&rules.humidity, "humidity"},
                                             std::pair{&rules.temperature, "temperature"}}) {
            const QString low = QLatin1String(quantity) + QStringLiteral("-low");
            const QString high = QLatin1String(quantity) + QStringLiteral("-high");
            // Limits merged from [service.alarm] alone were said there.
            const bool own = section.keys.count(low) || section.keys.count(high);
            if (own && rule->high && rule->low && *rule->low >= *rule->high) {
                Problem(section.keys.count(low) ? section.keys.at(low) : section.line,
                        QStringLiteral("[%1]: %2-low (%3) must lie below %2-high (%4)")
                            .arg(section.name, QLatin1String(quantity))
                            .arg(*rule->low)
                            .arg(*rule->high));
            }
        }
    }

    // The reasons name a key ("due: ...", "unknown calibration key 'x'") or a quantity
    // ("humidity: give an offset or two points"): the first line of that key or quantity.
    static int LineOfCalibrationProblem(const TIniLayout::TSection& section,
                                        const QString& reason) {
        const QString quoted = reason.section(QLatin1Char('\''), 1, 1);
        if (!quoted.isEmpty() && section.keys.count(quoted))
            return section.keys.at(quoted);
        const QString named = reason.section(QLatin1Char(':'), 0, 0);
        int line = 0;
        for (const auto& [key, keyLine] : section.keys) {
            if ((key == named || key.startsWith(named + QLatin1Char('-'))) &&
                (!line || keyLine < line))
                line = keyLine;
        }
        return line ? line : section.line;
    }

    bool Claim(std::map<QString, int>& taken, const QString& what,
               const TIniLayout::TSection& section, const char* key) {
        if (const auto seen = taken.find(what); seen != taken.end()) {
            Problem(section.keys.at(QLatin1String(key)),
                    QStringLiteral("[%1]: %2 %3 is already the logger's of line %4: one cable, "
                                   "one logger")
                        .arg(section.name, QLatin1String(key), what)
                        .arg(seen->second));
            return false;
        }
        taken.emplace(what, section.line);
        return true;
    }

    // The folder must be there and writable, or creatable.
    void CheckStateFolder(const TServeSettings& settings) {
        const QString folder = ServeStateFolder(settings);
        QFileInfo info(folder);
        while (!info.exists() && info.absoluteFilePath() != info.absolutePath())
            info = QFileInfo(info.absolutePath());
        if (info.isDir() && info.isWritable())
            return;
        const QString why = !info.isDir()
                                ? QStringLiteral("%1 is not a folder").arg(info.filePath())
                                : QStringLiteral("%1 cannot be written").arg(info.filePath());
        Problem(stateLine_ ? stateLine_ : serviceLine_,
                QStringLiteral("state folder %1: %2 (make it writable by the service's user, or "
                               "set state-folder = PATH under [service])")
                    .arg(folder, why));
    }

    QString path_;
    QStringList problems_;
    int serviceLine_ = 0;
    int stateLine_ = 0;
};

} // namespace

const TServeLoggerSettings* TServeSettings::LoggerFor(const QString& serial,
                                                      const QString& port) const {
    for (const TServeLoggerSettings& logger : loggers) {
        if (!serial.isEmpty() && logger.serial == serial)
            return &logger;
    }
    for (const TServeLoggerSettings& logger : loggers) {
        if (!port.isEmpty() && logger.port == port)
            return &logger;
    }
    return nullptr;
}

TLabOutput TServeSettings::LabFor(const QString& name) const {
    TLabOutput lab;
    lab.derived = derived;
    if (const auto found = calibrations.find(name); found != calibrations.end())
        lab.calibration = found->second;
    return lab;
}

const TAlarmSettings& TServeSettings::AlarmsFor(const QString& name) const {
    const auto found = alarms.find(name);
    return found != alarms.end() ? found->second : alarmDefaults;
}

TServeSettingsRead ReadServeSettings(const QString& path) {
    return TSettingsReader(path).Read();
}

QString ServeStateFolder(const TServeSettings& settings) {
    if (!settings.stateFolder.isEmpty())
        return settings.stateFolder;
    const QString systemd = qEnvironmentVariable("STATE_DIRECTORY").section(QLatin1Char(':'), 0, 0);
    return systemd.isEmpty() ? DefaultJournalFolder() : systemd;
}
