#pragma once
// What `rx47-cli serve` tells systemd (Type=notify): READY=1 once it follows the HID bus,
// WATCHDOG=1 from the event loop at half the unit's WatchdogSec (so a stuck loop is restarted),
// STATUS= with the loggers and their last readings, STOPPING=1 at the end. Through libsystemd's
// sd_notify, which does nothing when the service does not run under systemd (no NOTIFY_SOCKET).

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>

class TSystemdNotify : public QObject {
public:
    TSystemdNotify();

    void Ready();
    void Stopping();
    // Sent only when it changed.
    void Status(const QString& text);
    // The keep-alive interval: half of WatchdogSec; zero when systemd watches nothing.
    std::chrono::milliseconds WatchdogInterval() const { return watchdogInterval_; }

private:
    static void Send(const QByteArray& state);

    std::chrono::milliseconds watchdogInterval_{0};
    QTimer watchdog_;
    QString status_;
};
