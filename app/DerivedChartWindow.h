#pragma once
// The derived chart: a window of its own beside the trend chart, which it leaves as it
// is. It plots one derived quantity (dew point, absolute humidity, vapour pressure deficit or
// heat index) of the readings recorded into the table since New, with its statistics below, and
// follows new records. Opened from "Record" > "Derived Chart"; closing it sets the choice back
// to "None".

#include "records/DerivedTrack.h"

#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class THistoryChart;

class TDerivedChartWindow : public QWidget {
public:
    TDerivedChartWindow(const TDerivedTrack& track, QWidget* parent);

    // What to plot; `calibration` (may be null) corrects the figures first.
    void Show(TDerivedChoice choice, const TCalibration* calibration);
    // The track changed (New, a calibration): plot again from the start.
    void Refresh();
    // The track's last reading is new: it follows on the chart and in the figures.
    void Appended();
    TDerivedChoice Choice() const { return choice_; }
    const THistoryChart& Chart() const { return *chart_; }
    QString StatisticsText() const;

    std::function<void()> closed;

protected:
    void closeEvent(class QCloseEvent* event) override;

private:
    void ShowFigures();

    const TDerivedTrack& track_;
    std::optional<TLabAccumulator> figures_; // of the readings plotted so far
    int64_t withValue_ = 0;
    TDerivedChoice choice_ = TDerivedChoice::DewPoint;
    const TCalibration* calibration_ = nullptr;
    QLabel* title_ = nullptr;
    THistoryChart* chart_ = nullptr;
    QLabel* statistics_ = nullptr;
};
