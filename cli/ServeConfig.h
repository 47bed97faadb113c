#pragma once
// The settings file of `rx47-cli serve` (default /etc/rx47/rx47.conf), in INI form as QSettings
// reads it: a section [service] for the whole service and one section per logger, named after
// the logger, that picks its cable by serial number or by USB port:
//
//   [service]
//   state-folder = /var/lib/rx47     ; journals, one folder per logger
//   mqtt = mqtt://127.0.0.1:1883     ; publish every logger (discovery per logger)
//   metrics = 127.0.0.1:9101         ; one endpoint for all, labelled by logger
//   interval = 60                    ; the loggers' default policy: interval, repeat, limit
//
//   [greenhouse]
//   port = usb-1-1.2                 ; or: serial = 0042
//   interval = 10
//
// Every problem is found, each with its line; a file with any is refused as a whole.

#include "cli/CliRecorder.h"
#include "cli/MetricsServer.h"
#include "cli/MqttSettings.h"

#include <QString>
#include <QStringList>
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
    // Of loggers without settings of their own: the window's, but without a limit worth the
    // name (a service runs for months).
    TRecorderSettings policy = [] {
        TRecorderSettings unlimited;
        unlimited.limit = kServeDefaultLimit;
        return unlimited;
    }();
    std::vector<TServeLoggerSettings> loggers;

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
