#include "records/CalibrationAudit.h"

QString CalibrationAuditWhat(const QString& logger) {
    return QStringLiteral("calibration of ") + logger;
}

std::vector<TAuditEntry> CalibrationChanges(const std::vector<TAuditEntry>& logged,
                                            const std::map<QString, TCalibration>& now,
                                            const QString& why) {
    std::map<QString, QString> last; // by the entry's What
    for (const TAuditEntry& entry : logged)
        last[entry.what] = entry.newValue;
    std::map<QString, QString> current;
    for (const auto& [logger, calibration] : now)
        current[CalibrationAuditWhat(logger)] = CalibrationAuditText(calibration);
    const QString none = CalibrationAuditText({});
    for (const auto& [what, value] : last) {
        if (what.startsWith(CalibrationAuditWhat({})) && !current.count(what))
            current[what] = none;
    }
    std::vector<TAuditEntry> changes;
    for (const auto& [what, value] : current) {
        const auto before = last.find(what);
        const QString old = before == last.end() ? none : before->second;
        if (old != value)
            changes.push_back({{}, {}, what, old, value, why});
    }
    return changes;
}
