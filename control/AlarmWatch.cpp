#include "control/AlarmWatch.h"

namespace {

QString AlarmValueText(double value, TQuantity quantity) {
    return QString::number(value, 'f', 1) +
           (quantity == TQuantity::Humidity ? QStringLiteral(" %RH") : QString());
}

} // namespace

std::optional<double> TAlarmWatch::PlottedValue(const std::optional<TMeasurement>& measurement,
                                                TQuantity plotted) {
    if (!measurement)
        return std::nullopt;
    return plotted == TQuantity::Humidity ? measurement->Humidity() : measurement->SecondValue();
}

bool TAlarmWatch::Judge(const std::optional<TMeasurement>& measurement, TQuantity plotted) {
    return monitor_.Reading(PlottedValue(measurement, plotted));
}

QString TAlarmWatch::FiredText(TQuantity plotted) const {
    const TAlarmLimits& limits = monitor_.Limits();
    const double latest = monitor_.Latest().value_or(0.0);
    return limits.maxOn && latest > limits.max
               ? QStringLiteral("%1 above the maximum %2")
                     .arg(AlarmValueText(latest, plotted), AlarmValueText(limits.max, plotted))
               : QStringLiteral("%1 below the minimum %2")
                     .arg(AlarmValueText(latest, plotted), AlarmValueText(limits.min, plotted));
}

std::vector<TAlarmEvent> TAlarmWatch::RulesReading(const std::optional<TMeasurement>& measurement,
                                                   TQuantity plotted, TReceivedTime now) {
    // The rules follow the panel: its limits on the plotted quantity, the rules' own settings.
    const TAlarmLimits& limits = monitor_.Limits();
    TLimitRule rule;
    if (limits.maxOn)
        rule.high = limits.max;
    if (limits.minOn)
        rule.low = limits.min;
    rule.delay = {settings_.delayReadings, settings_.delayMinutes};
    rule.hysteresis = settings_.hysteresis;
    TLoggerAlarmRules rules;
    (plotted == TQuantity::Humidity ? rules.humidity : rules.temperature) = rule;
    rules.noReadingMinutes = settings_.noReadingMinutes;
    if (!(rules == rules_.Rules()))
        rules_.SetRules(rules);
    if (!measurement)
        return {};
    TMeasurement reading = *measurement;
    if (reading.Received == kNoReceivedTime)
        reading.Received = now;
    if (!heard_)
        rules_.Start(reading.Received);
    heard_ = true;
    return rules_.Reading(reading);
}

std::vector<TAlarmEvent> TAlarmWatch::RulesTick(TReceivedTime now) {
    if (!heard_)
        return {};
    return rules_.Tick(now);
}
