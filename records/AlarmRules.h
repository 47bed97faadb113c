#pragma once
// Alarm rules as monitoring systems for cold chains have them, per logger: a limit alarm for each
// quantity (high and low limits, a delay before it fires, a hysteresis band for clearing) and a
// "no reading for N minutes" alarm of the logger. Pure logic on readings and times; the window
// and rx47-cli show and publish the transitions.
//
// A limit alarm's states:
//   Normal --reading beyond a limit--> Pending --still beyond when the delay ends--> Alarm
//   Pending --a reading within the limits--> Normal                  (a spike: no alarm)
//   Alarm --Acknowledge(comment)--> Acknowledged --worse than when acknowledged--> Alarm
//   Alarm, Acknowledged --a reading within the limits by the hysteresis band--> BackToNormal
//   BackToNormal --a reading within the limits--> Normal; --beyond a limit--> Pending
// A value equal to a limit is within it. A delay of 0 readings and 0 minutes fires at once
// (Normal -> Alarm). A delay in readings counts the readings beyond the limit, the first one
// included; a delay in minutes fires at the first reading or tick at least that long after the
// first reading beyond, dated at the delay's end. A reading without a value (the logger showed
// dashes) changes no limit alarm. "Worse" after an acknowledgement: beyond the worst value seen
// until then by more than the hysteresis band (on the same side).
//
// The no-reading alarm goes Normal -> Alarm when no reading at all came for its time; the next
// reading brings it BackToNormal, the one after that Normal; it can be acknowledged too.
//
// Every change of state is an event; times are the readings' received times (ms since the epoch).

#include "records/Measurement.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

enum class TAlarmState : uint8_t { Normal, Pending, Alarm, Acknowledged, BackToNormal };
// The alarms of one logger.
enum class TAlarmId : uint8_t { Humidity, Temperature, NoReading };
// What the alarm is about: the side of the limit, or the silence.
enum class TAlarmCause : uint8_t { None, High, Low, NoReading };

// "normal", "pending", "alarm", "acknowledged", "back to normal"
QString AlarmStateText(TAlarmState state);
// "humidity", "temperature", "no reading"
QString AlarmIdText(TAlarmId id);
// "", "high", "low", "no reading"
QString AlarmCauseText(TAlarmCause cause);
// Whether an alarm in this state is on (Alarm or Acknowledged).
inline bool AlarmActive(TAlarmState state) {
    return state == TAlarmState::Alarm || state == TAlarmState::Acknowledged;
}

struct TAlarmDelay {
    int readings = 0; // readings beyond the limit before it fires (0 or 1: the first)
    int minutes = 0;  // or minutes since the first reading beyond; 0: not timed
    bool operator==(const TAlarmDelay&) const = default;
};

struct TLimitRule {
    std::optional<double> high; // none: no high limit
    std::optional<double> low;
    TAlarmDelay delay;
    double hysteresis = 0; // >= 0, in the quantity's unit
    bool operator==(const TLimitRule&) const = default;
};

struct TAlarmEvent {
    TAlarmId alarm = TAlarmId::Humidity;
    TAlarmState from = TAlarmState::Normal, to = TAlarmState::Normal;
    TAlarmCause cause = TAlarmCause::None;
    std::optional<double> value; // the reading that brought it (none for silence and ticks)
    TReceivedTime at = kNoReceivedTime;
    QString comment; // an acknowledgement's
    bool operator==(const TAlarmEvent&) const = default;
};

class TLimitAlarm {
public:
    explicit TLimitAlarm(TAlarmId id = TAlarmId::Humidity, TLimitRule rule = {});

    // New limits judge the next reading; a pending delay starts again.
    void SetRule(const TLimitRule& rule);
    const TLimitRule& Rule() const { return rule_; }

    void Reading(std::optional<double> value, TReceivedTime at, std::vector<TAlarmEvent>& events);
    // Time passes without a reading: a delay in minutes may end.
    void Tick(TReceivedTime now, std::vector<TAlarmEvent>& events);
    // Nothing unless the alarm is on and not yet acknowledged.
    std::optional<TAlarmEvent> Acknowledge(TReceivedTime at, const QString& comment);
    // Back to Normal without an event (the records were cleared, the quantity changed).
    void Reset();

    TAlarmState State() const { return state_; }
    TAlarmCause Cause() const { return cause_; }

private:
    TAlarmCause Beyond(double value) const;
    bool DelayOver(TReceivedTime at) const;
    void Move(TAlarmState to, std::optional<double> value, TReceivedTime at,
              std::vector<TAlarmEvent>& events);

    TAlarmId id_;
    TLimitRule rule_;
    TAlarmState state_ = TAlarmState::Normal;
    TAlarmCause cause_ = TAlarmCause::None;
    int beyondCount_ = 0;
    TReceivedTime beyondSince_ = kNoReceivedTime;
    double worst_ = 0; // the value furthest beyond the limit while on
};

class TSilenceAlarm {
public:
    // 0 minutes: off.
    void SetMinutes(int minutes);
    int Minutes() const { return minutes_; }

    void Reading(TReceivedTime at, std::vector<TAlarmEvent>& events);
    void Tick(TReceivedTime now, std::vector<TAlarmEvent>& events);
    std::optional<TAlarmEvent> Acknowledge(TReceivedTime at, const QString& comment);
    // Counting starts again at `now` (recording began).
    void Reset(TReceivedTime now);

    TAlarmState State() const { return state_; }

private:
    void Move(TAlarmState to, TReceivedTime at, std::vector<TAlarmEvent>& events);

    int minutes_ = 0;
    TAlarmState state_ = TAlarmState::Normal;
    TReceivedTime last_ = kNoReceivedTime;
};

struct TLoggerAlarmRules {
    TLimitRule humidity, temperature;
    int noReadingMinutes = 0;
    bool operator==(const TLoggerAlarmRules&) const = default;
};

// The alarms of one logger: a limit alarm for humidity and one for its second figure (the
// temperature, or the dew point in that mode, in the logger's unit), and the no-reading alarm.
class TLoggerAlarms {
public:
    explicit TLoggerAlarms(const TLoggerAlarmRules& rules = {});
    void SetRules(const TLoggerAlarmRules& rules);
    const TLoggerAlarmRules& Rules() const { return rules_; }

    std::vector<TAlarmEvent> Reading(const TMeasurement& reading);
    std::vector<TAlarmEvent> Tick(TReceivedTime now);
    std::optional<TAlarmEvent> Acknowledge(TAlarmId id, TReceivedTime at, const QString& comment);
    void Start(TReceivedTime now);

    TAlarmState State(TAlarmId id) const;
    TAlarmCause Cause(TAlarmId id) const;

private:
    TLoggerAlarmRules rules_;
    TLimitAlarm humidity_{TAlarmId::Humidity}, temperature_{TAlarmId::Temperature};
    TSilenceAlarm silence_;
};
