#pragma once
// One logger under `rx47-cli serve`, known by its stable name: the link to its cable while the
// cable is there (link/UsbSession.h), the logging policy (interval, repeat, limit) over its
// readings, its journal, its MQTT publisher and its metrics. The logger outlives its cable: when
// the cable is unplugged, the link ends, and when the same cable comes back the service attaches
// it again, and journal and numbering go on.
//
// Everything runs on the event thread.

#include "cli/AlarmRun.h"
#include "cli/CliRecorder.h"
#include "cli/LabFields.h"
#include "cli/MetricsServer.h"
#include "cli/MqttPublisher.h"
#include "cli/ServeJournal.h"
#include "cli/ServeObserver.h"
#include "link/CableIdentity.h"
#include "link/FrameDecoder.h"
#include "records/LoggingPolicy.h"
#include "records/RecordTable.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ICliOutput;
class THidDevice;
class TUsbSession;

// journald's levels, as the first characters of a line on standard error.
enum class TServeLevel { Error = 3, Warning = 4, Notice = 5, Info = 6 };
void ServeLog(ICliOutput& output, TServeLevel level, const QString& message);

// What every logger of the service shares.
struct TServeShared {
    ICliOutput* output = nullptr;
    TDecodeSettings decode;
    std::optional<TMqttSettings> mqtt;
    std::vector<IServeObserver*> observers;
    // The time the alarms judge by (ms since the epoch); null: the wall clock.
    std::function<TReceivedTime()> now;
    // An entry of the audit trail: what, the old and the new value, why; null: none kept.
    std::function<void(const QString&, const QString&, const QString&, const QString&)> audit;
};

class TServeLogger {
public:
    // `lab`: the derived quantities and the calibration of its outputs (the journal keeps the
    // logger's own values). `alarms`: its alarm rules, judged from now on (the no-reading alarm
    // counts from here, cable or not).
    TServeLogger(TServeShared& shared, const QString& name, const TRecorderSettings& policy,
                 const QString& journalFolder, const TLabOutput& lab = {},
                 const TAlarmSettings& alarms = {});
    ~TServeLogger();
    TServeLogger(const TServeLogger&) = delete;
    TServeLogger& operator=(const TServeLogger&) = delete;

    const QString& Name() const { return name_; }
    // The cable last attached.
    const TCableIdentity& Cable() const { return cable_; }
    bool Connected() const;
    // A cable is held (connected, or refused and waiting to be unplugged).
    bool HoldsCable() const { return device_ != nullptr; }

    // Takes the checked-out cable and connects to it.
    void Attach(std::unique_ptr<THidDevice> device, const TCableIdentity& cable);
    void SetPolicy(const TRecorderSettings& policy) { policy_ = policy; }
    // From the next reading on; the MQTT discovery keeps the sensors it announced at the start.
    void SetLab(const TLabOutput& lab) { lab_ = lab; }
    // From the next reading on (a delay running starts again; an alarm on stays on). The MQTT
    // discovery keeps the binary sensors it announced at the start.
    void SetAlarms(const TAlarmSettings& alarms);
    const TAlarmRun& Alarms() const { return *alarms_; }
    // One second of the sampling countdown.
    void Tick();
    // The link ends cleanly (command 2), the journal is closed whole.
    void Stop();

    // "greenhouse 45.3%RH 23.4# (120)", "greenhouse away", ...
    QString Status() const;
    const TMetricsState& Metrics() const { return metrics_; }
    QString JournalPath() const { return journal_.CurrentPath(); }
    int32_t NextRecordNo() const { return recordNo_; }

private:
    void Log(TServeLevel level, const QString& message);
    void Lost(const QString& why);
    void Failed(const QString& message);
    void Release(); // session and device go on the next turn of the event loop
    void Reading(const TReading& reading);
    void SetLink(bool up);
    void Alarm(const TAlarmEvent& event);
    // An acknowledgement that came over MQTT: the alarm's key and the comment.
    void Acknowledge(const QByteArray& key, const QByteArray& comment);
    TReceivedTime Now() const;

    TServeShared& shared_;
    QString name_;
    TRecorderSettings policy_;
    TLabOutput lab_; // the last reading's values point at it
    TServeJournal journal_;
    TCableIdentity cable_;
    std::unique_ptr<THidDevice> device_;
    std::unique_ptr<TUsbSession> session_;
    std::unique_ptr<TMqttPublisher> publisher_;
    std::unique_ptr<TAlarmRun> alarms_;
    TMetricsState metrics_;
    QByteArray lastText_;
    std::optional<QElapsedTimer> away_;
    // The policy's counters; the table holds at most the record being taken.
    int32_t recordNo_ = 1;
    int32_t recordCount_ = 0;
    QByteArray lastRecordKey_;
    int32_t sampleCountdown_ = 0;
    TRecordTable scratch_;
    bool limitSaid_ = false;
    QObject context_; // deferred calls die with the logger
    QTimer reconnect_;
};
