#include "records/AlarmRules.h"

namespace {

constexpr int64_t kMinuteMs = 60'000;

} // namespace

QString AlarmStateText(TAlarmState state) {
    static const char* const kTexts[] = {"normal", "pending", "alarm", "acknowledged",
                                         "back to normal"};
    return QString::fromLatin1(kTexts[int(state)]);
}

QString AlarmIdText(TAlarmId id) {
    static const char* const kTexts[] = {"humidity", "temperature", "no reading"};
    return QString::fromLatin1(kTexts[int(id)]);
}

QString AlarmCauseText(TAlarmCause cause) {
    static const char* const kTexts[] = {"", "high", "low", "no reading"};
    return QString::fromLatin1(kTexts[int(cause)]);
}

TLimitAlarm::TLimitAlarm(TAlarmId id, TLimitRule rule) : id_(id), rule_(rule) {}

void TLimitAlarm::SetRule(const TLimitRule& rule) {
    rule_ = rule;
    beyondCount_ = 0;
    beyondSince_ = kNoReceivedTime;
}

TAlarmCause TLimitAlarm::Beyond(double value) const {
    if (rule_.high && value > *rule_.high)
        return TAlarmCause::High;
    if (rule_.low && value < *rule_.low)
        return TAlarmCause::Low;
    return TAlarmCause::None;
}

bool TLimitAlarm::DelayOver(TReceivedTime at) const {
    if (rule_.delay.minutes > 0)
        return at - beyondSince_ >= rule_.delay.minutes * kMinuteMs;
    return beyondCount_ >= rule_.delay.readings;
}

void TLimitAlarm::Move(TAlarmState to, std::optional<double> value, TReceivedTime at,
                       std::vector<TAlarmEvent>& events) {
    events.push_back({id_, state_, to, cause_, value, at, {}});
    state_ = to;
}

void TLimitAlarm::Reading(std::optional<double> value, TReceivedTime at,
                          std::vector<TAlarmEvent>& events) {
    if (!value)
        return;
    const TAlarmCause beyond = Beyond(*value);
    const auto furtherThan = [&](double a, double b) {
        return cause_ == TAlarmCause::High ? a > b : a < b;
    };
    switch (state_) {
    case TAlarmState::Normal:
    case TAlarmState::BackToNormal:
        if (beyond == TAlarmCause::None) {
            if (state_ == TAlarmState::BackToNormal)
                Move(TAlarmState::Normal, value, at, events);
            return;
        }
        cause_ = beyond;
        beyondCount_ = 1;
        beyondSince_ = at;
        worst_ = *value;
        if (DelayOver(at))
            Move(TAlarmState::Alarm, value, at, events);
        else
            Move(TAlarmState::Pending, value, at, events);
        return;
    case TAlarmState::Pending:
        if (beyond != cause_) {
            // Back within (a spike shorter than the delay), or over to the other side: that
            // excursion's delay starts anew.
            Move(TAlarmState::Normal, value, at, events);
            cause_ = TAlarmCause::None;
            if (beyond != TAlarmCause::None)
                Reading(value, at, events);
            return;
        }
        if (beyondSince_ == kNoReceivedTime)
            beyondSince_ = at; // new rules: their delay runs from this reading
        ++beyondCount_;
        if (furtherThan(*value, worst_))
            worst_ = *value;
        if (DelayOver(at)) {
            // A timed delay ended before this reading came: the alarm dates from its end.
            const TReceivedTime end =
                rule_.delay.minutes > 0 ? beyondSince_ + rule_.delay.minutes * kMinuteMs : at;
            Move(TAlarmState::Alarm, value, std::min(end, at), events);
        }
        return;
    case TAlarmState::Alarm:
    case TAlarmState::Acknowledged: {
        const double band = rule_.hysteresis;
        const bool cleared = cause_ == TAlarmCause::High
                                 ? !rule_.high || *value <= *rule_.high - band
                                 : !rule_.low || *value >= *rule_.low + band;
        if (cleared) {
            Move(TAlarmState::BackToNormal, value, at, events);
            cause_ = TAlarmCause::None;
            return;
        }
        const double margin = cause_ == TAlarmCause::High ? band : -band;
        if (state_ == TAlarmState::Acknowledged && furtherThan(*value, worst_ + margin)) {
            worst_ = *value;
            Move(TAlarmState::Alarm, value, at, events);
            return;
        }
        if (state_ == TAlarmState::Alarm && furtherThan(*value, worst_))
            worst_ = *value; // while acknowledged, "worse" is judged against the acknowledged
        return;
    }
    }
}

void TLimitAlarm::Tick(TReceivedTime now, std::vector<TAlarmEvent>& events) {
    if (state_ == TAlarmState::Pending && rule_.delay.minutes > 0 &&
        beyondSince_ != kNoReceivedTime && DelayOver(now))
        Move(TAlarmState::Alarm, std::nullopt, beyondSince_ + rule_.delay.minutes * kMinuteMs,
             events);
}

