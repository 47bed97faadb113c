#include "records/LabReport.h"

#include "base/IsoTime.h"
#include "records/DataFiles.h"
#include "records/DerivedTrack.h"
#include "records/LabTable.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <memory>

namespace {

QByteArray ReportNumber(double value) {
    return QByteArray::number(value, 'f', 2);
}

QByteArray ReportSeconds(int64_t ms) {
    QByteArray text = QByteArray::number(double(ms) / 1000.0, 'f', 3);
    while (text.endsWith('0'))
        text.chop(1);
    if (text.endsWith('.'))
        text.chop(1);
    return text;
}

QByteArray ReportTime(TReceivedTime t) {
    return t == kNoReceivedTime ? QByteArray("null")
                                : '"' + IsoLocalTime(ReceivedLocalTime(t)) + '"';
}

// A JSON string: quotes, backslashes and control characters escaped.
QByteArray ReportString(const QString& text) {
    return QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
}

QByteArray LabQuantityName(TQuantity quantity) {
    return quantity == TQuantity::Humidity ? "humidity" : "temperature";
}

QByteArray LabUnitName(TQuantity quantity, std::optional<TDegreeUnit> unit) {
    if (quantity == TQuantity::Humidity)
        return "%RH";
    return unit == TDegreeUnit::Fahrenheit ? "F" : "C";
}

QByteArray LabLimitText(const std::optional<double>& limit) {
    return limit ? ReportNumber(*limit) : QByteArray("null");
}

QByteArray LabStatisticsLine(TQuantity quantity, std::optional<TDegreeUnit> unit,
                             const TLabSummary& s) {
    QByteArray line = "{\"kind\":\"statistics\",\"quantity\":\"" + LabQuantityName(quantity) +
                      "\",\"unit\":\"" + LabUnitName(quantity, unit) +
                      "\",\"count\":" + QByteArray::number(s.count) +
                      ",\"skipped\":" + QByteArray::number(s.skipped);
    if (s.count > 0)
        line += ",\"min\":" + ReportNumber(s.min) + ",\"max\":" + ReportNumber(s.max) +
                ",\"mean\":" + ReportNumber(s.mean);
    if (s.mkt)
        line += ",\"mkt\":" + ReportNumber(*s.mkt) + ",\"mkt_weighting\":\"" +
                (s.mktEqualWeights ? "equal" : "time") + '"';
    line += ",\"timed\":" + QByteArray(s.timed ? "true" : "false") +
            ",\"first\":" + ReportTime(s.timed ? s.first : kNoReceivedTime) +
            ",\"last\":" + ReportTime(s.timed ? s.last : kNoReceivedTime);
    if (s.timed)
        line += ",\"span_s\":" + ReportSeconds(s.spanMs) +
                ",\"longest_gap_s\":" + ReportSeconds(s.longestGapMs) +
                ",\"longest_gap_start\":" + ReportTime(s.longestGapStart) +
                ",\"above_s\":" + ReportSeconds(s.aboveMs) +
                ",\"below_s\":" + ReportSeconds(s.belowMs) +
                ",\"in_range_s\":" + ReportSeconds(s.inRangeMs);
    line += ",\"readings_above\":" + QByteArray::number(s.readingsAbove) +
            ",\"readings_below\":" + QByteArray::number(s.readingsBelow) +
            ",\"readings_in_range\":" + QByteArray::number(s.readingsInRange) +
            ",\"excursions\":" + QByteArray::number(qsizetype(s.excursions.size())) + "}\n";
    return line;
}

QByteArray LabExcursionLine(int n, const TExcursion& e, bool timed) {
    QByteArray line = "{\"kind\":\"excursion\",\"n\":" + QByteArray::number(n) + ",\"side\":\"" +
                      (e.side == TExcursion::TSide::Above ? "above" : "below") +
                      "\",\"first_reading\":" + QByteArray::number(e.firstReading + 1) +
                      ",\"readings\":" + QByteArray::number(e.readings);
    if (timed)
        line += ",\"start\":" + ReportTime(e.start) + ",\"end\":" + ReportTime(e.end) +
                ",\"duration_s\":" + ReportSeconds(e.DurationMs());
    line += ",\"extreme\":" + ReportNumber(e.extreme) +
            ",\"open\":" + QByteArray(e.open ? "true" : "false") + "}\n";
    return line;
}

// Whether a row is in the requested range (see AccumulateTable).
bool InReportRange(TReceivedTime received, const TLabReportRequest& request) {
    if (request.from == kNoReceivedTime && request.to == kNoReceivedTime)
        return true;
    return received != kNoReceivedTime && (!request.from || received >= request.from) &&
           (!request.to || received <= request.to);
}

TChartEnvelope ChartEnvelopeOf(const std::vector<TLabSource>& sources,
                               const TLabReportRequest& request, TDegreeUnit unit,
                               const TCalibration* calibration, const TLabSummary& summary) {
    TChartEnvelope chart;
    const int columns = std::max(1, request.chartColumns);
    chart.min.resize(size_t(columns));
    chart.max.resize(size_t(columns));
    chart.byTime = summary.timed && summary.spanMs > 0;
    chart.from = summary.first;
    chart.to = summary.last;
    chart.readings = summary.count;
    int64_t index = 0;
    for (const TLabSource& source : sources) {
        const int64_t count = source.table->Count();
        for (int64_t row = 0; row < count; ++row) {
            const TReceivedTime received = source.table->ReceivedAt(row);
            if (!InReportRange(received, request))
                continue;
            const auto value = LabValue(*source.table, row, request.quantity, unit, calibration);
            if (!value)
                continue;
            const double position =
                chart.byTime ? double(received - chart.from) / double(summary.spanMs)
                             : double(index) / double(std::max<int64_t>(1, summary.count));
            ++index;
            const auto column = size_t(std::clamp(int(position * columns), 0, columns - 1));
            auto& low = chart.min[column];
            auto& high = chart.max[column];
            low = low ? std::min(*low, *value) : *value;
            high = high ? std::max(*high, *value) : *value;
        }
    }
    return chart;
}

} // namespace

