#pragma once
// Where an alarm's transitions go under `publish` and `serve` alike: the MQTT topics
// PREFIX/NAME/alarm (every transition, as JSON) and PREFIX/NAME/alarm/ALARM ("ON"/"OFF",
// retained, for the Home Assistant binary sensor), and the rx47_alarm_active metric.

#include "cli/AlarmRun.h"
#include "cli/MetricsServer.h"

#include <QByteArray>
#include <vector>

class TMqttPublisher;

// Each alarm's binary sensor shows it off before anything happens.
void AnnounceAlarms(TMqttPublisher& publisher, const std::vector<QByteArray>& keys);
// One transition of the logger `name`; either output may be null.
void PublishAlarmEvent(const TAlarmEvent& event, const QByteArray& name, TMqttPublisher* publisher,
                       TMetricsState* metrics);
// The metric's samples for the alarms of `run`, each on or off as it is now.
std::vector<std::pair<QByteArray, bool>> AlarmMetrics(const TAlarmRun& run);
// "temperature alarm (high, 26.5)", "no reading back to normal": for the service's log.
QString AlarmEventLogText(const TAlarmEvent& event);