std::optional<TAlarmEvent> TLimitAlarm::Acknowledge(TReceivedTime at, const QString& comment) {
    if (state_ != TAlarmState::Alarm)
        return std::nullopt;
    std::vector<TAlarmEvent> events;
    Move(TAlarmState::Acknowledged, std::nullopt, at, events);
    events.back().comment = comment;
    return events.back();
}

void TLimitAlarm::Reset() {
    state_ = TAlarmState::Normal;
    cause_ = TAlarmCause::None;
    beyondCount_ = 0;
    beyondSince_ = kNoReceivedTime;
}

void TSilenceAlarm::SetMinutes(int minutes) {
    minutes_ = std::max(minutes, 0);
}

void TSilenceAlarm::Move(TAlarmState to, TReceivedTime at, std::vector<TAlarmEvent>& events) {
    events.push_back(
        {TAlarmId::NoReading, state_, to, TAlarmCause::NoReading, std::nullopt, at, {}});
    state_ = to;
}

void TSilenceAlarm::Reading(TReceivedTime at, std::vector<TAlarmEvent>& events) {
    // A reading that comes after the silence was due but before a tick noticed it.
    Tick(at, events);
    last_ = at;
    if (AlarmActive(state_))
        Move(TAlarmState::BackToNormal, at, events);
    else if (state_ == TAlarmState::BackToNormal)
        Move(TAlarmState::Normal, at, events);
}

void TSilenceAlarm::Tick(TReceivedTime now, std::vector<TAlarmEvent>& events) {
    if (minutes_ <= 0 || last_ == kNoReceivedTime || AlarmActive(state_))
        return;
    const TReceivedTime due = last_ + minutes_ * kMinuteMs;
    if (now >= due)
        Move(TAlarmState::Alarm, due, events);
}

std::optional<TAlarmEvent> TSilenceAlarm::Acknowledge(TReceivedTime at, const QString& comment) {
    if (state_ != TAlarmState::Alarm)
        return std::nullopt;
    std::vector<TAlarmEvent> events;
    Move(TAlarmState::Acknowledged, at, events);
    events.back().comment = comment;
    return events.back();
}

void TSilenceAlarm::Reset(TReceivedTime now) {
    state_ = TAlarmState::Normal;
    last_ = now;
}

TLoggerAlarms::TLoggerAlarms(const TLoggerAlarmRules& rules) {
    SetRules(rules);
}

void TLoggerAlarms::SetRules(const TLoggerAlarmRules& rules) {
    if (rules.humidity != rules_.humidity || humidity_.Rule() != rules.humidity)
        humidity_.SetRule(rules.humidity);
    if (rules.temperature != rules_.temperature || temperature_.Rule() != rules.temperature)
        temperature_.SetRule(rules.temperature);
    silence_.SetMinutes(rules.noReadingMinutes);
    rules_ = rules;
}

std::vector<TAlarmEvent> TLoggerAlarms::Reading(const TMeasurement& reading) {
    std::vector<TAlarmEvent> events;
    silence_.Reading(reading.Received, events);
    humidity_.Reading(reading.Humidity(), reading.Received, events);
    temperature_.Reading(reading.SecondValue(), reading.Received, events);
    return events;
}

std::vector<TAlarmEvent> TLoggerAlarms::Tick(TReceivedTime now) {
    std::vector<TAlarmEvent> events;
    humidity_.Tick(now, events);
    temperature_.Tick(now, events);
    silence_.Tick(now, events);
    return events;
}

std::optional<TAlarmEvent> TLoggerAlarms::Acknowledge(TAlarmId id, TReceivedTime at,
                                                      const QString& comment) {
    switch (id) {
    case TAlarmId::Humidity:
        return humidity_.Acknowledge(at, comment);
    case TAlarmId::Temperature:
        return temperature_.Acknowledge(at, comment);
    case TAlarmId::NoReading:
        break;
    }
    return silence_.Acknowledge(at, comment);
}

void TLoggerAlarms::Start(TReceivedTime now) {
    humidity_.Reset();
    temperature_.Reset();
    silence_.Reset(now);
}

TAlarmState TLoggerAlarms::State(TAlarmId id) const {
    switch (id) {
    case TAlarmId::Humidity:
        return humidity_.State();
    case TAlarmId::Temperature:
        return temperature_.State();
    case TAlarmId::NoReading:
        break;
    }
    return silence_.State();
}

TAlarmCause TLoggerAlarms::Cause(TAlarmId id) const {
    switch (id) {
    case TAlarmId::Humidity:
        return humidity_.Cause();
    case TAlarmId::Temperature:
        return temperature_.Cause();
    case TAlarmId::NoReading:
        break;
    }
    return AlarmActive(silence_.State()) ? TAlarmCause::NoReading : TAlarmCause::None;
}