QByteArray FileSha256(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return {};
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file)) {
        if (error)
            *error = file.errorString();
        return {};
    }
    return hash.result().toHex();
}

TLabReport MakeLabReport(const QStringList& files, const TLabReportRequest& request) {
    std::vector<std::unique_ptr<TRecordTable>> tables;
    std::vector<TLabSource> sources;
    for (const QString& file : files) {
        TLabSource source;
        source.name = file;
        QString reason;
        source.sha256 = FileSha256(file, &reason);
        if (source.sha256.isEmpty()) {
            TLabReport failed;
            failed.error = QStringLiteral("%1: cannot be read (%2)").arg(file, reason);
            return failed;
        }
        tables.push_back(std::make_unique<TRecordTable>());
        const TLoadOutcome loaded = LoadTableFromFile(file, *tables.back());
        if (!loaded.ok) {
            TLabReport failed;
            failed.error = QStringLiteral("%1: %2 (%3)")
                               .arg(file, QLatin1String(kLoadFailedMessage), loaded.reason);
            return failed;
        }
        source.table = tables.back().get();
        sources.push_back(source);
    }
    return MakeLabReport(sources, request);
}

namespace {

// The derived quantities of the records in the range, one line each, degrees in `degrees`.
QByteArray LabDerivedLines(const std::vector<TLabSource>& sources, const TLabReportRequest& request,
                           TDegreeUnit degrees, const TCalibration* calibration) {
    std::vector<TLabAccumulator> accumulators(std::size(kDerivedChoices),
                                              TLabAccumulator({}, std::nullopt));
    const bool ranged = request.from != kNoReceivedTime || request.to != kNoReceivedTime;
    for (const TLabSource& source : sources) {
        const TRecordTable& table = *source.table;
        for (int64_t row = 0; row < table.Count(); ++row) {
            const TReceivedTime received = table.ReceivedAt(row);
            if (ranged &&
                (received == kNoReceivedTime || (request.from && received < request.from) ||
                 (request.to && received > request.to)))
                continue;
            // Both figures, from the kept measurement or strictly from the texts.
            const TRowReading reading = ReadRow(table, row);
            const bool readable = reading.unitKnown && reading.notNumbers == 0;
            for (size_t c = 0; c < std::size(kDerivedChoices); ++c)
                accumulators[c].Add(readable
                                        ? DerivedValueOf(reading.measurement, kDerivedChoices[c],
                                                         calibration, degrees)
                                        : std::nullopt,
                                    received);
        }
    }
    QByteArray lines;
    for (size_t c = 0; c < std::size(kDerivedChoices); ++c) {
        const TLabSummary s = accumulators[c].Finish();
        lines += "{\"kind\":\"derived\",\"quantity\":\"" +
                 DerivedChoiceKey(kDerivedChoices[c], degrees) +
                 "\",\"count\":" + QByteArray::number(s.count) +
                 ",\"skipped\":" + QByteArray::number(s.skipped);
        if (s.count > 0)
            lines += ",\"min\":" + ReportNumber(s.min) + ",\"max\":" + ReportNumber(s.max) +
                     ",\"mean\":" + ReportNumber(s.mean);
        lines += ",\"corrected\":" + QByteArray(calibration ? "true" : "false") + "}\n";
    }
    return lines;
}

} // namespace

