#pragma once
// A whole recording on one plot: every pixel column draws the minimum and maximum of the values
// that fall into it (from a min/max pyramid, so ten million values draw as fast as a thousand),
// with the vertical range fitted to the values. Read-only; it keeps its own copy of the values.

#include "display/MinMaxPyramid.h"

#include <QWidget>
#include <vector>

class THistoryChart : public QWidget {
public:
    explicit THistoryChart(QWidget* parent = nullptr);

    void SetValues(std::vector<float> values);
    // Values that follow those there (a recording going on).
    void AddValues(const std::vector<float>& values);
    const std::vector<float>& Values() const { return values_; }
    // The pixel columns last drawn, each as (min, max) of its values; for tests.
    const std::vector<TMinMax>& Columns() const { return columns_; }
    QSize sizeHint() const override { return {520, 220}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<float> values_;
    TMinMaxPyramid pyramid_;
    std::vector<TMinMax> columns_;
};
