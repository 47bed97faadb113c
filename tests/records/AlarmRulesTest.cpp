// Alarm rules on recorded sequences: a table of cases, each a run of readings (and ticks or
// acknowledgements) and the transitions it must bring, in order, with their times.

#include "records/AlarmRules.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

constexpr TReceivedTime kStart = 1'765'470'000'000;
constexpr int64_t kMinute = 60'000;

// One step of a sequence: a reading (value, or none for dashes), a tick, or an acknowledgement,
// at a minute offset from the start.
struct TStep {
    enum TKind { Read, Dashes, Tick, Ack } kind;
    double minute;
    double value = 0;
};
TStep R(double minute, double value) {
    return {TStep::Read, minute, value};
}
TStep Dash(double minute) {
    return {TStep::Dashes, minute};
}
TStep T(double minute) {
    return {TStep::Tick, minute};
}
TStep Ack(double minute) {
    return {TStep::Ack, minute};
}

struct TExpected {
    TAlarmId alarm;
    TAlarmState to;
    double minute;
    TAlarmCause cause;
};

struct TCase {
    const char* name;
    TLoggerAlarmRules rules;
    std::vector<TStep> steps;
    std::vector<TExpected> transitions; // to and from Pending only `withPending`
    bool withPending = false;
};

TLoggerAlarmRules Temp(std::optional<double> low, std::optional<double> high, TAlarmDelay delay,
                       double hysteresis = 0, int noReading = 0) {
    TLoggerAlarmRules rules;
    rules.temperature = {high, low, delay, hysteresis};
    rules.noReadingMinutes = noReading;
    return rules;
}

TReceivedTime At(double minute) {
    return kStart + TReceivedTime(minute * double(kMinute));
}

const auto H = TAlarmId::Temperature;
const auto N = TAlarmId::NoReading;
using S = TAlarmState;
using C = TAlarmCause;

const TCase kCases[] = {
    {"a spike shorter than the delay in readings brings no alarm",
     Temp(2, 8, {3, 0}),
     {R(0, 5), R(1, 9), R(2, 9.5), R(3, 7), R(4, 5)},
     {}},
    {"a spike shorter than the delay in minutes brings no alarm",
     Temp(2, 8, {0, 10}),
     {R(0, 5), R(1, 12), T(5), R(9, 12), R(10.5, 6), T(20)},
     {}},
    {"an excursion longer than the delay in readings fires at its third reading",
     Temp(2, 8, {3, 0}),
     {R(0, 5), R(1, 9), R(2, 9.5), R(3, 9.1), R(4, 9.2)},
     {{H, S::Alarm, 3, C::High}}},
    {"an excursion longer than the delay in minutes fires at the delay's end, by a tick",
     Temp(2, 8, {0, 10}),
     {R(0, 5), R(1, 12), T(5), T(10.9), T(11), T(12), R(15, 12)},
     {{H, S::Alarm, 11, C::High}}},
    {"...or by a reading that comes after the delay's end, dated at the delay's end",
     Temp(2, 8, {0, 10}),
     {R(0, 5), R(1, 1), R(30, 1.5)},
     {{H, S::Alarm, 11, C::Low}}},
    {"no delay fires at the first reading beyond; a value on the limit is within",
     Temp(2, 8, {0, 0}),
     {R(0, 8), R(1, 2), R(2, 8.1)},
     {{H, S::Alarm, 2, C::High}}},
    {"oscillation inside the hysteresis band: one alarm, one clear",
     Temp(2, 8, {0, 0}, 1.0),
     {R(0, 5), R(1, 8.5), R(2, 7.5), R(3, 8.4), R(4, 7.1), R(5, 8.2), R(6, 7.0), R(7, 6.5),
      R(8, 7.5)},
     {{H, S::Alarm, 1, C::High}, {H, S::BackToNormal, 6, C::High}, {H, S::Normal, 7, C::None}}},
    {"the low side clears above the low limit by the band",
     Temp(2, 8, {0, 0}, 0.5),
     {R(0, 1), R(1, 2.2), R(2, 2.5), R(3, 3)},
     {{H, S::Alarm, 0, C::Low}, {H, S::BackToNormal, 2, C::Low}, {H, S::Normal, 3, C::None}}},
    {"silence past the no-reading time is an alarm; the next reading ends it",
     Temp(std::nullopt, std::nullopt, {}, 0, 15),
     {R(0, 5), T(10), T(14.9), T(15), T(20), R(22, 5), R(23, 5), T(37), T(38)},
     {{N, S::Alarm, 15, C::NoReading},
      {N, S::BackToNormal, 22, C::NoReading},
      {N, S::Normal, 23, C::NoReading},
      {N, S::Alarm, 38, C::NoReading}}},
    {"readings that show dashes keep the logger alive but judge no limit",
     Temp(2, 8, {0, 0}, 0, 15),
     {R(0, 5), Dash(10), Dash(20), T(30), T(35)},
     {{N, S::Alarm, 35, C::NoReading}}},
    {"acknowledge, then worse: the alarm fires again; then it clears",
     Temp(2, 8, {0, 0}, 0.5),
     {R(0, 9), R(1, 9.3), Ack(2), R(3, 9.6), R(4, 9.9), R(5, 10), Ack(6), R(7, 7.4)},
     {{H, S::Alarm, 0, C::High},
      {H, S::Acknowledged, 2, C::High},
      {H, S::Alarm, 4, C::High},
      {H, S::Acknowledged, 6, C::High},
      {H, S::BackToNormal, 7, C::High}}},
    {"an acknowledgement while nothing is on changes nothing",
     Temp(2, 8, {2, 0}),
     {Ack(0), R(1, 9), Ack(2), R(3, 5)},
     {{H, S::Pending, 1, C::High}, {H, S::Normal, 3, C::High}},
     true},
    {"pending shows while the delay runs; crossing to the other side starts it anew",
     Temp(2, 8, {2, 0}),
     {R(0, 9), R(1, 1), R(2, 1)},
     {{H, S::Pending, 0, C::High},
      {H, S::Normal, 1, C::High},
      {H, S::Pending, 1, C::Low},
      {H, S::Alarm, 2, C::Low}},
     true},
};