TLabReport MakeLabReport(const std::vector<TLabSource>& sources, const TLabReportRequest& request) {
    TLabReport report;
    if (sources.empty()) {
        report.error = QStringLiteral("no records to report on");
        return report;
    }
    // The unit of the figures: that of the first temperature row of all the inputs.
    std::optional<TDegreeUnit> unit;
    if (request.quantity == TQuantity::Temperature) {
        for (const TLabSource& source : sources) {
            if ((unit = FirstTemperatureUnit(*source.table)))
                break;
        }
        unit = unit.value_or(TDegreeUnit::Celsius);
    }
    const TQuantity other =
        request.quantity == TQuantity::Humidity ? TQuantity::Temperature : TQuantity::Humidity;
    std::optional<TDegreeUnit> otherUnit;
    if (other == TQuantity::Temperature) {
        for (const TLabSource& source : sources) {
            if ((otherUnit = FirstTemperatureUnit(*source.table)))
                break;
        }
        otherUnit = otherUnit.value_or(TDegreeUnit::Celsius);
    }
    const TCalibration* calibration =
        request.calibration && request.calibration->Active() ? &*request.calibration : nullptr;

    TLabAccumulator main(request.limits, unit);
    TLabAccumulator beside({}, otherUnit);
    for (const TLabSource& source : sources) {
        AccumulateTable(*source.table, request.quantity, unit.value_or(TDegreeUnit::Celsius),
                        calibration, request.from, request.to, main);
        AccumulateTable(*source.table, other, otherUnit.value_or(TDegreeUnit::Celsius), calibration,
                        request.from, request.to, beside);
    }
    const TLabSummary summary = main.Finish();
    if (summary.unordered) {
        report.error = QStringLiteral("received times go backwards at %1 reading %2: give the "
                                      "files in the order they were recorded")
                           .arg(QString::fromLatin1(LabQuantityName(request.quantity)))
                           .arg(summary.unorderedReading + 1);
        return report;
    }
    if (summary.count == 0) {
        const bool ranged = request.from != kNoReceivedTime || request.to != kNoReceivedTime;
        report.error =
            ranged ? QStringLiteral("no %1 readings in the range asked for (records from text "
                                    "tables and data packets have no received time; journals do)")
                         .arg(QString::fromLatin1(LabQuantityName(request.quantity)))
                   : QStringLiteral("no %1 readings in the records")
                         .arg(QString::fromLatin1(LabQuantityName(request.quantity)));
        return report;
    }

    const QString logger = request.logger.isEmpty() ? QStringLiteral("RX47") : request.logger;
    QByteArray& data = report.dataSection;
    data += "{\"kind\":\"report\",\"logger\":" + ReportString(logger) + ",\"quantity\":\"" +
            LabQuantityName(request.quantity) + "\",\"unit\":\"" +
            LabUnitName(request.quantity, unit) + "\",\"from\":" + ReportTime(request.from) +
            ",\"to\":" + ReportTime(request.to) +
            ",\"limit_min\":" + LabLimitText(request.limits.min) +
            ",\"limit_max\":" + LabLimitText(request.limits.max) + ",\"calibration\":" +
            ReportString(CalibrationStatusText(request.calibration.value_or(TCalibration{}),
                                               request.today)) +
            ",\"corrected\":" + (calibration ? "true" : "false") + "}\n";
    for (const TLabSource& source : sources)
        data += "{\"kind\":\"input\",\"file\":" + ReportString(source.name) + ",\"sha256\":" +
                (source.sha256.isEmpty() ? QByteArray("null") : '"' + source.sha256 + '"') +
                ",\"records\":" + QByteArray::number(source.table->Count()) + "}\n";
    data += LabStatisticsLine(request.quantity, unit, summary);
    data += LabStatisticsLine(other, otherUnit, beside.Finish());
    int n = 0;
    for (const TExcursion& excursion : summary.excursions)
        data += LabExcursionLine(++n, excursion, summary.timed);
    if (request.derived)
        data += LabDerivedLines(
            sources, request, otherUnit.value_or(unit.value_or(TDegreeUnit::Celsius)), calibration);
    report.dataSha256 = QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
    report.chart = ChartEnvelopeOf(sources, request, unit.value_or(TDegreeUnit::Celsius),
                                   calibration, summary);
    return report;
}

