#pragma once
// The live state of every logger for the web page, kept from the service's observer calls: the
// last reading's numbers, when it came, the link. Each change is one JSON object, which the
// server pushes to every open event stream (cli/WebServer.h).

#include "cli/LabFields.h"
#include "cli/ServeObserver.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <map>
#include <optional>

struct TWebLoggerState {
    QString name;
    bool linkUp = false;
    std::optional<TMeasurement> last;
    int64_t lastMs = 0; // when the last reading came (ms since the epoch), 0: none yet
    quint64 readings = 0;
    // Each alarm's last transition and the limit it is about, while it is not back to normal.
    std::map<TAlarmId, std::pair<TAlarmEvent, std::optional<double>>> alarms;
    TLabOutput lab; // the logger's derived and corrected fields, when on
};

// {"name":..,"link":"up"|"down","humidity":45.3|null,"quantity":"temperature"|"dew point",
//  "value":23.4|null,"unit":"°C"|"°F","loggerTime":"05:59","lastMs":..,"readings":..,
//  "alarm":null|[{"alarm":"temperature","state":"alarm","cause":"high","limit":8,"value":9.5,
//  "sinceMs":..},..],"nowMs":..,"lab":{"dew_point_C":..,"corrected":..}|null}; "alarm" lists
//  the alarms that are not normal; "lab" holds the last reading's fields of cli/LabFields under
//  the JSON lines' names, null when none are on.
QByteArray LoggerStateJson(const TWebLoggerState& state, int64_t nowMs);

class TWebLive : public IServeObserver {
public:
    void LoggerAdded(const QString& logger, const QString& journalFolder) override;
    void LoggerLink(const QString& logger, bool up) override;
    void LoggerReading(const QString& logger, const TReading& reading, int32_t recordNo) override;
    void LoggerAlarm(const QString& logger, const TAlarmEvent& event,
                     std::optional<double> limit) override;

    // A logger known from its journals only (its cable not seen since the start): link down.
    void Known(const QString& logger);

    const std::map<QString, TWebLoggerState>& Loggers() const { return loggers_; }
    bool Knows(const QString& logger) const { return loggers_.count(logger) > 0; }
    // Called with a logger's JSON at every change.
    std::function<void(const QByteArray&)> Changed;
    // The derived and corrected fields of a logger (the service's settings); none when unset.
    std::function<TLabOutput(const QString&)> LabFor;
    TLabOutput LabOf(const QString& logger) const { return LabFor ? LabFor(logger) : TLabOutput(); }

private:
    void Tell(TWebLoggerState& state);
    std::map<QString, TWebLoggerState> loggers_;
};
