#include "cli/WebDerived.h"

#include "cli/ReadingFormats.h"
#include "cli/WebHistory.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace {

struct TDerivedColumn {
    bool any = false;
    double min = 0, max = 0;
};

struct TDerivedSeries {
    std::vector<TDerivedColumn> columns;
    int64_t count = 0;
    double min = 0, max = 0, sum = 0;
};

// The figures as the JSON lines round them: two places, three for kPa.
double Rounded(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

QJsonValue Figure(bool any, double value, int decimals) {
    return any ? QJsonValue(Rounded(value, decimals)) : QJsonValue();
}

} // namespace

QJsonObject LabJsonObject(const TMeasurement& measurement, const TLabOutput& lab) {
    if (!lab.Any())
        return {};
    TReadingValues values;
    values.measurement = measurement;
    // ",\"dew_point_C\":16.69,...": the members of a JSON line, made one object.
    const QByteArray members = LabJsonMembers(values, lab);
    return QJsonDocument::fromJson('{' + members.mid(1) + '}').object();
}

QJsonValue DerivedHistoryJson(TWebHistory& history, const QString& logger, int64_t fromMs,
                              int64_t toMs, int width, const TLabOutput& lab, int64_t maxRecords) {
    if (!lab.derived || width <= 0 || toMs <= fromMs)
        return QJsonValue();
    std::map<QString, TDerivedSeries> series;
    bool corrected = false;
    const double columnMs = double(toMs - fromMs) / width;
    const auto add = [&](const QString& key, int column, const std::optional<double>& value) {
        if (!value)
            return;
        TDerivedSeries& s = series[key];
        if (s.columns.empty())
            s.columns.resize(size_t(width));
        TDerivedColumn& c = s.columns[size_t(column)];
        c.min = c.any ? std::min(c.min, *value) : *value;
        c.max = c.any ? std::max(c.max, *value) : *value;
        c.any = true;
        s.min = s.count ? std::min(s.min, *value) : *value;
        s.max = s.count ? std::max(s.max, *value) : *value;
        s.sum += *value;
        ++s.count;
    };
    const bool whole = history.ForEachReading(
        logger, fromMs, toMs, maxRecords, [&](int64_t ms, const TMeasurement& m) {
            TReadingValues values;
            values.measurement = m;
            const TCsvLabCells cells = LabCsvCells(values, lab);
            const QString unit =
                m.Unit == TDegreeUnit::Fahrenheit ? QStringLiteral("_F") : QStringLiteral("_C");
            const int column = std::clamp(int(double(ms - fromMs) / columnMs), 0, width - 1);
            add(QStringLiteral("dew_point") + unit, column, cells.computedDewPoint);
            add(QStringLiteral("absolute_humidity_g_m3"), column, cells.absoluteHumidity);
            add(QStringLiteral("vapour_pressure_deficit_kPa"), column, cells.vapourPressureDeficit);
            add(QStringLiteral("heat_index") + unit, column, cells.heatIndex);
            corrected = corrected || cells.corrected;
        });
    QJsonObject o;
    if (!whole) {
        o[QLatin1String("tooMany")] = true;
        o[QLatin1String("limit")] = double(maxRecords);
        return o;
    }
    QJsonObject all;
    for (const auto& [key, s] : series) {
        const int decimals = key.startsWith(QLatin1String("vapour")) ? 3 : 2;
        QJsonArray mins, maxs;
        for (const TDerivedColumn& c : s.columns) {
            mins.append(Figure(c.any, c.min, decimals));
            maxs.append(Figure(c.any, c.max, decimals));
        }
        QJsonObject stats;
        stats[QLatin1String("count")] = double(s.count);
        stats[QLatin1String("min")] = Figure(true, s.min, decimals);
        stats[QLatin1String("max")] = Figure(true, s.max, decimals);
        stats[QLatin1String("mean")] = Figure(true, s.sum / double(s.count), decimals + 1);
        QJsonObject one;
        one[QLatin1String("min")] = mins;
        one[QLatin1String("max")] = maxs;
        one[QLatin1String("stats")] = stats;
        all[key] = one;
    }
    o[QLatin1String("corrected")] = corrected;
    o[QLatin1String("series")] = all;
    return o;
}
