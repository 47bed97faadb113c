#include "cli/AlarmRun.h"

#include "cli/ReadingFormats.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <cmath>

namespace {

std::optional<double> NumberOption(const TParsedArgs& args, const char* name, QString& error) {
    const QString key = QLatin1String(name);
    if (!args.Has(key))
        return std::nullopt;
    const std::optional<double> value = ParseAlarmNumber(args.Value(key));
    if (!value)
        error = QStringLiteral("--%1 '%2': a number such as 8 or -2.5").arg(key, args.Value(key));
    return value;
}

} // namespace

std::optional<double> ParseAlarmNumber(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || std::abs(value) > 1e6)
        return std::nullopt;
    return value;
}

std::optional<TAlarmDelay> ParseAlarmDelay(const QString& text) {
    QString amountText = text.trimmed();
    const bool minutes = amountText.endsWith(QLatin1Char('m'));
    if (minutes)
        amountText.chop(1);
    bool ok = false;
    const int amount = amountText.toInt(&ok);
    if (!ok || amount < 0 || amount > 100000)
        return std::nullopt;
    return minutes ? TAlarmDelay{0, amount} : TAlarmDelay{amount, 0};
}

QStringList SplitAlarmCommand(const QString& text) {
    QStringList command = QProcess::splitCommand(text);
    if (command.isEmpty() || command.front().isEmpty())
        return {};
    return command;
}

bool TAlarmSettings::Any() const {
    return !Alarms().empty();
}

std::vector<TAlarmId> TAlarmSettings::Alarms() const {
    std::vector<TAlarmId> ids;
    if (rules.humidity.high || rules.humidity.low)
        ids.push_back(TAlarmId::Humidity);
    if (rules.temperature.high || rules.temperature.low)
        ids.push_back(TAlarmId::Temperature);
    if (rules.noReadingMinutes > 0)
        ids.push_back(TAlarmId::NoReading);
    return ids;
}

QString AlarmSettingsText(const TAlarmSettings& settings) {
    const TLoggerAlarmRules& rules = settings.rules;
    QStringList parts;
    const auto limit = [&](const char* key, const std::optional<double>& value) {
        if (value)
            parts << QStringLiteral("%1 = %2").arg(QLatin1String(key)).arg(*value);
    };
    limit("humidity-high", rules.humidity.high);
    limit("humidity-low", rules.humidity.low);
    limit("temperature-high", rules.temperature.high);
    limit("temperature-low", rules.temperature.low);
    for (const TLimitRule* rule : {&rules.humidity, &rules.temperature}) {
        if (!rule->high && !rule->low)
            continue;
        if (rule->delay.minutes > 0)
            parts << QStringLiteral("delay = %1m").arg(rule->delay.minutes);
        else if (rule->delay.readings > 0)
            parts << QStringLiteral("delay = %1").arg(rule->delay.readings);
        if (rule->hysteresis > 0)
            parts << QStringLiteral("hysteresis = %1").arg(rule->hysteresis);
        break; // one delay and band for both
    }
    if (rules.noReadingMinutes > 0)
        parts << QStringLiteral("no-reading = %1").arg(rules.noReadingMinutes);
    if (!settings.command.isEmpty()) {
        QStringList words;
        for (const QString& word : settings.command)
            words << (word.contains(QLatin1Char(' ')) ? QLatin1Char('"') + word + QLatin1Char('"')
                                                      : word);
        parts << QStringLiteral("command = %1").arg(words.join(QLatin1Char(' ')));
        if (settings.commandTimeoutSeconds != TAlarmSettings().commandTimeoutSeconds)
            parts << QStringLiteral("command-timeout = %1").arg(settings.commandTimeoutSeconds);
    }
    return parts.isEmpty() ? QStringLiteral("none") : parts.join(QStringLiteral("; "));
}

std::vector<TOptionDef> AlarmOptionDefs() {
    std::vector<TOptionDef> defs;
    for (const char* name :
         {"alarm-rh-high", "alarm-rh-low", "alarm-temp-high", "alarm-temp-low", "alarm-delay",
          "alarm-hysteresis", "alarm-no-reading", "alarm-command", "alarm-command-timeout"})
        defs.push_back({QLatin1String(name), TOptionDef::Value});
    return defs;
}

