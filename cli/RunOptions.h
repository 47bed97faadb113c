#pragma once
// The options that read, record and publish share: which cable (--simulate, --device), the
// logger's name (--name) and the metrics endpoint (--metrics); and what follows from them during
// the run: the name once the cable is known, the metrics kept up to date.

#include "cli/CliArgs.h"
#include "cli/CliHid.h"
#include "cli/LabFields.h"
#include "cli/LinkRun.h"
#include "cli/MetricsServer.h"
#include "cli/ReadingFormats.h"

#include <QDateTime>
#include <memory>
#include <optional>
#include <vector>

struct TCliEnvironment;

struct TRunOptions {
    TSimulateChoice simulate;
    QString device;                         // empty: the window's choice of cable
    QString name;                           // empty: the cable's serial number, or "rx47"
    std::optional<TMetricsAddress> metrics; // --metrics
    TLabOutput lab;                         // --derived, --calibration
    bool follow = false;                    // --follow: wait for a lost cable to come back
};

// simulate, device, name, metrics, derived, calibration, follow.
std::vector<TOptionDef> RunOptionDefs();
// False with `error` set (a usage error) when a value is wrong.
bool ParseRunOptions(const TParsedArgs& args, TRunOptions& options, QString& error);
// Why --derived or --calibration would do nothing: the output (`what`, "--format tsv", say)
// carries no such fields and there is no --metrics to show them; empty when they do something
// or none were asked for.
QString LabFieldsUnused(const TRunOptions& options, bool outputCarriesThem, const QString& what);
// The lines of the shared options for a command's --help.
QString RunOptionsUsage();

// The name and the metrics during one run. Wrap the command's hooks with Install; each reading
// the command takes then goes through Values() to the metrics.
class TRunContext {
public:
    TRunContext(const TCliEnvironment& environment, const TRunOptions& options);

    // Starts the metrics server when asked for; false with `error` set when it cannot listen.
    bool Start(QString& error);
    // Adds the name and metrics steps to the hooks (onConnected, onDisconnected).
    void Install(TLinkRunHooks& hooks);

    const QByteArray& Name() const { return name_; }
    // The derived and corrected fields asked for; null when none.
    const TLabOutput* Lab() const { return options_.lab.Any() ? &options_.lab : nullptr; }
    // The values of a reading that arrives now.
    TReadingValues Values(const TReading& reading) const;
    // The CSV style of the locale (semicolons and decimal commas where numbers have a comma).
    TCsvStyle CsvStyle() const { return TCsvStyle::ForDecimalSeparator(decimalSep_); }
    // A decoded reading, for the metrics.
    void Observe(const TReadingValues& values);
    // The metrics shown (null without --metrics).
    TMetricsState* Metrics() { return metrics_ ? &metrics_->State() : nullptr; }

private:
    const TCliEnvironment& environment_;
    TRunOptions options_;
    QByteArray name_;
    QByteArray decimalSep_;
    std::unique_ptr<TMetricsServer> metrics_;
};
