#pragma once
// Several loggers' metrics in one exposition: each metric family once (its HELP and TYPE lines),
// with one sample per logger under it, told apart by their name label.

#include <QByteArray>
#include <vector>

// The texts of MetricsText, one per logger, merged family by family in first-seen order.
QByteArray MergedMetricsText(const std::vector<QByteArray>& texts);