bool ParseAlarmOptions(const TParsedArgs& args, TAlarmSettings& settings, QString& error) {
    TLoggerAlarmRules& rules = settings.rules;
    rules.humidity.high = NumberOption(args, "alarm-rh-high", error);
    rules.humidity.low = NumberOption(args, "alarm-rh-low", error);
    rules.temperature.high = NumberOption(args, "alarm-temp-high", error);
    rules.temperature.low = NumberOption(args, "alarm-temp-low", error);
    const std::optional<double> band = NumberOption(args, "alarm-hysteresis", error);
    if (!error.isEmpty())
        return false;
    if (band && *band < 0) {
        error = QStringLiteral("--alarm-hysteresis: not below 0");
        return false;
    }
    for (TLimitRule* rule : {&rules.humidity, &rules.temperature}) {
        if (rule->high && rule->low && *rule->low >= *rule->high) {
            error = QStringLiteral("an alarm's low limit must lie below its high limit");
            return false;
        }
        rule->hysteresis = band.value_or(0);
    }
    if (args.Has(QStringLiteral("alarm-delay"))) {
        const std::optional<TAlarmDelay> delay =
            ParseAlarmDelay(args.Value(QStringLiteral("alarm-delay")));
        if (!delay) {
            error = QStringLiteral("--alarm-delay '%1': readings (3) or minutes (10m)")
                        .arg(args.Value(QStringLiteral("alarm-delay")));
            return false;
        }
        for (TLimitRule* rule : {&rules.humidity, &rules.temperature})
            rule->delay = *delay;
    }
    if (args.Has(QStringLiteral("alarm-no-reading"))) {
        const auto minutes = ParseNumberOption(args, QStringLiteral("alarm-no-reading"), 1, error);
        if (!minutes)
            return false;
        rules.noReadingMinutes = *minutes;
    }
    if (args.Has(QStringLiteral("alarm-command"))) {
        settings.command = SplitAlarmCommand(args.Value(QStringLiteral("alarm-command")));
        if (settings.command.isEmpty()) {
            error = QStringLiteral("--alarm-command: names no program");
            return false;
        }
    }
    if (args.Has(QStringLiteral("alarm-command-timeout"))) {
        const auto seconds =
            ParseNumberOption(args, QStringLiteral("alarm-command-timeout"), 1, error);
        if (!seconds)
            return false;
        settings.commandTimeoutSeconds = *seconds;
    }
    if (!settings.command.isEmpty() && !settings.Any()) {
        error = QStringLiteral("--alarm-command needs an alarm (a limit or --alarm-no-reading)");
        return false;
    }
    return true;
}

QString AlarmOptionsUsage() {
    return QStringLiteral(
        "Alarms (published on PREFIX/NAME/alarm, a Home Assistant binary sensor each, and the\n"
        "metric rx47_alarm_active):\n"
        "  --alarm-rh-high X, --alarm-rh-low X      humidity limits in %RH\n"
        "  --alarm-temp-high X, --alarm-temp-low X  limits of the second figure, in the\n"
        "                     logger's unit (the temperature, or the dew point in that mode)\n"
        "  --alarm-delay N    fire after N readings beyond a limit; Nm: after N minutes\n"
        "  --alarm-hysteresis X  clear only once back inside a limit by X\n"
        "  --alarm-no-reading M  an alarm when no reading came for M minutes\n"
        "  --alarm-command \"PROGRAM ARG...\"  run for every transition, without a shell; the\n"
        "                     alarm in RX47_ALARM, RX47_ALARM_STATE, RX47_ALARM_VALUE, ...\n"
        "  --alarm-command-timeout S  kill the command after S seconds (30)\n");
}

QByteArray AlarmKey(TAlarmId id) {
    static const char* const kKeys[] = {"humidity", "temperature", "no_reading"};
    return kKeys[int(id)];
}

std::optional<TAlarmId> AlarmIdOfKey(const QByteArray& key) {
    for (const TAlarmId id : {TAlarmId::Humidity, TAlarmId::Temperature, TAlarmId::NoReading}) {
        if (AlarmKey(id) == key)
            return id;
    }
    return std::nullopt;
}

