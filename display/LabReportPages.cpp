#include "display/LabReportPages.h"

#include "display/RecordReport.h"

#include <QBuffer>
#include <QDateTime>
#include <QFont>
#include <QFontMetricsF>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <cmath>

namespace {

constexpr double kLabWidth = ReportLayout::kBandWidth;   // mm
constexpr double kLabHeight = ReportLayout::kBodyHeight; // mm
constexpr double kLabChartHeight = 75.0;
constexpr double kLabChartLeft = 16.0; // room for the value labels
const QColor kLabLimitColour(200, 30, 30);
const QColor kLabTraceColour(20, 60, 170);

QFont LabFont(double points, bool bold = false, bool mono = false) {
    QFont font(mono ? QStringLiteral("Liberation Mono") : QStringLiteral("Liberation Sans"));
    font.setStyleHint(mono ? QFont::Monospace : QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

QString LabText(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isString())
        return value.toString();
    if (value.isNull() || value.isUndefined())
        return {};
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact))
        .mid(1)
        .chopped(1);
}

// A figure as the data section wrote it: JSON numbers keep their decimals ("5.00").
QString LabFigure(const QByteArray& line, const char* key) {
    const QByteArray marker = '"' + QByteArray(key) + "\":";
    const qsizetype at = line.indexOf(marker);
    if (at < 0)
        return {};
    qsizetype end = at + marker.size();
    while (end < line.size() && line[end] != ',' && line[end] != '}')
        ++end;
    QString text = QString::fromUtf8(line.mid(at + marker.size(), end - at - marker.size()));
    if (text == QLatin1String("null"))
        return {};
    if (text.startsWith('"'))
        text = text.mid(1).chopped(1);
    return text;
}

QString LabClock(const QString& seconds) {
    const qint64 s = qint64(std::llround(seconds.toDouble()));
    return QStringLiteral("%1:%2:%3 (%4 s)")
        .arg(s / 3600)
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds);
}

QString LabShownTime(const QString& isoTime) {
    QString t = isoTime;
    return t.replace(QLatin1Char('T'), QLatin1Char(' '));
}

} // namespace

// Lays text and boxes down the page and starts a new page when the next one does not fit. In
// counting mode nothing is drawn.
class TLabReportPages::TPainterFlow {
public:
    TPainterFlow(QPainter* painter, QPagedPaintDevice* device)
        : painter_(painter), device_(device) {
        if (painter_) {
            const double perMm = device_->logicalDpiX() / 25.4;
            painter_->scale(perMm, perMm);
            // Fonts take their points from the device's resolution; the scale above applies
            // on top of that, so a point here is a point on paper only divided by it.
            fontScale_ = 1.0 / perMm;
        }
    }
    QFont Font(double points, bool bold = false, bool mono = false) const {
        return LabFont(points * fontScale_, bold, mono);
    }
    QPainter* Painter() const { return painter_; }
    int Pages() const { return page_; }
    double y = 0;

