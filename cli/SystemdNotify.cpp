#include "cli/SystemdNotify.h"

#include <systemd/sd-daemon.h>

TSystemdNotify::TSystemdNotify() {
    uint64_t usec = 0;
    if (sd_watchdog_enabled(0, &usec) > 0 && usec > 0) {
        watchdogInterval_ = std::chrono::milliseconds(std::max<uint64_t>(1, usec / 2000));
        watchdog_.setInterval(watchdogInterval_);
        connect(&watchdog_, &QTimer::timeout, this, [] { Send("WATCHDOG=1"); });
        watchdog_.start();
    }
}

void TSystemdNotify::Ready() {
    Send("READY=1");
    if (watchdog_.isActive())
        Send("WATCHDOG=1");
}

void TSystemdNotify::Stopping() {
    watchdog_.stop();
    Send("STOPPING=1");
}

void TSystemdNotify::Status(const QString& text) {
    if (text == status_)
        return;
    status_ = text;
    // One line: a newline would start another assignment.
    QString line = text;
    line.replace(QLatin1Char('\n'), QLatin1String("; "));
    Send("STATUS=" + line.toUtf8());
}

void TSystemdNotify::Send(const QByteArray& state) {
    sd_notify(0, state.constData());
}
