// Pictures of the window in the states the user must be able to read: the record limit reached,
// the Received column, the statistics line and the chart's button row. Each is checked here; with
// RX47_SCREENSHOT_DIR set, the pictures are also written there to be looked at.

#include "app/RecordingViewer.h"
#include "display/HistoryChart.h"
#include "records/RecordTable.h"
#include "support/TestFiles.h"
#include "support/WaitUntil.h"
#include "support_gui/WindowFixture.h"

#include <QAction>
#include <QChartView>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QScrollArea>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <algorithm>
#include <cmath>

namespace {

class WindowPictures : public WindowTest {
protected:
    void Reading(const QByteArray& humidity) {
        window->State.HumidityText = humidity;
        window->State.TemperatureText = "23.4";
        window->State.UnitText = "#";
        window->State.ChartValue = humidity.chopped(3).toFloat();
        window->INDataToTable();
    }
    void Keep(const char* name, QWidget* shown = nullptr) {
        if (!shown)
            shown = window.get();
        shown->show();
        QCoreApplication::processEvents();
        const QByteArray folder = qgetenv("RX47_SCREENSHOT_DIR");
        if (!folder.isEmpty())
            shown->grab().save(QString::fromLocal8Bit(folder) + '/' + QString::fromLatin1(name));
    }
    // A text table of `count` records whose humidity swings between 30 and 70 %RH.
    QString RecordingFile(int count) {
        QByteArray text = "No\tTime\t%RH\tTemp\tUnit\r\n";
        for (int i = 0; i < count; ++i) {
            const double humidity = 50 + 20 * std::sin(i / 40.0) + (i % 7) * 0.3;
            text += QByteArray::number(i + 1) + "\t10:" + QByteArray::number(10 + i / 60 % 50) +
                    "\t" + QByteArray::number(humidity, 'f', 1) + "%RH\t23.4\t#\r\n";
        }
        const QString path = dir.filePath(QStringLiteral("old.xls"));
        EXPECT_TRUE(WriteAll(path, text));
        return path;
    }

    QTemporaryDir dir;
};

TEST_F(WindowPictures, RecordLimitReached) {
    window->N10001->trigger(); // 1000
    window->State.RecordCount = 999;
    Reading("45.0%RH");
    Reading("45.1%RH"); // not recorded: the limit is reached
    Keep("limit-reached.png");
    EXPECT_TRUE(window->StateLine->isVisible());
    EXPECT_TRUE(window->StateLine->text().contains(QStringLiteral("limit")))
        << window->StateLine->text().toStdString();
    EXPECT_LE(window->StateLine->fontMetrics().horizontalAdvance(window->StateLine->text()),
              window->StateLine->width())
        << "said whole";
}

TEST_F(WindowPictures, ReceivedColumnAndStatistics) {
    window->Statistics1->trigger();
    for (const char* value : {"40.0%RH", "45.5%RH", "50.0%RH"})
        Reading(value);
    window->ShowReceived1->trigger();
    window->ShowStatistics();
    Keep("received-statistics.png");
    const QTableView* grid = window->DBGrid1;
    const int received = grid->columnViewportPosition(5);
    EXPECT_LE(received + grid->columnWidth(5), grid->viewport()->width())
        << "the Received column is seen whole";
    EXPECT_EQ(window->StatisticsLine->text(), window->StatisticsLine->toolTip())
        << "the line is not cut";
}

// Every button of the chart's row is seen whole in the window's visible area, clear of the
// chart's right edge (its frame and the rounded corner of the plot's paper).
TEST_F(WindowPictures, ChartButtonsFit) {
    Keep("chart-buttons.png");
    const QWidget* seen = window->ClientArea->viewport();
    const int chartRight = window->Chtshow->width() - 1;
    for (const QToolButton* button : window->Chtshow->findChildren<QToolButton*>()) {
        if (!button->isVisibleTo(window.get()))
            continue;
        const QRect at(button->mapTo(seen, QPoint(0, 0)), button->size());
        EXPECT_TRUE(seen->rect().contains(at)) << button->objectName().toStdString();
        EXPECT_LE(button->geometry().right(), chartRight - 8)
            << button->objectName().toStdString() << " ends at " << button->geometry().right();
    }
}

} // namespace

namespace {

// "View File..." shows a recording in a window of its own; the live table stays empty.
TEST_F(WindowPictures, ARecordingInItsViewer) {
    window->show();
    dialogs.openAnswers.push_back(RecordingFile(2000));
    window->ViewFile1->trigger();
    const QList<TRecordingViewer*> viewers = window->findChildren<TRecordingViewer*>();
    ASSERT_EQ(viewers.size(), 1);
    TRecordingViewer& viewer = *viewers[0];
    ASSERT_TRUE(WaitUntil([&] { return !viewer.Loading(); }));
    Keep("viewer.png", &viewer);
    EXPECT_EQ(viewer.Table().Count(), 2000);
    EXPECT_EQ(window->cds1->Count(), 0);
    EXPECT_EQ(viewer.Chart()->Values().size(), 2000u);
    // Each pixel column spans the minimum and maximum of the readings it stands for.
    ASSERT_FALSE(viewer.Chart()->Columns().empty());
    float low = 100, high = 0;
    for (const TMinMax& column : viewer.Chart()->Columns()) {
        EXPECT_LE(column.min, column.max);
        low = std::min(low, column.min);
        high = std::max(high, column.max);
    }
    EXPECT_NEAR(low, 30.0, 1.5);
    EXPECT_NEAR(high, 71.8, 1.5);
    EXPECT_TRUE(viewer.StatisticsLabel()->text().contains(QStringLiteral("2000 readings")))
        << viewer.StatisticsLabel()->text().toStdString();
}

// The overview draws the records the statistics count, opened ones too.
TEST_F(WindowPictures, TheOverviewDrawsWhatTheStatisticsCount) {
    window->show();
    dialogs.openAnswers.push_back(RecordingFile(1500));
    window->OpenDataFiles->click();
    ASSERT_TRUE(WaitUntil([&] { return !window->FileWorkRunning(); }));
    window->Statistics1->trigger();
    window->BtOverview->click();
    Keep("overview-opened.png");
    EXPECT_TRUE(window->OverviewPlot->isVisible());
    EXPECT_EQ(window->OverviewPlot->Values().size(), 1500u);
    EXPECT_TRUE(window->StatisticsLine->text().startsWith(QStringLiteral("%RH: 1500 readings")))
        << window->StatisticsLine->text().toStdString();
    window->BtFirst->click(); // a page button returns to paging
    EXPECT_FALSE(window->OverviewPlot->isVisible());
}

} // namespace
