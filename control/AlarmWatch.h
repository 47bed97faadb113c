#pragma once
// The alarms of the recording, without a widget: the limits' monitor (fires once when a reading
// leaves the range) and the logger's alarm rules (delay, hysteresis, no-reading time, fed from
// the same limits on the plotted quantity). The window shows what they decide: the readout in
// red, the caption or a notification, the state beside the chart.

#include "records/AlarmLimits.h"
#include "records/AlarmRules.h"
#include "records/Measurement.h"
#include "records/ReadingValues.h"

#include <QString>
#include <optional>
#include <vector>

// The alarm rules the window adds to its limits: a delay before an alarm fires, a hysteresis
// band for clearing (in the plotted quantity's unit) and a no-reading time (0: off).
struct TAlarmRuleSettings {
    int delayReadings = 0;
    int delayMinutes = 0;
    double hysteresis = 0;
    int noReadingMinutes = 0;
    bool Any() const {
        return delayReadings > 1 || delayMinutes > 0 || hysteresis > 0 || noReadingMinutes > 0;
    }
    bool operator==(const TAlarmRuleSettings&) const = default;
};

class TAlarmWatch {
public:
    TAlarmMonitor& Monitor() { return monitor_; }
    const TAlarmMonitor& Monitor() const { return monitor_; }
    TLoggerAlarms& Rules() { return rules_; }
    TAlarmRuleSettings& RuleSettings() { return settings_; }

    // The plotted quantity as measured: the humidity, or the second figure (a temperature, or a
    // dew point in the logger's dew-point mode).
    static std::optional<double> PlottedValue(const std::optional<TMeasurement>& measurement,
                                              TQuantity plotted);
    // A decoded reading judged against the limits; true when it is the one to tell.
    bool Judge(const std::optional<TMeasurement>& measurement, TQuantity plotted);
    // What is told when an alarm fires ("56.0 %RH above the maximum 55.0 %RH").
    QString FiredText(TQuantity plotted) const;

    // The rules follow the limits and the rules' own settings; a reading (received `now` when it
    // carries no time) goes to them, and the no-reading time counts from the first.
    std::vector<TAlarmEvent> RulesReading(const std::optional<TMeasurement>& measurement,
                                          TQuantity plotted, TReceivedTime now);
    // Timed delays and silence move without readings.
    std::vector<TAlarmEvent> RulesTick(TReceivedTime now);

private:
    TAlarmMonitor monitor_;
    TLoggerAlarms rules_;
    TAlarmRuleSettings settings_;
    bool heard_ = false; // a reading came: the no-reading time counts from there
};
