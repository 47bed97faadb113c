#include "cli/ServeConfig.h"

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
                                  QStringLiteral("metrics")};
const QStringList kLoggerKeys = {QStringLiteral("serial"), QStringLiteral("port")};

// Where each section and key of the file is, as the lines say; QSettings has the values.
struct TIniLayout {
    struct TSection {
        QString name;
        int line = 0;
        std::map<QString, int> keys; // key -> line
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
                layout.sections.push_back({match.captured(1).trimmed(), line, {}});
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
            else
                keys.emplace(key, line);
        }
        return layout;
    }

    static QString Value(const QSettings& values, const QString& section, const QString& key) {
        const QVariant value = values.value(section + QLatin1Char('/') + key);
        if (value.typeId() == QMetaType::QStringList)
            return value.toStringList().join(QLatin1Char(','));
        return value.toString().trimmed();
    }

    void ReadPolicy(const QString& key, const QString& value, int line, TRecorderSettings& policy) {
        if (key == QLatin1String("repeat")) {
            const QString v = value.toLower();
            if (v == QLatin1String("true") || v == QLatin1String("yes") || v == QLatin1String("on"))
                policy.repeat = true;
            else if (v == QLatin1String("false") || v == QLatin1String("no") ||
                     v == QLatin1String("off"))
                policy.repeat = false;
            else
                Problem(line, QStringLiteral("repeat = '%1': write true or false").arg(value));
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
                } else if (key == QLatin1String("mqtt-tls-ca") && !QFileInfo(value).isReadable()) {
                    Problem(line, QStringLiteral("mqtt-tls-ca = '%1': cannot be read").arg(value));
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

TServeSettingsRead ReadServeSettings(const QString& path) {
    return TSettingsReader(path).Read();
}

QString ServeStateFolder(const TServeSettings& settings) {
    if (!settings.stateFolder.isEmpty())
        return settings.stateFolder;
    const QString systemd = qEnvironmentVariable("STATE_DIRECTORY").section(QLatin1Char(':'), 0, 0);
    return systemd.isEmpty() ? DefaultJournalFolder() : systemd;
}
