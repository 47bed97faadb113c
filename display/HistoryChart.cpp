#include "display/HistoryChart.h"

#include "display/AxisSteps.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kLeftMargin = 44, kRightMargin = 8, kTopMargin = 8, kBottomMargin = 20;

} // namespace

THistoryChart::THistoryChart(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("HistoryChart"));
    setMinimumSize(240, 120);
}

void THistoryChart::SetValues(std::vector<float> values) {
    values_ = std::move(values);
    pyramid_.Clear();
    for (float v : values_)
        pyramid_.Add(v);
    update();
}

void THistoryChart::AddValues(const std::vector<float>& values) {
    for (float v : values) {
        values_.push_back(v);
        pyramid_.Add(v);
    }
    update();
}

void THistoryChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const QRect plot(kLeftMargin, kTopMargin, width() - kLeftMargin - kRightMargin,
                     height() - kTopMargin - kBottomMargin);
    painter.setPen(Qt::gray);
    painter.drawRect(plot.adjusted(0, 0, -1, -1));
    columns_.clear();
    if (values_.empty() || plot.width() < 2 || plot.height() < 2) {
        painter.drawText(plot, Qt::AlignCenter, QStringLiteral("no readings"));
        return;
    }
    const int64_t count = int64_t(values_.size());
    const TMinMax all = pyramid_.RangeMinMax(values_, 0, count - 1);
    const TAxisRange range = FitRange(all.min, all.max);
    const double span = std::max(1e-9, range.max - range.min);
    const auto y = [&](double v) {
        return plot.bottom() - (v - range.min) / span * double(plot.height() - 1);
    };
    // One bucket per pixel column (or per value while there are fewer values than columns).
    const int columns = int(std::min<int64_t>(count, plot.width()));
    columns_.assign(size_t(columns), TMinMax{});
    std::vector<bool> seen(size_t(columns), false);
    pyramid_.Envelope(values_, 0, count - 1, columns, [&](int64_t first, int64_t last, TMinMax m) {
        // The bucket's columns: where its first and last value fall across the plot.
        const int from = int(first * columns / count), to = int(last * columns / count);
        for (int c = from; c <= to && c < columns; ++c) {
            TMinMax& column = columns_[size_t(c)];
            column = seen[size_t(c)]
                         ? TMinMax{std::min(column.min, m.min), std::max(column.max, m.max)}
                         : m;
            seen[size_t(c)] = true;
        }
    });
    painter.setPen(QColor(0, 0, 255));
    const double across = double(plot.width() - 1) / std::max(1, columns - 1);
    for (int c = 0; c < columns; ++c) {
        if (!seen[size_t(c)])
            continue;
        const double x = plot.left() + (columns == 1 ? 0.0 : c * across);
        const TMinMax m = columns_[size_t(c)];
        painter.drawLine(QPointF(x, y(m.min)), QPointF(x, y(m.max)));
        if (c > 0 && seen[size_t(c - 1)]) { // joins the columns as a line would
            const TMinMax p = columns_[size_t(c - 1)];
            const double xp = x - across;
            painter.drawLine(QPointF(xp, y((p.min + p.max) / 2)),
                             QPointF(x, y((m.min + m.max) / 2)));
        }
    }
    painter.setPen(Qt::black);
    const QFontMetrics metrics = painter.fontMetrics();
    for (double v : {range.min, range.max}) {
        const QString label = QString::number(v, 'g', 6);
        painter.drawText(
            QRectF(0, y(v) - metrics.height() / 2.0, kLeftMargin - 4, metrics.height()),
            Qt::AlignRight | Qt::AlignVCenter, label);
    }
    painter.drawText(QRect(plot.left(), plot.bottom() + 2, plot.width(), kBottomMargin - 2),
                     Qt::AlignLeft | Qt::AlignTop, QStringLiteral("1"));
    painter.drawText(QRect(plot.left(), plot.bottom() + 2, plot.width(), kBottomMargin - 2),
                     Qt::AlignRight | Qt::AlignTop, QString::number(count));
}