TEST(AlarmRules, RecordedSequencesBringTheirTransitions) {
    for (const TCase& c : kCases) {
        SCOPED_TRACE(c.name);
        TLoggerAlarms alarms(c.rules);
        alarms.Start(kStart);
        std::vector<TAlarmEvent> seen;
        for (const TStep& step : c.steps) {
            std::vector<TAlarmEvent> events;
            TMeasurement m;
            m.Received = At(step.minute);
            switch (step.kind) {
            case TStep::Read:
                m.SecondTenths = int32_t(step.value * 10 + (step.value < 0 ? -0.5 : 0.5));
                [[fallthrough]];
            case TStep::Dashes:
                events = alarms.Reading(m);
                break;
            case TStep::Tick:
                events = alarms.Tick(m.Received);
                break;
            case TStep::Ack:
                for (const TAlarmId id : {TAlarmId::Temperature, TAlarmId::NoReading}) {
                    if (auto event = alarms.Acknowledge(id, m.Received, QStringLiteral("door")))
                        events.push_back(*event);
                }
                break;
            }
            for (const TAlarmEvent& e : events) {
                EXPECT_NE(e.from, e.to) << "an event is a change";
                if (e.to == TAlarmState::Acknowledged) {
                    EXPECT_EQ(e.comment, QStringLiteral("door"));
                }
                const bool aboutPending =
                    e.to == S::Pending || (e.from == S::Pending && e.to == S::Normal);
                if (c.withPending || !aboutPending)
                    seen.push_back(e);
            }
        }
        ASSERT_EQ(seen.size(), c.transitions.size());
        for (size_t i = 0; i < seen.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(seen[i].alarm, c.transitions[i].alarm);
            EXPECT_EQ(AlarmStateText(seen[i].to), AlarmStateText(c.transitions[i].to));
            EXPECT_EQ(seen[i].at, At(c.transitions[i].minute));
            EXPECT_EQ(seen[i].cause, c.transitions[i].cause);
        }
    }
}

TEST(AlarmRules, EachTransitionStartsWhereTheLastEnded) {
    TLoggerAlarms alarms(Temp(2, 8, {2, 0}, 0.5, 5));
    alarms.Start(kStart);
    TAlarmState state = S::Normal;
    const double values[] = {5, 9, 9, 9.5, 7.9, 7, 1, 1, 1.2, 3, 5};
    for (int i = 0; i < int(std::size(values)); ++i) {
        TMeasurement m;
        m.Received = At(i);
        m.SecondTenths = int32_t(values[i] * 10);
        for (const TAlarmEvent& e : alarms.Reading(m)) {
            if (e.alarm != H)
                continue;
            EXPECT_EQ(e.from, state);
            state = e.to;
        }
        if (i == 3) {
            ASSERT_TRUE(alarms.Acknowledge(H, m.Received, {}));
            state = S::Acknowledged;
        }
    }
    EXPECT_EQ(state, alarms.State(H));
}

TEST(AlarmRules, NewLimitsRestartAPendingDelayAndTextsNameTheStates) {
    TLimitAlarm alarm(TAlarmId::Humidity, {80.0, std::nullopt, {3, 0}, 0});
    std::vector<TAlarmEvent> events;
    alarm.Reading(85, At(0), events);
    alarm.Reading(85, At(1), events);
    alarm.SetRule({80.0, std::nullopt, {3, 0}, 1});
    alarm.Reading(85, At(2), events);
    EXPECT_EQ(alarm.State(), S::Pending) << "the count began again with the new limits";
    alarm.Reading(85, At(3), events);
    alarm.Reading(85, At(4), events);
    EXPECT_EQ(alarm.State(), S::Alarm);

    // A timed delay starts again at the next reading beyond, not at the epoch.
    TLimitAlarm timed(TAlarmId::Humidity, {80.0, std::nullopt, {0, 10}, 0});
    events.clear();
    timed.Reading(85, At(0), events);
    timed.SetRule({80.0, std::nullopt, {0, 10}, 1});
    timed.Tick(At(1), events);
    timed.Reading(85, At(2), events);
    timed.Tick(At(11), events);
    EXPECT_EQ(timed.State(), S::Pending) << "10 minutes from minute 2, not from minute 0";
    timed.Tick(At(12), events);
    ASSERT_EQ(timed.State(), S::Alarm);
    EXPECT_EQ(events.back().at, At(12));
    EXPECT_EQ(AlarmStateText(S::BackToNormal), QStringLiteral("back to normal"));
    EXPECT_EQ(AlarmIdText(TAlarmId::NoReading), QStringLiteral("no reading"));
}

} // namespace
