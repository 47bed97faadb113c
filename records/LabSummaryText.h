#pragma once
// The lab statistics of one quantity as lines for people (the window's statistics dialog):
// "Readings: 120", "Mean kinetic temperature: 5.16 °C (weighted by time)", "Time above maximum:
// 0:03:00", one line per excursion, and a line saying when readings had no received time.

#include "records/LabStatistics.h"
#include "records/ReadingValues.h"

#include <QStringList>
#include <optional>

// "1:04:00" (hours unbounded).
QString LabDurationText(int64_t ms);
// At most `maxExcursions` excursion lines; a last line says how many more there are.
QStringList LabSummaryLines(const TLabSummary& summary, TQuantity quantity,
                            std::optional<TDegreeUnit> unit, int maxExcursions = 200);
// The same for any quantity, its figures followed by `unit` ("g/m³").
QStringList LabSummaryLines(const TLabSummary& summary, const QString& unit,
                            int maxExcursions = 200);
