#pragma once
// Calibrations set in a settings file (`rx47-cli serve`) are audited when they differ from the
// last ones the audit log holds: the log itself is the memory of the last run, so a change made
// to the file while the service was stopped is logged when it starts again.

#include "records/AuditLog.h"
#include "records/Calibration.h"

#include <map>
#include <vector>

// "calibration of NAME"
QString CalibrationAuditWhat(const QString& logger);

// The entries for the loggers whose calibration in `now` differs from the last one logged in
// `logged` (a logger never logged counts as "none"; a logger logged but no longer calibrated
// becomes "none"), each with `why`. Their time and who are left to the writer.
std::vector<TAuditEntry> CalibrationChanges(const std::vector<TAuditEntry>& logged,
                                            const std::map<QString, TCalibration>& now,
                                            const QString& why);
