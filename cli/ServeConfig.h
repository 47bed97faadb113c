#pragma once
// The settings file of `rx47-cli serve` (default /etc/rx47/rx47.conf), in INI form as QSettings
// reads it: a section [service] for the whole service and one section per logger, named after
// the logger, that picks its cable by serial number or by USB port:
//
//   [service]
//   state-folder = /var/lib/rx47     ; journals, one folder per logger
//   mqtt = mqtt://127.0.0.1:1883     ; publish every logger (discovery per logger)
//   metrics = 127.0.0.1:9101         ; one endpoint for all, labelled by logger
//   http = 8080                      ; the web page (127.0.0.1 unless an address is given)
//   interval = 60                    ; the loggers' default policy: interval, repeat, limit
//   derived = true                   ; dew point, absolute humidity, VPD, heat index (off)
//
//   [greenhouse]
//   port = usb-1-1.2                 ; or: serial = 0042
//   interval = 10
//
//   [greenhouse.calibration]         ; the logger's calibration (records/Calibration.h keys)
//   humidity-offset = -1.5
//   certificate = C-123
//   due = 2027-03-01
//
//   [service.alarm]                  ; alarm rules of every logger (cli/AlarmRun.h)
//   no-reading = 15                  ; minutes without a reading
//   command = /usr/local/bin/notify "cold room"
//
//   [greenhouse.alarm]               ; the logger's own, key by key over [service.alarm]
//   temperature-high = 30            ; in the logger's unit; humidity-high, -low likewise
//   delay = 10m                      ; 3: three readings beyond; 10m: ten minutes
//   hysteresis = 0.5
//   no-reading = off                 ; 'off' drops a rule of [service.alarm]
//
// Every problem is found, each with its line; a file with any is refused as a whole.

#include "cli/AlarmRun.h"
#include "cli/CliRecorder.h"
#include "cli/LabFields.h"
#include "cli/MetricsServer.h"
#include "cli/MqttSettings.h"

#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <vector>

inline constexpr char kDefaultServeConfig[] = "/etc/rx47/rx47.conf";
// The window's "limitless" record limit.
inline constexpr int32_t kServeDefaultLimit = 10000000;

struct TServeLoggerSettings {
    QString name;   // the section's name
    QString serial; // exactly one of serial and port is set
    QString port;   // "usb-1-1.2"
    TRecorderSettings policy;
    int line = 0; // of the section header
};

struct TServeSettings {
    QString stateFolder; // empty: $STATE_DIRECTORY, else the user's journal folder
    std::optional<TMqttSettings> mqtt;
    std::optional<TMetricsAddress> metrics;
    std::optional<TMetricsAddress> http; // the web page (cli/WebServer.h); loopback by default
    // Of loggers without settings of their own: the window's, but without a limit worth the
    // name (a service runs for months).
    TRecorderSettings policy = [] {
        TRecorderSettings unlimited;
        unlimited.limit = kServeDefaultLimit;
        return unlimited;
    }();
    std::vector<TServeLoggerSettings> loggers;
    bool derived = false; // [service] derived = true: the derived quantities in every output
    // [NAME.calibration] sections by logger name; a logger named by its serial number or port
    // without a section of its own can have one too.
    std::map<QString, TCalibration> calibrations;
    // [service.alarm]: every logger's alarm rules; [NAME.alarm] sections, merged over them, by
    // logger name.
    TAlarmSettings alarmDefaults;
    std::map<QString, TAlarmSettings> alarms;

    // The derived and corrected fields of the logger `name`'s outputs.
    TLabOutput LabFor(const QString& name) const;
    // The alarm rules of the logger `name`.
    const TAlarmSettings& AlarmsFor(const QString& name) const;

    // The logger that claims a cable with this serial number or on this port; null for none.
    const TServeLoggerSettings* LoggerFor(const QString& serial, const QString& port) const;
};

struct TServeSettingsRead {
    TServeSettings settings;
    QStringList problems; // "FILE:LINE: what is wrong, and what to write instead"
};

TServeSettingsRead ReadServeSettings(const QString& path);

// The state folder in use: the settings', else $STATE_DIRECTORY (systemd's StateDirectory=),
// else the user's journal folder.
QString ServeStateFolder(const TServeSettings& settings);