QByteArray AlarmEventJson(const TAlarmEvent& event, const QByteArray& name) {
    QJsonObject object{
        {QStringLiteral("time"),
         QDateTime::fromMSecsSinceEpoch(event.at)
             .toOffsetFromUtc(QDateTime::fromMSecsSinceEpoch(event.at).offsetFromUtc())
             .toString(Qt::ISODate)},
        {QStringLiteral("alarm"), QString::fromLatin1(AlarmKey(event.alarm))},
        {QStringLiteral("state"), AlarmStateText(event.to)},
        {QStringLiteral("from"), AlarmStateText(event.from)},
        {QStringLiteral("cause"), AlarmCauseText(event.cause)},
        {QStringLiteral("active"), AlarmActive(event.to)},
        {QStringLiteral("name"), QString::fromUtf8(name)}};
    if (event.value)
        object.insert(QStringLiteral("value"), *event.value);
    if (!event.comment.isEmpty())
        object.insert(QStringLiteral("comment"), event.comment);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

TAlarmCommand::TAlarmCommand(QStringList command, int timeoutSeconds)
    : command_(std::move(command)), timeoutMs_(timeoutSeconds * 1000) {}

TAlarmCommand::~TAlarmCommand() {
    // Commands still running are killed with the run; none outlives the program.
    for (QProcess* process : findChildren<QProcess*>()) {
        process->disconnect();
        process->kill();
        process->waitForFinished(1000);
    }
}

void TAlarmCommand::Run(const TAlarmEvent& event, const QByteArray& name) {
    if (running_ >= kMaxRunning) {
        if (!saidBusy_ && OnMessage)
            OnMessage(QStringLiteral("alarm command: %1 still running, a transition is not "
                                     "handed to it")
                          .arg(running_));
        saidBusy_ = true;
        return;
    }
    auto* process = new QProcess(this);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(event.at);
    environment.insert(QStringLiteral("RX47_LOGGER"), QString::fromUtf8(name));
    environment.insert(QStringLiteral("RX47_ALARM"), QString::fromLatin1(AlarmKey(event.alarm)));
    environment.insert(QStringLiteral("RX47_ALARM_STATE"), AlarmStateText(event.to));
    environment.insert(QStringLiteral("RX47_ALARM_FROM"), AlarmStateText(event.from));
    environment.insert(QStringLiteral("RX47_ALARM_CAUSE"), AlarmCauseText(event.cause));
    environment.insert(QStringLiteral("RX47_ALARM_VALUE"),
                       event.value ? QString::number(*event.value) : QString());
    environment.insert(QStringLiteral("RX47_ALARM_TIME"),
                       at.toOffsetFromUtc(at.offsetFromUtc()).toString(Qt::ISODate));
    environment.insert(QStringLiteral("RX47_ALARM_ACTIVE"),
                       AlarmActive(event.to) ? QStringLiteral("1") : QStringLiteral("0"));
    process->setProcessEnvironment(environment);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    auto* limit = new QTimer(process);
    limit->setSingleShot(true);
    connect(limit, &QTimer::timeout, process, [this, process] {
        if (OnMessage)
            OnMessage(QStringLiteral("alarm command '%1' did not end within %2 s and was killed")
                          .arg(command_.front())
                          .arg(timeoutMs_ / 1000));
        process->kill();
    });
    connect(process, &QProcess::finished, this,
            [this, process, limit](int code, QProcess::ExitStatus how) {
                limit->stop();
                --running_;
                saidBusy_ = false;
                if (how == QProcess::NormalExit && code != 0 && OnMessage)
                    OnMessage(QStringLiteral("alarm command '%1' exited with %2")
                                  .arg(command_.front())
                                  .arg(code));
                process->deleteLater();
            });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError e) {
        if (e != QProcess::FailedToStart)
            return;
        --running_;
        if (OnMessage)
            OnMessage(QStringLiteral("alarm command '%1' cannot be run: %2")
                          .arg(command_.front(), process->errorString()));
        process->deleteLater();
    });
    ++running_;
    limit->start(timeoutMs_);
    process->start(command_.front(), command_.mid(1));
}

TAlarmRun::TAlarmRun(const TAlarmSettings& settings)
    : settings_(settings), alarms_(settings.rules) {
    MakeCommand();
    tick_.setInterval(1000);
    connect(&tick_, &QTimer::timeout, this, [this] { Handle(alarms_.Tick(clock_())); });
}

void TAlarmRun::Start(TReceivedTime now, std::function<TReceivedTime()> clock) {
    clock_ = std::move(clock);
    alarms_.Start(now);
    tick_.start();
}

void TAlarmRun::SetSettings(const TAlarmSettings& settings) {
    if (settings.command != settings_.command ||
        settings.commandTimeoutSeconds != settings_.commandTimeoutSeconds) {
        // Commands of the old one still running end with it.
        if (command_)
            command_.release()->deleteLater();
        settings_.command = settings.command;
        settings_.commandTimeoutSeconds = settings.commandTimeoutSeconds;
        MakeCommand();
    }
    if (!(settings.rules == settings_.rules))
        alarms_.SetRules(settings.rules);
    settings_ = settings;
}

void TAlarmRun::MakeCommand() {
    if (settings_.command.isEmpty())
        return;
    command_ = std::make_unique<TAlarmCommand>(settings_.command, settings_.commandTimeoutSeconds);
    command_->OnMessage = [this](const QString& message) {
        if (OnMessage)
            OnMessage(message);
    };
}

void TAlarmRun::Reading(const TReadingValues& values) {
    Reading(values.measurement, values.when.toMSecsSinceEpoch());
}

void TAlarmRun::Reading(TMeasurement reading, TReceivedTime at) {
    reading.Received = at;
    Handle(alarms_.Reading(reading));
}

std::optional<TAlarmEvent> TAlarmRun::Acknowledge(TAlarmId id, TReceivedTime at,
                                                  const QString& comment) {
    const std::vector<TAlarmId> configured = settings_.Alarms();
    if (std::find(configured.begin(), configured.end(), id) == configured.end())
        return std::nullopt;
    const std::optional<TAlarmEvent> event = alarms_.Acknowledge(id, at, comment);
    if (event)
        Handle({*event});
    return event;
}

std::optional<TAlarmEvent> TAlarmRun::LastEvent(TAlarmId id) const {
    return last_[int(id)];
}

void TAlarmRun::Handle(const std::vector<TAlarmEvent>& events) {
    const std::vector<TAlarmId> configured = settings_.Alarms();
    for (const TAlarmEvent& event : events) {
        // An alarm whose rule a reload took away still says that it is over.
        const std::optional<TAlarmEvent>& last = last_[int(event.alarm)];
        if (std::find(configured.begin(), configured.end(), event.alarm) == configured.end() &&
            (!last || last->to == TAlarmState::Normal))
            continue;
        last_[int(event.alarm)] = event;
        if (command_)
            command_->Run(event, name_);
        if (OnEvent)
            OnEvent(event);
    }
}
