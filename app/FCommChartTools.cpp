// The additions around the chart and the "Record" menu: a fitted vertical range, the overview
// of the whole recording, the statistics line, and the wiring of the alarm limits and the
// spreadsheet export.

#include "app/TFCOMM.h"

#include "app/LabWindowTools.h"
#include "app/WindowArt.h"
#include "display/AlarmLines.h"
#include "display/AxisSteps.h"
#include "display/HistoryChart.h"
#include "display/PacedAction.h"
#include "display/QtChartAdapter.h"
#include "display/RecordTableModel.h"
#include "display/TChartControl.h"
#include "records/AlarmLimits.h"
#include "records/ReadingStatistics.h"
#include "records/ReadingValues.h"
#include "records/RecordTable.h"

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QValueAxis>
#include <cmath>
#include <functional>
#include <tuple>

namespace {

// Feeds the overview with the plotted quantity of every record in the table, the records the
// statistics count (opened ones too, which the paged chart never draws). It follows the table
// only while the overview shows; shown again, it reads the table afresh.
class TOverviewFeed : public IRecordTableListener {
public:
    TOverviewFeed(TRecordTable& table, THistoryChart& plot, std::function<TQuantity()> quantity)
        : table_(table), plot_(plot), quantity_(std::move(quantity)) {
        table_.AddListener(this);
    }
    ~TOverviewFeed() override { table_.RemoveListener(this); }
    void SetShown(bool shown) {
        shown_ = shown;
        if (shown)
            RecordsReset();
    }
    void RecordsAppended(int64_t first, int64_t last) override {
        if (!shown_)
            return;
        plot_.AddValues(Values(first, last));
    }
    void RecordsReset() override {
        if (shown_)
            plot_.SetValues(Values(0, table_.Count() - 1));
    }

private:
    std::vector<float> Values(int64_t first, int64_t last) const {
        std::vector<float> values;
        const TQuantity quantity = quantity_();
        for (int64_t row = first; row <= last; ++row) {
            if (const auto value = QuantityValue(table_, row, quantity))
                values.push_back(float(*value));
        }
        return values;
    }

    TRecordTable& table_;
    THistoryChart& plot_;
    std::function<TQuantity()> quantity_;
    bool shown_ = false;
};

constexpr int kAddedButtonWidth = 20;
constexpr int kStatisticsHeight = 28; // two lines of the small font: the line is never cut

} // namespace

void TFCOMM::CreateExtraComponents() {
    const auto on = [this](auto* sender, auto signal, auto handler) {
        connect(sender, signal, this, [this, handler] { Guard([&] { (this->*handler)(); }); });
    };

    CreateGridColumnsMenu();

    // "Record" menu, after the described items and "Recent Recordings..." (one separator before
    // all that the program adds).
    ExportCsv1 = RecordMenu->addAction(QStringLiteral("Export CSV..."));
    ExportCsv1->setObjectName(QStringLiteral("ExportCsv1"));
    AlarmLimits1 = RecordMenu->addAction(QStringLiteral("Alarm Limits..."));
    AlarmLimits1->setObjectName(QStringLiteral("AlarmLimits1"));
    Statistics1 = RecordMenu->addAction(QStringLiteral("Statistics"));
    Statistics1->setObjectName(QStringLiteral("Statistics1"));
    Statistics1->setCheckable(true);
    on(ExportCsv1, &QAction::triggered, &TFCOMM::ExportCsvClick);
    on(AlarmLimits1, &QAction::triggered, &TFCOMM::AlarmLimits1Click);
    on(Statistics1, &QAction::triggered, &TFCOMM::Statistics1Click);
    new TLabWindowTools(*this); // "Calibration...", "Report..."

    // Two buttons at the end of the chart's row: fit the vertical range, whole recording. Narrow
    // and close together, so both stay clear of the chart's right edge and its frame.
    int x = BTlast->x() + BTlast->width() + 1;
    for (auto [button, name, hint, icon] :
         {std::tuple{&BtFit, "BtFit", QStringLiteral("Fit the vertical range to this page"),
                     TToolIcon::Fit},
          std::tuple{&BtOverview, "BtOverview",
                     QStringLiteral("Whole recording on one page (a page button returns)"),
                     TToolIcon::Overview}}) {
        *button = new QToolButton(Chtshow);
        (*button)->setObjectName(QString::fromLatin1(name));
        (*button)->setGeometry(x, BTlast->y(), kAddedButtonWidth, BTlast->height());
        (*button)->setToolTip(hint);
        (*button)->setAutoRaise(true);
        (*button)->setFocusPolicy(Qt::NoFocus);
        (*button)->setIcon(DrawToolIcon(icon));
        x += kAddedButtonWidth + 1;
    }
    BtOverview->setCheckable(true);
    // The overview draws the table's records, as many as the statistics count, over the plot.
    OverviewPlot = new THistoryChart(Chtshow);
    OverviewPlot->setObjectName(QStringLiteral("OverviewPlot"));
    OverviewPlot->hide();
    OverviewFeed =
        std::make_unique<TOverviewFeed>(*cds1, *OverviewPlot, [this] { return PlottedQuantity(); });
    on(BtFit, &QToolButton::clicked, &TFCOMM::BtFitClick);
    on(BtOverview, &QToolButton::clicked, &TFCOMM::BtOverviewClick);
    // The page buttons return to paging.
    for (QToolButton* page : {BtFirst, BTPrevious, BtNext, BTlast}) {
        connect(page, &QToolButton::clicked, this, [this] {
            BtOverview->setChecked(false);
            ChartView->SetOverview(false);
            ShowOverviewPlot(false);
        });
    }

    // The whole plot is repainted on every change: with partial updates, an axis whose labels
    // change in number (fitted range, overview) or a page change left old labels and lines on
    // screen. The plot is small; a full repaint costs little.
    Chtshow->setViewportUpdateMode(QGraphicsView::FullViewportUpdate);

    // The statistics line along the chart's bottom edge, hidden until asked for.
    StatisticsLine = new QLabel(Chtshow);
    StatisticsLine->setObjectName(QStringLiteral("StatisticsLine"));
    StatisticsLine->setGeometry(8, Chtshow->height() - kStatisticsHeight - 2, Chtshow->width() - 16,
                                kStatisticsHeight);
    QFont small = StatisticsLine->font();
    small.setBold(false);
    StatisticsLine->setFont(small);
    StatisticsLine->setWordWrap(true);
    StatisticsLine->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    StatisticsLine->setAutoFillBackground(true);
    QPalette paper = StatisticsLine->palette();
    paper.setColor(QPalette::Window, Qt::white);
    StatisticsLine->setPalette(paper);
    StatisticsLine->hide();
    Statistics = &Recording->Statistics();
    // The figures change with every record; the line follows at the chart's pace.
    StatisticsPaced = std::make_unique<TPacedAction>(kFollowPeriodMs, [this] { ShowStatistics(); });
    Statistics->changed = [this] {
        if (StatisticsLine->isVisible())
            StatisticsPaced->Request();
    };

    // Alarms.
    Alarm = &Recording->Alarms().Monitor();
    AlarmLines = std::make_unique<TAlarmLines>(*ChartView->Chart(), *ChartView->HorizontalAxis(),
                                               *ChartView->VerticalAxis());
    auto* model = static_cast<TRecordTableModel*>(Data1);
    model->rowAlarm = [this](int64_t row) {
        if (!Alarm->Limits().AnyOn())
            return false;
        const auto value = QuantityValue(*cds1, row, PlottedQuantity());
        return value && Alarm->Limits().Outside(*value);
    };
    // The quantity switch (its own handler empties the records and sets the statistics'
    // quantity): the alarm follows.
    connect(RHORTEMP, &QCheckBox::clicked, this, [this] { Guard([&] { AlarmReset(); }); });
    AlarmLimitsChanged();
    CreateAuditTrail();
    CreateAlarmRules();
}

