#include "cli/AlarmOutputs.h"

#include "cli/MqttPublisher.h"

void AnnounceAlarms(TMqttPublisher& publisher, const std::vector<QByteArray>& keys) {
    for (const QByteArray& key : keys)
        publisher.PublishOn("alarm/" + key, "OFF", true);
}

void PublishAlarmEvent(const TAlarmEvent& event, const QByteArray& name, TMqttPublisher* publisher,
                       TMetricsState* metrics) {
    const QByteArray key = AlarmKey(event.alarm);
    if (publisher) {
        publisher->PublishOn("alarm", AlarmEventJson(event, name), false);
        if (AlarmActive(event.from) != AlarmActive(event.to))
            publisher->PublishOn("alarm/" + key, AlarmActive(event.to) ? "ON" : "OFF", true);
    }
    if (metrics) {
        for (auto& [alarm, active] : metrics->alarms) {
            if (alarm == key)
                active = AlarmActive(event.to);
        }
    }
}

std::vector<std::pair<QByteArray, bool>> AlarmMetrics(const TAlarmRun& run) {
    std::vector<std::pair<QByteArray, bool>> samples;
    for (const TAlarmId id : run.Settings().Alarms())
        samples.emplace_back(AlarmKey(id), run.Active(id));
    return samples;
}

QString AlarmEventLogText(const TAlarmEvent& event) {
    QStringList details;
    if (event.cause != TAlarmCause::None && event.cause != TAlarmCause::NoReading)
        details << AlarmCauseText(event.cause);
    if (event.value)
        details << QString::number(*event.value);
    if (!event.comment.isEmpty())
        details << QStringLiteral("'%1'").arg(event.comment);
    return QStringLiteral("%1 %2%3").arg(
        AlarmIdText(event.alarm), AlarmStateText(event.to),
        details.isEmpty() ? QString()
                          : QStringLiteral(" (%1)").arg(details.join(QStringLiteral(", "))));
}
