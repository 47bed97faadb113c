#pragma once
// `rx47-cli serve`: the logging service in one process. It follows the HID bus for as long as it
// runs: every "USB to Serial" cable present or plugged in later is checked out, named and handed
// to its logger (cli/ServeLogger.h), which connects, records and publishes; an unplugged cable is
// said and picked up again when it returns. Names are stable: the settings' section that claims
// the cable (by serial number or by USB port), else the serial number, else the USB port.
//
// Everything runs on the event thread; the loggers' readers deliver there.

#include "cli/CliEnvironment.h"
#include "cli/MetricsServer.h"
#include "cli/ServeConfig.h"
#include "cli/ServeLogger.h"
#include "cli/SystemdNotify.h"
#include "cli/WebServer.h"

#include <QObject>
#include <QTimer>
#include <map>
#include <memory>

class IHidPlatform;
class TAuditWriter;
class THidDeviceController;
class THidDevice;

class TServeService {
public:
    // The bus of `environment.hidPlatform` (null: the machine's).
    TServeService(const TCliEnvironment& environment, TServeSettings settings);
    ~TServeService();
    TServeService(const TServeService&) = delete;
    TServeService& operator=(const TServeService&) = delete;

    // Before Start.
    void AddObserver(IServeObserver* observer) { shared_.observers.push_back(observer); }
    // Follows the bus and starts the metrics endpoint; READY=1 for systemd. False with `error`
    // set when the bus or the endpoint cannot be had.
    bool Start(QString& error);
    // New settings (SIGHUP): the loggers take their new policy and alarm rules at once (a change
    // of the rules goes into the audit trail); names and outputs follow the new settings for
    // cables plugged from now on. No reading is lost.
    void Reload(TServeSettings settings);
    // Every link ends cleanly and every journal is closed whole.
    void Stop();

    const std::map<QString, std::unique_ptr<TServeLogger>>& Loggers() const { return loggers_; }
    QString StateFolder() const { return ServeStateFolder(settings_); }
    // "3 loggers: greenhouse 45.3%RH 23.4# (120); cellar away (30); ..."
    QString StatusText() const;
    quint16 MetricsPort() const { return metrics_ ? metrics_->Port() : 0; }
    quint16 HttpPort() const { return web_ ? web_->Port() : 0; }
    // /metrics: every logger's sample.
    QByteArray MetricsText() const;

private:
    void BusChanged();
    void TakeCable(THidDevice& offered, int32_t index);
    QString NameFor(const TCableIdentity& cable) const;
    void UpdateStatus();
    // The calibrations whose due date has passed, one warning each.
    void SayOverdueCalibrations();
    void Audit(const QString& what, const QString& oldValue, const QString& newValue,
               const QString& why);
    TAuditWriter& AuditWriter();
    // Calibrations that differ from the last ones in the audit log are logged there.
    void AuditCalibrations(const QString& why);

    const TCliEnvironment& environment_;
    TServeSettings settings_;
    TServeShared shared_;
    std::unique_ptr<THidDeviceController> controller_;
    std::map<QString, std::unique_ptr<TServeLogger>> loggers_;
    std::unique_ptr<TMetricsServer> metrics_;
    std::unique_ptr<TWebServer> web_;
    TSystemdNotify notify_;
    QObject context_;
    QTimer seconds_;
    bool stopped_ = false;
    std::unique_ptr<TAuditWriter> audit_; // last: its thread ends first
};
