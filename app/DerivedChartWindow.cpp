#include "app/DerivedChartWindow.h"

#include "display/HistoryChart.h"
#include "records/LabSummaryText.h"

#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>

TDerivedChartWindow::TDerivedChartWindow(const TDerivedTrack& track, QWidget* parent)
    : QWidget(parent, Qt::Window), track_(track) {
    setObjectName(QStringLiteral("DerivedChartWindow"));
    auto* layout = new QVBoxLayout(this);
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("DerivedChartTitle"));
    layout->addWidget(title_);
    chart_ = new THistoryChart(this);
    chart_->setObjectName(QStringLiteral("DerivedChart"));
    layout->addWidget(chart_, 1);
    statistics_ = new QLabel(this);
    statistics_->setObjectName(QStringLiteral("DerivedStatistics"));
    statistics_->setWordWrap(true);
    statistics_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(statistics_);
    resize(560, 380);
}

void TDerivedChartWindow::Show(TDerivedChoice choice, const TCalibration* calibration) {
    choice_ = choice;
    calibration_ = calibration;
    setWindowTitle(QStringLiteral("Derived Chart: %1").arg(DerivedChoiceName(choice)));
    Refresh();
    show();
    raise();
}

QString TDerivedChartWindow::StatisticsText() const {
    const TLabSummary summary = figures_ ? figures_->Finish() : TLabSummary();
    // The figures only: limits and excursions belong to the logger's own quantities.
    QStringList shown;
    for (const QString& line :
         LabSummaryLines(summary, DerivedChoiceUnit(choice_, track_.Unit()), 0)) {
        if (line.startsWith(QLatin1String("Time above")) ||
            line.startsWith(QLatin1String("Time below")) ||
            line.startsWith(QLatin1String("Time in range")) ||
            line.startsWith(QLatin1String("Readings above")) ||
            line.startsWith(QLatin1String("Excursions")))
            continue;
        shown << line;
    }
    return shown.join(QLatin1Char('\n'));
}

void TDerivedChartWindow::Refresh() {
    figures_.emplace(TLabLimits{});
    std::vector<float> values;
    values.reserve(size_t(track_.Count()));
    for (int64_t i = 0; i < track_.Count(); ++i) {
        const auto value = track_.ValueAt(i, choice_, calibration_);
        figures_->Add(value, track_.ReceivedAt(i));
        if (value)
            values.push_back(float(*value));
    }
    withValue_ = int64_t(values.size());
    chart_->SetValues(std::move(values));
    ShowFigures();
}

void TDerivedChartWindow::Appended() {
    if (!figures_ || track_.Count() == 0)
        return;
    const int64_t last = track_.Count() - 1;
    const auto value = track_.ValueAt(last, choice_, calibration_);
    figures_->Add(value, track_.ReceivedAt(last));
    if (value) {
        chart_->AddValues({float(*value)});
        ++withValue_;
    }
    ShowFigures();
}

void TDerivedChartWindow::ShowFigures() {
    title_->setText(
        QStringLiteral("%1 (%2) of the %3 readings recorded since New%4; %5 without a value")
            .arg(DerivedChoiceName(choice_), DerivedChoiceUnit(choice_, track_.Unit()))
            .arg(track_.Count())
            .arg(calibration_ ? QStringLiteral(", from corrected figures") : QString())
            .arg(track_.Count() - withValue_));
    statistics_->setText(StatisticsText());
}

void TDerivedChartWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    if (closed)
        closed();
}