QByteArray LabReportDocument(const TLabReport& report) {
    QJsonArray low, high;
    for (size_t i = 0; i < report.chart.min.size(); ++i) {
        low.append(report.chart.min[i] ? QJsonValue(*report.chart.min[i]) : QJsonValue());
        high.append(report.chart.max[i] ? QJsonValue(*report.chart.max[i]) : QJsonValue());
    }
    const QJsonObject chart{{"by_time", report.chart.byTime},
                            {"from", double(report.chart.from)},
                            {"to", double(report.chart.to)},
                            {"readings", double(report.chart.readings)},
                            {"min", low},
                            {"max", high}};
    const QJsonObject document{{"data", QString::fromUtf8(report.dataSection)},
                               {"data_sha256", QString::fromLatin1(report.dataSha256)},
                               {"chart", chart}};
    return QJsonDocument(document).toJson(QJsonDocument::Compact);
}

std::optional<TLabReport> ParseLabReportDocument(const QByteArray& document, QString* error) {
    QJsonParseError parseError;
    const QJsonDocument json = QJsonDocument::fromJson(document, &parseError);
    if (!json.isObject()) {
        if (error)
            *error = QStringLiteral("not a report document: %1").arg(parseError.errorString());
        return std::nullopt;
    }
    const QJsonObject root = json.object();
    TLabReport report;
    report.dataSection = root.value("data").toString().toUtf8();
    report.dataSha256 = root.value("data_sha256").toString().toLatin1();
    // The hash travels with the data: a document whose data does not match it is refused.
    if (report.dataSection.isEmpty() ||
        QCryptographicHash::hash(report.dataSection, QCryptographicHash::Sha256).toHex() !=
            report.dataSha256) {
        if (error)
            *error = QStringLiteral("the report document's data does not match its hash");
        return std::nullopt;
    }
    const QJsonObject chart = root.value("chart").toObject();
    report.chart.byTime = chart.value("by_time").toBool();
    report.chart.from = TReceivedTime(chart.value("from").toDouble());
    report.chart.to = TReceivedTime(chart.value("to").toDouble());
    report.chart.readings = int64_t(chart.value("readings").toDouble());
    const QJsonArray low = chart.value("min").toArray(), high = chart.value("max").toArray();
    for (qsizetype i = 0; i < std::min(low.size(), high.size()); ++i) {
        report.chart.min.push_back(low[i].isDouble() ? std::optional(low[i].toDouble())
                                                     : std::nullopt);
        report.chart.max.push_back(high[i].isDouble() ? std::optional(high[i].toDouble())
                                                      : std::nullopt);
    }
    return report;
}