    // Room for `height` mm, on a new page if need be.
    void Need(double height) {
        if (y + height <= kLabHeight - 8.0)
            return;
        Footer();
        if (painter_)
            device_->newPage();
        ++page_;
        y = 0;
    }
    void Line(const QString& text, double points = 9.0, bool bold = false, double left = 0,
              bool mono = false) {
        const QFont font = Font(points, bold, mono);
        const double height = points * 25.4 / 72.0 * 1.45;
        Need(height);
        if (painter_) {
            painter_->setFont(font);
            painter_->setPen(Qt::black);
            painter_->drawText(QRectF(left, y, kLabWidth - left, height),
                               Qt::AlignLeft | Qt::AlignVCenter, text);
        }
        y += height;
    }
    // Cells of one row at the given left edges (mm).
    void Row(const QStringList& cells, const std::vector<double>& lefts, bool bold = false) {
        const double height = 9.0 * 25.4 / 72.0 * 1.45;
        Need(height);
        if (painter_) {
            painter_->setFont(Font(9.0, bold));
            painter_->setPen(Qt::black);
            for (qsizetype i = 0; i < cells.size() && i < qsizetype(lefts.size()); ++i) {
                const double right =
                    size_t(i + 1) < lefts.size() ? lefts[size_t(i + 1)] : kLabWidth;
                painter_->drawText(QRectF(lefts[size_t(i)], y, right - lefts[size_t(i)], height),
                                   Qt::AlignLeft | Qt::AlignVCenter, cells[i]);
            }
        }
        y += height;
    }
    void Gap(double mm) { y += mm; }
    void Footer() {
        if (!painter_)
            return;
        painter_->setFont(Font(8.0));
        painter_->setPen(Qt::darkGray);
        painter_->drawText(QRectF(0, kLabHeight - 6.0, kLabWidth, 6.0),
                           Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Page %1").arg(page_));
    }

private:
    QPainter* painter_;
    QPagedPaintDevice* device_;
    int page_ = 1;
    double fontScale_ = 1.0;
};

TLabReportPages::TLabReportPages(TLabReport report) : report_(std::move(report)) {
    for (const QByteArray& line : report_.dataSection.split('\n')) {
        if (line.isEmpty())
            continue;
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        const QString kind = object.value(QStringLiteral("kind")).toString();
        if (kind == QLatin1String("report"))
            head_ = object;
        else if (kind == QLatin1String("input"))
            inputs_.push_back(object);
        else if (kind == QLatin1String("statistics"))
            statistics_.push_back(object);
        else if (kind == QLatin1String("excursion"))
            excursions_.push_back(object);
        else if (kind == QLatin1String("derived"))
            derived_.push_back(object);
    }
    if (head_.isEmpty() || statistics_.empty())
        error_ = QStringLiteral("the report's data section holds no figures");
}

int TLabReportPages::PageCount() const {
    TPainterFlow flow(nullptr, nullptr);
    Render(flow);
    return flow.Pages();
}

bool TLabReportPages::Print(QPagedPaintDevice& device) const {
    if (!error_.isEmpty())
        return false;
    device.setPageLayout(TRecordReport::PageLayout());
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    painter.setRenderHint(QPainter::Antialiasing);
    TPainterFlow flow(&painter, &device);
    Render(flow);
    flow.Footer();
    return painter.end();
}

void TLabReportPages::Render(TPainterFlow& flow) const {
    const QByteArray section = report_.dataSection;
    const QList<QByteArray> lines = section.split('\n');
    const auto lineOf = [&](const char* kind, int nth) {
        int seen = 0;
        for (const QByteArray& line : lines) {
            if (line.contains("\"kind\":\"" + QByteArray(kind) + '"') && seen++ == nth)
                return line;
        }
        return QByteArray();
    };
    const QByteArray headLine = lineOf("report", 0);
    const QString unit = LabText(head_, "unit");
    const QString unitShown = unit == QLatin1String("%RH") ? unit : QString::fromUtf8("°") + unit;
    const QString quantity = LabText(head_, "quantity");

    flow.Line(QStringLiteral("Temperature and humidity report"), 16, true);
    flow.Gap(2);
    flow.Line(QStringLiteral("Logger: %1").arg(LabText(head_, "logger")), 10);
    const QByteArray mainStats = lineOf("statistics", 0);
    if (LabFigure(mainStats, "timed") == QLatin1String("true"))
        flow.Line(QStringLiteral("Period: %1 to %2")
                      .arg(LabShownTime(LabFigure(mainStats, "first")),
                           LabShownTime(LabFigure(mainStats, "last"))),
                  10);
    else
        flow.Line(QStringLiteral("Period: not known (the records carry no received times; "
                                 "every reading weighs the same)"),
                  10);
    if (!LabFigure(headLine, "from").isEmpty() || !LabFigure(headLine, "to").isEmpty())
        flow.Line(QStringLiteral("Range asked for: %1 to %2")
                      .arg(LabFigure(headLine, "from").isEmpty()
                               ? QStringLiteral("start")
                               : LabShownTime(LabFigure(headLine, "from")),
                           LabFigure(headLine, "to").isEmpty()
                               ? QStringLiteral("end")
                               : LabShownTime(LabFigure(headLine, "to"))),
                  10);
    QString calibration = QStringLiteral("Calibration: %1").arg(LabText(head_, "calibration"));
    calibration += head_.value(QStringLiteral("corrected")).toBool()
                       ? QStringLiteral("; the figures are corrected values")
                       : QStringLiteral("; the figures are the logger's own values");
    flow.Line(calibration, 10);
    const QString limitMin = LabFigure(headLine, "limit_min"),
                  limitMax = LabFigure(headLine, "limit_max");
    flow.Line(QStringLiteral("Limits on %1: minimum %2, maximum %3")
                  .arg(quantity,
                       limitMin.isEmpty() ? QStringLiteral("none") : limitMin + ' ' + unitShown,
                       limitMax.isEmpty() ? QStringLiteral("none") : limitMax + ' ' + unitShown),
              10);
    flow.Gap(3);

    // The chart: each pixel column from its lowest to its highest value, the limits across.
    flow.Need(kLabChartHeight + 8);
    if (QPainter* p = flow.Painter()) {
        const TChartEnvelope& chart = report_.chart;
        double low = 0, high = 0;
        bool any = false;
        for (size_t i = 0; i < chart.min.size(); ++i) {
            if (!chart.min[i])
                continue;
            low = any ? std::min(low, *chart.min[i]) : *chart.min[i];
            high = any ? std::max(high, *chart.max[i]) : *chart.max[i];
            any = true;
        }
        for (const QString& limit : {limitMin, limitMax}) {
            if (!limit.isEmpty()) {
                low = std::min(low, limit.toDouble());
                high = std::max(high, limit.toDouble());
            }
        }
        if (high - low < 1.0) {
            low -= 0.5;
            high += 0.5;
        }
        const double pad = (high - low) * 0.08;
        low -= pad;
        high += pad;
        const QRectF plot(kLabChartLeft, flow.y, kLabWidth - kLabChartLeft, kLabChartHeight);
        const auto yOf = [&](double v) {
            return plot.bottom() - (v - low) / (high - low) * plot.height();
        };
        p->setPen(QPen(Qt::gray, 0.2));
        p->drawRect(plot);
        p->setFont(flow.Font(7));
        const double step = std::pow(10.0, std::floor(std::log10((high - low) / 4.0)));
        const double nice = (high - low) / step > 20  ? step * 5
                            : (high - low) / step > 8 ? step * 2
                                                      : step;
        for (double v = std::ceil(low / nice) * nice; v <= high; v += nice) {
            p->setPen(QPen(QColor(225, 225, 225), 0.15));
            p->drawLine(QPointF(plot.left(), yOf(v)), QPointF(plot.right(), yOf(v)));
            p->setPen(Qt::black);
            p->drawText(QRectF(0, yOf(v) - 2, kLabChartLeft - 1.5, 4),
                        Qt::AlignRight | Qt::AlignVCenter,
                        QString::number(v, 'f', nice < 1 ? 1 : 0));
        }
        const size_t columns = chart.min.size();
        const double width = plot.width() / double(std::max<size_t>(1, columns));
        p->setPen(QPen(kLabTraceColour, std::max(0.25, width)));
        // Columns with readings are joined to the next such column, so sparse readings still
        // make a line; the longest gap is given with the statistics.
        QPointF last;
        bool hasLast = false;
        for (size_t i = 0; i < columns; ++i) {
            if (!chart.min[i])
                continue;
            const double x = plot.left() + (double(i) + 0.5) * width;
            const QPointF top(x, yOf(*chart.max[i])), bottom(x, yOf(*chart.min[i]));
            const QPointF middle(x, (top.y() + bottom.y()) / 2);
            if (hasLast)
                p->drawLine(last, middle);
            p->drawLine(top, bottom);
            last = middle;
            hasLast = true;
        }
        for (const QString& limit : {limitMin, limitMax}) {
            if (limit.isEmpty())
                continue;
            p->setPen(QPen(kLabLimitColour, 0.35, Qt::DashLine));
            p->drawLine(QPointF(plot.left(), yOf(limit.toDouble())),
                        QPointF(plot.right(), yOf(limit.toDouble())));
        }
        p->setPen(Qt::black);
        p->setFont(flow.Font(7));
        const QString left = chart.byTime ? LabShownTime(LabFigure(mainStats, "first"))
                                          : QStringLiteral("reading 1");
        const QString right = chart.byTime ? LabShownTime(LabFigure(mainStats, "last"))
                                           : QStringLiteral("reading %1").arg(chart.readings);
        p->drawText(QRectF(plot.left(), plot.bottom() + 0.5, plot.width(), 4),
                    Qt::AlignLeft | Qt::AlignTop, left);
        p->drawText(QRectF(plot.left(), plot.bottom() + 0.5, plot.width(), 4),
                    Qt::AlignRight | Qt::AlignTop, right);
        p->drawText(QRectF(0, plot.top() - 4.5, kLabChartLeft + 40, 4),
                    Qt::AlignLeft | Qt::AlignBottom, quantity + ' ' + unitShown);
    }
    flow.y += kLabChartHeight + 8;

    // Statistics, the reported quantity first.
    flow.Line(QStringLiteral("Statistics"), 12, true);
    for (int i = 0; i < int(statistics_.size()); ++i) {
        const QByteArray s = lineOf("statistics", i);
        const QString u = LabFigure(s, "unit") == QLatin1String("%RH")
                              ? QStringLiteral("%RH")
                              : QString::fromUtf8("°") + LabFigure(s, "unit");
        flow.Gap(1);
        flow.Line(LabFigure(s, "quantity").at(0).toUpper() + LabFigure(s, "quantity").mid(1), 10,
                  true);
        const std::vector<double> lefts = {4, 60};
        flow.Row({QStringLiteral("Readings"), LabFigure(s, "count")}, lefts);
        flow.Row({QStringLiteral("Without a value"), LabFigure(s, "skipped")}, lefts);
        if (!LabFigure(s, "min").isEmpty()) {
            flow.Row({QStringLiteral("Minimum"), LabFigure(s, "min") + ' ' + u}, lefts);
            flow.Row({QStringLiteral("Maximum"), LabFigure(s, "max") + ' ' + u}, lefts);
            flow.Row({QStringLiteral("Mean"), LabFigure(s, "mean") + ' ' + u}, lefts);
        }
        if (!LabFigure(s, "mkt").isEmpty())
            flow.Row({QStringLiteral("Mean kinetic temperature"),
                      LabFigure(s, "mkt") + ' ' + u +
                          (LabFigure(s, "mkt_weighting") == QLatin1String("time")
                               ? QStringLiteral(" (dH/R 10000 K, weighted by time)")
                               : QStringLiteral(" (dH/R 10000 K, every reading weighed "
                                                "the same: no received times)"))},
                     lefts);
        if (LabFigure(s, "timed") == QLatin1String("true")) {
            flow.Row({QStringLiteral("Time covered"), LabClock(LabFigure(s, "span_s"))}, lefts);
            if (i == 0) {
                flow.Row({QStringLiteral("Time above maximum"), LabClock(LabFigure(s, "above_s"))},
                         lefts);
                flow.Row({QStringLiteral("Time below minimum"), LabClock(LabFigure(s, "below_s"))},
                         lefts);
                flow.Row({QStringLiteral("Time in range"), LabClock(LabFigure(s, "in_range_s"))},
                         lefts);
            }
            flow.Row({QStringLiteral("Longest gap"),
                      LabClock(LabFigure(s, "longest_gap_s")) + QStringLiteral(" from ") +
                          LabShownTime(LabFigure(s, "longest_gap_start"))},
                     lefts);
        }
        if (i == 0) {
            flow.Row({QStringLiteral("Readings above / below / in range"),
                      LabFigure(s, "readings_above") + QStringLiteral(" / ") +
                          LabFigure(s, "readings_below") + QStringLiteral(" / ") +
                          LabFigure(s, "readings_in_range")},
                     lefts);
            flow.Row({QStringLiteral("Excursions"), LabFigure(s, "excursions")}, lefts);
        }
    }

    if (!derived_.empty()) {
        // Asked for with --derived: each reading's, from its humidity and temperature.
        flow.Gap(3);
        flow.Line(QStringLiteral("Derived quantities"), 12, true);
        const std::vector<double> lefts = {4, 64, 84, 112, 140};
        flow.Row({QStringLiteral("Quantity"), QStringLiteral("Readings"), QStringLiteral("Minimum"),
                  QStringLiteral("Maximum"), QStringLiteral("Mean")},
                 lefts, true);
        for (int i = 0; i < int(derived_.size()); ++i) {
            const QByteArray d = lineOf("derived", i);
            const QString key = LabFigure(d, "quantity");
            const QString u = key.endsWith(QLatin1String("_C"))     ? QString::fromUtf8("°C")
                              : key.endsWith(QLatin1String("_F"))   ? QString::fromUtf8("°F")
                              : key.endsWith(QLatin1String("g_m3")) ? QString::fromUtf8("g/m³")
                                                                    : QStringLiteral("kPa");
            const auto figure = [&](const char* name) {
                const QString value = LabFigure(d, name);
                return value.isEmpty() ? QStringLiteral("-") : value + ' ' + u;
            };
            flow.Row({key, LabFigure(d, "count"), figure("min"), figure("max"), figure("mean")},
                     lefts);
        }
        flow.Line(derived_.front().value(QStringLiteral("corrected")).toBool()
                      ? QStringLiteral("From the corrected values.")
                      : QStringLiteral("From the logger's own values."),
                  9, false, 4);
    }

    flow.Gap(3);
    flow.Line(QStringLiteral("Excursions"), 12, true);
    if (excursions_.empty()) {
        flow.Line(QStringLiteral("None: every reading lay within the limits."), 9, false, 4);
    } else {
        const std::vector<double> lefts = {4, 12, 36, 80, 124, 156, 176};
        flow.Row({QStringLiteral("No"), QStringLiteral("Side"), QStringLiteral("Start"),
                  QStringLiteral("End"), QStringLiteral("Duration"), QStringLiteral("Extreme"),
                  QStringLiteral("Count")},
                 lefts, true);
        for (int i = 0; i < int(excursions_.size()); ++i) {
            const QByteArray e = lineOf("excursion", i);
            const bool open = LabFigure(e, "open") == QLatin1String("true");
            flow.Row({LabFigure(e, "n"),
                      LabFigure(e, "side") + (open ? QStringLiteral(" (open)") : QString()),
                      LabFigure(e, "start").isEmpty()
                          ? QStringLiteral("reading %1").arg(LabFigure(e, "first_reading"))
                          : LabShownTime(LabFigure(e, "start")),
                      LabShownTime(LabFigure(e, "end")),
                      LabFigure(e, "duration_s").isEmpty() ? QStringLiteral("-")
                                                           : LabClock(LabFigure(e, "duration_s")),
                      LabFigure(e, "extreme") + ' ' + unitShown, LabFigure(e, "readings")},
                     lefts);
        }
    }

    flow.Gap(3);
    flow.Line(QStringLiteral("Checking this report against its data"), 12, true);
    flow.Line(QStringLiteral("SHA-256 of each input file (sha256sum FILE):"), 9);
    for (const QJsonObject& input : inputs_) {
        flow.Line(LabText(input, "file") +
                      QStringLiteral(" (%1 records)").arg(LabText(input, "records")),
                  9, false, 4);
        flow.Line(LabText(input, "sha256").isEmpty() ? QStringLiteral("(not a file)")
                                                     : LabText(input, "sha256"),
                  8, false, 8, true);
    }
    flow.Line(QStringLiteral("SHA-256 of the report's data section (rx47-cli report ... "
                             "--format jsonl | sha256sum):"),
              9);
    flow.Line(QString::fromLatin1(report_.dataSha256), 8, false, 8, true);
}

QByteArray LabReportPdf(const TLabReport& report, QString* error) {
    const TLabReportPages pages(report);
    if (!pages.Error().isEmpty()) {
        if (error)
            *error = pages.Error();
        return {};
    }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(600);
        writer.setTitle(QStringLiteral("Temperature and humidity report"));
        writer.setCreator(QStringLiteral("rx47-report"));
        if (!pages.Print(writer)) {
            if (error)
                *error = QStringLiteral("the report could not be drawn");
            return {};
        }
    }
    return buffer.data();
}
