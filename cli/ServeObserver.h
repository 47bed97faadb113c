#pragma once
// What a part of `rx47-cli serve` can follow (a web page, a display, a test): each logger's
// readings, its link going up and down, and where its journal is written. Observers are called
// on the event thread, in the order they were added, and must not block it.

#include "records/AlarmRules.h"
#include "records/LoggingPolicy.h"

#include <QString>
#include <optional>

class IServeObserver {
public:
    virtual ~IServeObserver() = default;
    // A logger appeared (its first cable); its journals go into `journalFolder`.
    virtual void LoggerAdded(const QString& /*logger*/, const QString& /*journalFolder*/) {}
    // The logger's link came up (`up`) or went down (its cable lost, or the service ending).
    virtual void LoggerLink(const QString& /*logger*/, bool /*up*/) {}
    // A decoded reading; `recordNo` is its number in the journal, or 0 when the logging policy
    // (interval, repeat filter, limit) did not record it.
    virtual void LoggerReading(const QString& /*logger*/, const TReading& /*reading*/,
                               int32_t /*recordNo*/) {}
    // One of the logger's alarms changed its state; `limit` is the limit it is about (none for
    // the no-reading alarm and for a limit alarm back within its limits).
    virtual void LoggerAlarm(const QString& /*logger*/, const TAlarmEvent& /*event*/,
                             std::optional<double> /*limit*/) {}
};
