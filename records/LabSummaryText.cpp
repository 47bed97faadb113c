#include "records/LabSummaryText.h"

namespace {

QString SummaryUnit(TQuantity quantity, std::optional<TDegreeUnit> unit) {
    if (quantity == TQuantity::Humidity)
        return QStringLiteral("%RH");
    return unit == TDegreeUnit::Fahrenheit ? QString::fromUtf8("°F") : QString::fromUtf8("°C");
}

QString SummaryTime(TReceivedTime t) {
    return ReceivedLocalTime(t).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

QString LabDurationText(int64_t ms) {
    const int64_t s = (ms + 500) / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600)
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

QStringList LabSummaryLines(const TLabSummary& s, TQuantity quantity,
                            std::optional<TDegreeUnit> unit, int maxExcursions) {
    return LabSummaryLines(s, SummaryUnit(quantity, unit), maxExcursions);
}

QStringList LabSummaryLines(const TLabSummary& s, const QString& u, int maxExcursions) {
    const auto figure = [&u](double value) { return QString::number(value, 'f', 2) + ' ' + u; };
    QStringList lines;
    lines << QStringLiteral("Readings: %1 (%2 without a value)").arg(s.count).arg(s.skipped);
    if (s.count == 0)
        return lines;
    if (s.unordered)
        lines << QStringLiteral("Received times go backwards at reading %1: no time-weighted "
                                "figures")
                     .arg(s.unorderedReading + 1);
    lines << QStringLiteral("Minimum: %1").arg(figure(s.min))
          << QStringLiteral("Maximum: %1").arg(figure(s.max))
          << QStringLiteral("Mean: %1").arg(figure(s.mean));
    if (s.mkt)
        lines << QStringLiteral("Mean kinetic temperature: %1 (%2)")
                     .arg(figure(*s.mkt), s.mktEqualWeights
                                              ? QStringLiteral("every reading weighed the same")
                                              : QStringLiteral("weighted by time"));
    if (s.timed) {
        lines << QStringLiteral("Period: %1 to %2 (%3)")
                     .arg(SummaryTime(s.first), SummaryTime(s.last), LabDurationText(s.spanMs))
              << QStringLiteral("Time above maximum: %1").arg(LabDurationText(s.aboveMs))
              << QStringLiteral("Time below minimum: %1").arg(LabDurationText(s.belowMs))
              << QStringLiteral("Time in range: %1").arg(LabDurationText(s.inRangeMs))
              << QStringLiteral("Longest gap: %1 from %2")
                     .arg(LabDurationText(s.longestGapMs), SummaryTime(s.longestGapStart));
    } else if (!s.unordered) {
        lines << QStringLiteral("Some readings have no received time (records opened from a "
                                "file): times are not known and every reading weighs the same");
    }
    lines << QStringLiteral("Readings above / below / in range: %1 / %2 / %3")
                 .arg(s.readingsAbove)
                 .arg(s.readingsBelow)
                 .arg(s.readingsInRange)
          << QStringLiteral("Excursions: %1").arg(s.excursions.size());
    int n = 0;
    for (const TExcursion& e : s.excursions) {
        if (n == maxExcursions) {
            lines << QStringLiteral("  ... and %1 more").arg(qsizetype(s.excursions.size()) - n);
            break;
        }
        ++n;
        const QString side =
            e.side == TExcursion::TSide::Above ? QStringLiteral("above") : QStringLiteral("below");
        QString line = QStringLiteral("  %1. %2, extreme %3, %4 readings")
                           .arg(n)
                           .arg(side, figure(e.extreme))
                           .arg(e.readings);
        if (e.start)
            line +=
                QStringLiteral(", %1 to %2 (%3)")
                    .arg(SummaryTime(e.start), SummaryTime(e.end), LabDurationText(e.DurationMs()));
        if (e.open)
            line += QStringLiteral(", still out of range at the end");
        lines << line;
    }
    return lines;
}
