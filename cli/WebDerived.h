#pragma once
// The derived quantities for the web page: a card's fields and a range's history, both from
// cli/LabFields (the computation behind jsonl, csv, influx, MQTT and the metrics) and under the
// JSON lines' names (dew_point_C, absolute_humidity_g_m3, vapour_pressure_deficit_kPa,
// heat_index_C; _F where the logger shows degF).

#include "cli/LabFields.h"

#include <QJsonObject>
#include <QJsonValue>

class TWebHistory;

// The reading's fields as a JSON line has them after `name` ("dew_point_C", ...,
// "corrected"); an empty object when none are asked for.
QJsonObject LabJsonObject(const TMeasurement& measurement, const TLabOutput& lab);

// Readings a derived history reads at most (eleven days at 2 s, almost a year at a minute):
// each one is read from its journal and computed (about 2 us each on a busy 2-core box), where
// the other quantities come from the index.
constexpr int64_t kMaxDerivedHistoryRecords = 500'000;

// For a logger with derived quantities on, the readings received in [fromMs, toMs) in `width`
// columns: {"corrected": bool, "series": {"dew_point_C": {"min": [...], "max": [...],
// "stats": {"count", "min", "max", "mean"}}, ...}}; {"tooMany": true, "limit": N} when the range
// holds more readings than `maxRecords`; null when the logger's derived quantities are off.
QJsonValue DerivedHistoryJson(TWebHistory& history, const QString& logger, int64_t fromMs,
                              int64_t toMs, int width, const TLabOutput& lab,
                              int64_t maxRecords = kMaxDerivedHistoryRecords);