void TFCOMM::ShowStatistics() {
    const QString line = ::StatisticsLine(Statistics->Current(), Statistics->Quantity(), *cds1);
    // Wrapped over two lines where one is too narrow; the tooltip holds it too.
    StatisticsLine->setText(line);
    StatisticsLine->setToolTip(line);
}

void TFCOMM::Statistics1Click() {
    const bool show = Statistics1->isChecked();
    StatisticsLine->setVisible(show);
    // Room for the line below the plot.
    QMargins margins = ChartView->Chart()->margins();
    margins.setBottom(show ? 4 + kStatisticsHeight : 4);
    ChartView->Chart()->setMargins(margins);
    Chtshow->viewport()->update();
    if (show)
        ShowStatistics();
    if (OverviewPlot->isVisible())
        ShowOverviewPlot(true); // room for the line, or the room it leaves
}

void TFCOMM::BtFitClick() {
    // The readings shown: the page, or in the overview all of them (the placeholder at X = 0
    // is no reading).
    double left = 0, right = 0;
    ChartView->ShownRange(left, right);
    const int64_t last = std::min<int64_t>(ChartView->PointCount(0) - 1, int64_t(right));
    const int64_t first = std::max<int64_t>(1, int64_t(std::ceil(left)));
    if (first > last)
        return; // nothing shown to fit to
    const TMinMax m = ChartView->Envelope(0).RangeMinMax(ChartView->Values(0), first, last);
    const TAxisRange range = FitRange(m.min, m.max);
    // Whichever limit keeps the axis valid goes first.
    if (range.max >= ChartView->VerticalMinimum()) {
        Chart->SetMaxValue(range.max);
        Chart->SetMinValue(range.min);
    } else {
        Chart->SetMinValue(range.min);
        Chart->SetMaxValue(range.max);
    }
}

void TFCOMM::BtOverviewClick() {
    ChartView->SetOverview(BtOverview->isChecked());
    ShowOverviewPlot(BtOverview->isChecked());
}

void TFCOMM::ShowOverviewPlot(bool show) {
    // Below the chart's row of controls, above the statistics line when it shows.
    const int top = BTlast->y() + BTlast->height() + 4;
    const int bottom =
        StatisticsLine->isVisible() ? StatisticsLine->y() - 2 : Chtshow->height() - 4;
    OverviewPlot->setGeometry(4, top, Chtshow->width() - 8, bottom - top);
    static_cast<TOverviewFeed*>(OverviewFeed.get())->SetShown(show);
    OverviewPlot->setVisible(show);
}
