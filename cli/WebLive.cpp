#include "cli/WebLive.h"

#include "cli/AlarmRun.h"
#include "cli/WebDerived.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QJsonValue AlarmsJson(const TWebLoggerState& state) {
    QJsonArray alarms;
    for (const auto& [id, last] : state.alarms) {
        const auto& [event, limit] = last;
        QJsonObject alarm{{QStringLiteral("alarm"), QString::fromLatin1(AlarmKey(id))},
                          {QStringLiteral("state"), AlarmStateText(event.to)},
                          {QStringLiteral("cause"), AlarmCauseText(event.cause)},
                          {QStringLiteral("sinceMs"), double(event.at)}};
        alarm[QLatin1String("limit")] = limit ? QJsonValue(*limit) : QJsonValue();
        alarm[QLatin1String("value")] = event.value ? QJsonValue(*event.value) : QJsonValue();
        alarms.append(alarm);
    }
    return alarms.isEmpty() ? QJsonValue() : QJsonValue(alarms);
}

} // namespace

QByteArray LoggerStateJson(const TWebLoggerState& state, int64_t nowMs) {
    QJsonObject o;
    o[QLatin1String("name")] = state.name;
    o[QLatin1String("link")] = state.linkUp ? QStringLiteral("up") : QStringLiteral("down");
    const auto number = [](std::optional<double> v) { return v ? QJsonValue(*v) : QJsonValue(); };
    const TMeasurement m = state.last.value_or(TMeasurement());
    o[QLatin1String("humidity")] = state.last ? number(m.Humidity()) : QJsonValue();
    o[QLatin1String("quantity")] = m.Second == TSecondQuantity::DewPoint
                                       ? QStringLiteral("dew point")
                                       : QStringLiteral("temperature");
    o[QLatin1String("value")] = state.last ? number(m.SecondValue()) : QJsonValue();
    o[QLatin1String("unit")] =
        m.Unit == TDegreeUnit::Fahrenheit ? QStringLiteral("°F") : QStringLiteral("°C");
    o[QLatin1String("loggerTime")] =
        state.last ? QString::fromLatin1(m.LoggerTimeText()) : QJsonValue();
    o[QLatin1String("lastMs")] = state.lastMs ? QJsonValue(double(state.lastMs)) : QJsonValue();
    o[QLatin1String("readings")] = double(state.readings);
    o[QLatin1String("alarm")] = AlarmsJson(state);
    o[QLatin1String("nowMs")] = double(nowMs);
    o[QLatin1String("lab")] = state.last && state.lab.Any()
                                  ? QJsonValue(LabJsonObject(*state.last, state.lab))
                                  : QJsonValue();
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

void TWebLive::LoggerAdded(const QString& logger, const QString&) {
    TWebLoggerState& state = loggers_[logger];
    state.name = logger;
    Tell(state);
}

void TWebLive::Known(const QString& logger) {
    loggers_[logger].name = logger;
}

void TWebLive::LoggerLink(const QString& logger, bool up) {
    TWebLoggerState& state = loggers_[logger];
    state.name = logger;
    state.linkUp = up;
    Tell(state);
}

void TWebLive::LoggerReading(const QString& logger, const TReading& reading, int32_t) {
    TWebLoggerState& state = loggers_[logger];
    state.name = logger;
    state.last = reading.Measurement;
    state.lastMs = reading.Received ? reading.Received : QDateTime::currentMSecsSinceEpoch();
    ++state.readings;
    Tell(state);
}

void TWebLive::LoggerAlarm(const QString& logger, const TAlarmEvent& event,
                           std::optional<double> limit) {
    TWebLoggerState& state = loggers_[logger];
    state.name = logger;
    if (event.to == TAlarmState::Normal)
        state.alarms.erase(event.alarm);
    else
        state.alarms[event.alarm] = {event, limit};
    Tell(state);
}

void TWebLive::Tell(TWebLoggerState& state) {
    state.lab = LabOf(state.name); // a reload applies from the next change
    if (Changed)
        Changed(LoggerStateJson(state, QDateTime::currentMSecsSinceEpoch()));
}
