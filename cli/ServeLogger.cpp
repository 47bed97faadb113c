#include "cli/ServeLogger.h"

#include "base/Exceptions.h"
#include "cli/AlarmOutputs.h"
#include "cli/CliOutput.h"
#include "cli/LinkRun.h"
#include "cli/ReadingFormats.h"
#include "hid/HidAccessHint.h"
#include "hid/HidControllerClass.h"
#include "link/UsbSession.h"

#include <QDateTime>

namespace {

// A link that failed on a plugged cable (a frame that does not decode, a silent logger) is tried
// again after this pause.
constexpr int kReconnectMs = 5000;
const char kRefusedUnplugTag = 0;
// An acknowledgement's comment is cut here.
constexpr int kMaxCommentChars = 500;
// The broker gets this long at the end for the "offline" status.
constexpr int kCloseMs = 500;

} // namespace

void ServeLog(ICliOutput& output, TServeLevel level, const QString& message) {
    // Every line with its level: journald takes each line as a message of its own.
    const QByteArray prefix = QByteArray("<") + QByteArray::number(int(level)) + '>';
    QByteArray text;
    for (const QString& line : message.split(QLatin1Char('\n')))
        text += prefix + line.toUtf8() + '\n';
    output.Err(text);
}

TServeLogger::TServeLogger(TServeShared& shared, const QString& name,
                           const TRecorderSettings& policy, const QString& journalFolder,
                           const TLabOutput& lab, const TAlarmSettings& alarms)
    : shared_(shared), name_(name), policy_(policy), lab_(lab), journal_(journalFolder),
      alarms_(std::make_unique<TAlarmRun>(alarms)) {
    metrics_.name = name.toUtf8();
    metrics_.alarms = AlarmMetrics(*alarms_);
    alarms_->SetName(SafeLoggerName(name));
    alarms_->OnMessage = [this](const QString& message) { Log(TServeLevel::Warning, message); };
    alarms_->OnEvent = [this](const TAlarmEvent& event) { Alarm(event); };
    metrics_.version = RX47_VERSION;
    reconnect_.setSingleShot(true);
    reconnect_.setInterval(kReconnectMs);
    QObject::connect(&reconnect_, &QTimer::timeout, &context_, [this] {
        QString error;
        if (session_ && !session_->Connected() && session_->Connect(error)) {
            Log(TServeLevel::Notice, QStringLiteral("the link is up again"));
            SetLink(true);
        }
    });
    if (shared_.mqtt) {
        TMqttSettings mqtt = *shared_.mqtt;
        mqtt.name = SafeLoggerName(name);
        mqtt.derivedSensors = lab_.derived;
        mqtt.correctedAttribute = lab_.calibration.has_value();
        for (const TAlarmId id : alarms.Alarms())
            mqtt.alarms.push_back(AlarmKey(id));
        publisher_ = std::make_unique<TMqttPublisher>(mqtt);
        publisher_->OnMessage = [this](const QString& message) {
            Log(TServeLevel::Warning, message);
        };
        publisher_->OnAcknowledge = [this](const QByteArray& key, const QByteArray& comment) {
            Acknowledge(key, comment);
        };
        publisher_->OnRefused = [this](const QString& message) {
            Log(TServeLevel::Error, message + QStringLiteral(" (check mqtt-user and "
                                                             "mqtt-password-file)"));
        };
        QString error;
        if (!publisher_->Start(error)) {
            Log(TServeLevel::Error, error);
            publisher_.reset();
        } else {
            AnnounceAlarms(*publisher_, mqtt.alarms);
        }
    }
    alarms_->Start(Now(), [this] { return Now(); });
    for (IServeObserver* observer : shared_.observers)
        observer->LoggerAdded(name_, journal_.Folder());
}

TServeLogger::~TServeLogger() {
    Stop();
    session_.reset();
    device_.reset();
}

void TServeLogger::Log(TServeLevel level, const QString& message) {
    ServeLog(*shared_.output, level, QStringLiteral("%1: %2").arg(name_, message));
}

