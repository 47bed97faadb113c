#pragma once
// Alarms under `rx47-cli publish`: the rules from the command line (--alarm-...), judged on
// every reading and every second (records/AlarmRules.h). Each transition is handed to the run's
// sinks (MQTT, metrics) and, when the settings name one, to a command run without a shell.
//
// The command (--alarm-command "PROGRAM ARG..."): split into a program and its arguments at
// blanks, double quotes grouping words (QProcess::splitCommand), and never run by a shell: no
// expansion, no redirection, no ';', single quotes are plain characters.
// It learns the alarm from its environment:
//   RX47_LOGGER          the logger's name
//   RX47_ALARM           humidity, temperature or no_reading
//   RX47_ALARM_STATE     normal, pending, alarm, acknowledged, back to normal
//   RX47_ALARM_FROM      the state before
//   RX47_ALARM_CAUSE     high, low, no reading ("" when none)
//   RX47_ALARM_VALUE     the reading that brought it ("" when none)
//   RX47_ALARM_TIME      when, ISO 8601 with the UTC offset
//   RX47_ALARM_ACTIVE    1 while the alarm is on, else 0
// Its output is discarded. It is killed after --alarm-command-timeout seconds (30); at most 4
// run at once, transitions beyond that are not run (said once). Nothing of it waits on the event
// thread: readings go on while it runs.

#include "cli/CliArgs.h"
#include "records/AlarmRules.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct TReadingValues;

struct TAlarmSettings {
    TLoggerAlarmRules rules;
    QStringList command; // program, then its arguments; empty: none
    int commandTimeoutSeconds = 30;

    bool Any() const;
    // The alarms the rules switch on.
    std::vector<TAlarmId> Alarms() const;
};

// One limit or band: a finite number within +-1e6 ("8", "-2.5"); nullopt otherwise.
std::optional<double> ParseAlarmNumber(const QString& text);
// "3": after 3 readings beyond a limit; "10m": after 10 minutes; nullopt otherwise.
std::optional<TAlarmDelay> ParseAlarmDelay(const QString& text);
// The program and its arguments of "PROGRAM ARG..." (double quotes group words, no shell);
// empty when it names no program.
QStringList SplitAlarmCommand(const QString& text);

// The settings in the settings file's words: "temperature-high = 8; delay = 10m; ...", "none".
QString AlarmSettingsText(const TAlarmSettings& settings);

std::vector<TOptionDef> AlarmOptionDefs();
// False with `error` (a usage error) set.
bool ParseAlarmOptions(const TParsedArgs& args, TAlarmSettings& settings, QString& error);
QString AlarmOptionsUsage();

// "humidity", "temperature", "no_reading": in topics, metrics and the command's environment.
QByteArray AlarmKey(TAlarmId id);
// The alarm of a key; nullopt for another text.
std::optional<TAlarmId> AlarmIdOfKey(const QByteArray& key);
// One transition as the JSON object published on PREFIX/NAME/alarm.
QByteArray AlarmEventJson(const TAlarmEvent& event, const QByteArray& name);

// Runs the alarm command for transitions.
class TAlarmCommand : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxRunning = 4;
    TAlarmCommand(QStringList command, int timeoutSeconds);
    ~TAlarmCommand() override;

    std::function<void(const QString& message)> OnMessage;
    void Run(const TAlarmEvent& event, const QByteArray& name);
    int Running() const { return running_; }

private:
    QStringList command_;
    int timeoutMs_;
    int running_ = 0;
    bool saidBusy_ = false;
};

class TAlarmRun : public QObject {
    Q_OBJECT
public:
    explicit TAlarmRun(const TAlarmSettings& settings);

    // Every transition, after the alarm command was started for it.
    std::function<void(const TAlarmEvent& event)> OnEvent;
    std::function<void(const QString& message)> OnMessage;

    void SetName(const QByteArray& name) { name_ = name; }
    // New rules judge the next reading (a delay running starts again); an alarm on stays on.
    void SetSettings(const TAlarmSettings& settings);
    // Counting the silence begins; a tick every second from now on.
    void Start(TReceivedTime now, std::function<TReceivedTime()> clock);
    void Reading(const TReadingValues& values);
    // A reading received at `at` (ms since the epoch).
    void Reading(TMeasurement reading, TReceivedTime at);
    // An alarm that is on and not yet acknowledged, acknowledged with `comment`: its event is
    // handled as every transition and returned; nullopt when there is none to acknowledge.
    std::optional<TAlarmEvent> Acknowledge(TAlarmId id, TReceivedTime at, const QString& comment);
    TAlarmState State(TAlarmId id) const { return alarms_.State(id); }
    bool Active(TAlarmId id) const { return AlarmActive(alarms_.State(id)); }
    // The alarm's last transition; nullopt while it never left Normal.
    std::optional<TAlarmEvent> LastEvent(TAlarmId id) const;
    const TAlarmSettings& Settings() const { return settings_; }

private:
    void Handle(const std::vector<TAlarmEvent>& events);
    void MakeCommand();

    TAlarmSettings settings_;
    TLoggerAlarms alarms_;
    std::unique_ptr<TAlarmCommand> command_;
    QByteArray name_;
    QTimer tick_;
    std::function<TReceivedTime()> clock_;
    std::optional<TAlarmEvent> last_[3]; // by TAlarmId
};