void TServeLogger::Acknowledge(const QByteArray& key, const QByteArray& payload) {
    const std::optional<TAlarmId> id = AlarmIdOfKey(key);
    // One line in the log and the audit trail, whatever the sender put in it.
    const QString comment = QString::fromUtf8(payload).simplified().left(kMaxCommentChars);
    if (!id) {
        Log(TServeLevel::Warning, QStringLiteral("an acknowledgement on alarm/%1/acknowledge: no "
                                                 "such alarm (humidity, temperature, no_reading)")
                                      .arg(QString::fromUtf8(key.left(64))));
        return;
    }
    if (comment.isEmpty()) {
        Log(TServeLevel::Warning, QStringLiteral("an acknowledgement of the %1 alarm needs a "
                                                 "comment (the message's text): ignored")
                                      .arg(AlarmIdText(*id)));
        return;
    }
    if (!alarms_->Acknowledge(*id, Now(), comment)) {
        Log(TServeLevel::Notice, QStringLiteral("no %1 alarm to acknowledge (it is %2): ignored")
                                     .arg(AlarmIdText(*id), AlarmStateText(alarms_->State(*id))));
        return;
    }
    if (shared_.audit)
        shared_.audit(QStringLiteral("acknowledge %1 alarm of %2").arg(AlarmIdText(*id), name_),
                      AlarmStateText(TAlarmState::Alarm), AlarmStateText(TAlarmState::Acknowledged),
                      comment);
}

TReceivedTime TServeLogger::Now() const {
    return shared_.now ? shared_.now() : ReceivedNow();
}

void TServeLogger::SetAlarms(const TAlarmSettings& alarms) {
    alarms_->SetSettings(alarms);
    metrics_.alarms = AlarmMetrics(*alarms_);
}

void TServeLogger::Alarm(const TAlarmEvent& event) {
    const bool on = AlarmActive(event.to);
    Log(on ? TServeLevel::Warning : TServeLevel::Notice, AlarmEventLogText(event));
    PublishAlarmEvent(event, SafeLoggerName(name_), publisher_.get(), &metrics_);
    std::optional<double> limit;
    const TLoggerAlarmRules& rules = alarms_->Settings().rules;
    const TLimitRule* rule = event.alarm == TAlarmId::Humidity      ? &rules.humidity
                             : event.alarm == TAlarmId::Temperature ? &rules.temperature
                                                                    : nullptr;
    if (rule && event.cause == TAlarmCause::High)
        limit = rule->high;
    else if (rule && event.cause == TAlarmCause::Low)
        limit = rule->low;
    for (IServeObserver* observer : shared_.observers)
        observer->LoggerAlarm(name_, event, limit);
}

bool TServeLogger::Connected() const {
    return session_ && session_->Connected();
}

void TServeLogger::SetLink(bool up) {
    metrics_.linkUp = up;
    for (IServeObserver* observer : shared_.observers)
        observer->LoggerLink(name_, up);
}

void TServeLogger::Attach(std::unique_ptr<THidDevice> device, const TCableIdentity& cable) {
    reconnect_.stop();
    session_.reset();
    device_ = std::move(device);
    cable_ = cable;
    session_ = std::make_unique<TUsbSession>(*device_, shared_.decode);
    session_->OnReading = [this](const TReading& reading) { Reading(reading); };
    session_->OnLinkFailed = [this](const QString& message) { Failed(message); };
    session_->OnCableLost = [this](const QString& why) { Lost(why); };
    QString error;
    if (!session_->Connect(error)) {
        // Said once per plug; the cable stays held until it is unplugged, so that a cable without
        // permission is not tried (and said) again at every change of the bus.
        const QString fix = HidAccessDenied(*device_)
                                ? HidAccessDeniedMessage(device_->PnP().InterfacePath)
                                : error;
        Log(TServeLevel::Error, QStringLiteral("cable %1: %2").arg(cable.Text(), fix));
        session_.reset();
        device_->SetUnplugHandler(
            THidPlugEvent::WithCode(&kRefusedUnplugTag, [this](THidDevice*) { Release(); }));
        return;
    }
    if (away_)
        Log(TServeLevel::Notice, CableBackMessage(cable.Text(), away_->elapsed()));
    else
        Log(TServeLevel::Notice,
            QStringLiteral("connected to the interface cable %1").arg(cable.Text()));
    away_.reset();
    SetLink(true);
}

void TServeLogger::Lost(const QString& why) {
    Log(TServeLevel::Warning,
        CableLostMessage(cable_.Text(), why) + QStringLiteral("; waiting for it to come back"));
    away_.emplace();
    away_->start();
    SetLink(false);
    Release();
}

void TServeLogger::Failed(const QString& message) {
    Log(TServeLevel::Error,
        message + QStringLiteral("; trying again in %1 s").arg(kReconnectMs / 1000));
    SetLink(false);
    reconnect_.start();
}

void TServeLogger::Release() {
    reconnect_.stop();
    // This runs inside the device's own events (its unplug or its reader's delivery).
    auto gone =
        std::make_shared<std::pair<std::unique_ptr<TUsbSession>, std::unique_ptr<THidDevice>>>(
            std::move(session_), std::move(device_));
    QTimer::singleShot(0, &context_, [gone] {
        gone->first.reset();
        gone->second.reset();
    });
}

void TServeLogger::Reading(const TReading& decoded) {
    TReading reading = decoded;
    reading.Received = ReceivedNow();
    TLoggingState counters{recordNo_, recordCount_, policy_.limit, lastRecordKey_,
                           sampleCountdown_};
    const TLoggingControls controls{policy_.interval, policy_.repeat, policy_.intervalText};
    int32_t recorded = 0;
    TOfferOutcome outcome = TOfferOutcome::Waiting;
    try {
        outcome = LogReading(counters, controls, reading, scratch_, {}, [&](const TRecord& record) {
            recorded = record.No.value_or(0);
            if (const auto message = journal_.Record(record))
                Log(TServeLevel::Error, *message);
        });
    } catch (const TException& e) {
        Log(TServeLevel::Error, e.Message());
    }
    scratch_.Clear();
    if (outcome == TOfferOutcome::LimitReached && !limitSaid_) {
        limitSaid_ = true;
        Log(TServeLevel::Warning,
            QStringLiteral("the record limit (%1) is reached: readings are no longer recorded "
                           "(raise limit = under [%2] and reload)")
                .arg(policy_.limit)
                .arg(name_));
    }
    if (reading.Measurement)
        reading.Measurement->Received = reading.Received;
    TReadingValues values =
        ReadingValues(ReceivedLocalTime(reading.Received), reading, SafeLoggerName(name_));
    values.lab = lab_.Any() ? &lab_ : nullptr;
    metrics_.last = values;
    ++metrics_.readings;
    lastText_ = reading.Humidity + ' ' + reading.Temperature + reading.Unit;
    if (publisher_)
        publisher_->Publish(JsonObject(values), values.measurement.Unit == TDegreeUnit::Fahrenheit);
    // Every reading is judged, recorded or not.
    alarms_->Reading(values.measurement, Now());
    for (IServeObserver* observer : shared_.observers)
        observer->LoggerReading(name_, reading, recorded);
}

void TServeLogger::Tick() {
    TLoggingState counters{recordNo_, recordCount_, policy_.limit, lastRecordKey_,
                           sampleCountdown_};
    SamplingTick(counters, policy_.interval);
}

void TServeLogger::Stop() {
    reconnect_.stop();
    if (session_ && session_->Connected()) {
        session_->Disconnect();
        SetLink(false);
    }
    if (const auto message = journal_.End())
        Log(TServeLevel::Error, *message);
    if (publisher_) {
        publisher_->Close(kCloseMs);
        // They are in the journal; the broker never had them.
        if (publisher_->Pending() > 0)
            Log(TServeLevel::Warning,
                QStringLiteral("%1 readings were not published (the broker did not take them in "
                               "time); they are in the journal")
                    .arg(publisher_->Pending()));
        publisher_.reset();
    }
}

QString TServeLogger::Status() const {
    const QString state = Connected() ? QString::fromUtf8(lastText_.isEmpty() ? "up" : lastText_)
                                      : QStringLiteral("away");
    return QStringLiteral("%1 %2 (%3)").arg(name_, state).arg(metrics_.readings);
}
