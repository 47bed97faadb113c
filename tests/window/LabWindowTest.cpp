// "Record" > "Calibration..." and "Report...": the lab report of the window's records.

#include "app/CalibrationDialog.h"
#include "app/DerivedChartWindow.h"
#include "app/LabWindowTools.h"
#include "display/HistoryChart.h"
#include "display/QtChartAdapter.h"
#include "records/AuditLog.h"
#include "records/AuditWriter.h"
#include "support/WaitUntil.h"
#include "support_gui/WindowFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// A frame that the corrected-readout test puts into the window's state with its text form below;
// the test checks only what the window shows and records from it, never these bytes.
constexpr char kLabFrameHex[] = "00343533323334300000000000300005"
                                "3B0D0A00";
constexpr char kLabFrameText[] = "04532340000000005BDA0";

class LabWindow : public WindowTest {
protected:
    // Each test gets a freshly made window.
    void SetUp() override { MakeWindow(); }
    // Records one reading by the path the window uses itself: the raw texts go into State first,
    // because neither AlarmReading nor INDataToTable takes the reading as an argument; then the
    // alarm check runs, then the table gets its row.
    void Reading(const QByteArray& humidity, const QByteArray& temperature) {
        window->State.HumidityText = humidity;
        window->State.TemperatureText = temperature;
        window->State.UnitText = "#";
        // chopped(3) drops the last three characters, so the humidity text must end in a
        // three-letter unit: "40.0%RH" gives "40.0", plotted as 40.
        window->State.ChartValue = humidity.chopped(3).toFloat();
        window->AlarmReading();
        window->INDataToTable();
    }
    // A decoded reading of both figures, recorded.
    void Measured(int32_t humidityTenths, int32_t temperatureTenths) {
        // Sets the decoded measurement as well as the texts; SecondTenths carries the temperature.
        // For example, 600 and 250 become "60.0%RH" and "25.0" through the 'f', 1 formatting
        // below.
        TMeasurement m;
        m.HumidityTenths = humidityTenths;
        m.SecondTenths = temperatureTenths;
        window->LastMeasurement = m;
        // Cleared on each call, so every recorded measurement starts from the same flag state.
        window->LastMeasurementOffered = false;
        Reading(QByteArray::number(humidityTenths / 10.0, 'f', 1) + "%RH",
                QByteArray::number(temperatureTenths / 10.0, 'f', 1));
    }
    // Looks the tools up by object name and dereferences the result, so the window must have
    // created a child with this name.
    TLabWindowTools& Tools() { return *window->findChild<TLabWindowTools*>("LabWindowTools"); }
};

// Runs pdftotext with -layout and "-" so the text goes to standard output, waits up to 60 s, and
// collapses all whitespace so the phrases below match however the layout breaks its lines.
QString PdfText(const QString& pdf) {
    QProcess process;
    process.start(QStandardPaths::findExecutable("pdftotext"), {"-layout", pdf, "-"});
    process.waitForFinished(60'000);
    return QString::fromUtf8(process.readAllStandardOutput()).simplified();
}

// With the table empty, the report only gives a message. With the three readings and a +1 %RH
// offset, the figures are 41, 51 and 45, so the minimum is 41.00, the maximum 51.00 and the mean
// (41+51+46)/3 = 46.00.
TEST_F(LabWindow, ReportOfTheTableWithCalibrationStatus) {
    // The test depends on pdftotext being on the PATH.
    ASSERT_FALSE(QStandardPaths::findExecutable("pdftotext").isEmpty());
    Tools().Report1->trigger();
    EXPECT_EQ(dialogs.Texts(), QStringList{"No records to report on."});

    Reading("40.0%RH", "20.0");
    Reading("50.0%RH", "21.0");
    Reading("45.0%RH", "22.0");
    TCalibration calibration;
    calibration.humidity = TCorrection::Offset(1.0);
    calibration.certificate = QStringLiteral("C-9");
    calibration.due = QDate(2020, 1, 1);
    Tools().SetCalibration(calibration);
    QTemporaryDir dir;
    const QString pdf = dir.filePath("report.pdf");
    // The queued answer is the path that the save dialog returns.
    dialogs.saveAnswers.push_back(pdf);
    // The message count before the trigger lets the wait below see the new answer and no older
    // message.
    const size_t told = dialogs.messages.size();
    Tools().Report1->trigger();
    // Drawn and written off the event thread; the answer comes when it is done.
    ASSERT_TRUE(WaitUntil([&] { return dialogs.messages.size() > told; }));
    ASSERT_EQ(dialogs.messages.back().text, "Report saved to " + pdf);
    const QString text = PdfText(pdf);
    for (const char* expected :
         {"Readings 3", "Minimum 41.00 %RH", "Maximum 51.00 %RH", "Mean 46.00 %RH",
          "certificate C-9, due 2020-01-01 (passed); the figures are corrected values",
          "the window's records (3 records)", "Derived quantities"})
        EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected << "\n"
                                                            << text.toStdString();
    // The table keeps the logger's own values.
    EXPECT_EQ(window->cds1->TextAt(0, TField::Value)->toByteArray(), "40.0%RH");
}

// With the upper limit at 60, only the 65 reading lies outside, giving one excursion of one
// reading with 65.00 as its extreme.
TEST_F(LabWindow, StatisticsOfThePlottedQuantityAgainstTheAlarmLimits) {
    Reading("40.0%RH", "20.0");
    Reading("65.0%RH", "21.0");
    Reading("45.0%RH", "22.0");
    // The limit is entered through the alarm panel's box and its button, which is where the
    // statistics take their limits from.
    window->Setmax->setText("60");
    window->SetMaxB->click();
    const QStringList lines = Tools().LabStatisticsLines();
    EXPECT_EQ(lines[0], "%RH over the table's records, limits from the alarm panel");
    EXPECT_EQ(lines[1], "Calibration: no calibration");
    EXPECT_TRUE(lines.contains("Readings: 3 (0 without a value)"));
    EXPECT_TRUE(lines.contains("Excursions: 1"));
    // Exactly one line may match, so the excursion is listed only once.
    EXPECT_EQ(lines.filter("  1. above, extreme 65.00 %RH, 1 readings").size(), 1)
        << lines.join('\n').toStdString();
}

// 98.5 + 2.0 = 100.5 is held at 100.0 and flagged with "!", and 23.4 − 0.4 gives 23.0. For the
// frame, the table keeps "45.3%RH" while the corrected line shows 45.3 + 2.0 = 47.3.
TEST_F(LabWindow, CorrectedReadoutOnlyWhenTickedAndTheLoggersOwnStays) {
    // isVisibleTo asks whether the line would show within the window, so the test holds without
    // the window being shown.
    EXPECT_FALSE(Tools().CorrectedLine->isVisibleTo(window.get()));
    TMeasurement m;
    m.HumidityTenths = 985;
    m.SecondTenths = 234;
    window->LastMeasurement = m;
    TCalibration calibration;
    calibration.humidity = TCorrection::Offset(2.0);
    calibration.temperature = TCorrection::Offset(-0.4);
    Tools().SetCalibration(calibration);
    Tools().CorrectedReadout1->trigger();
    EXPECT_TRUE(Tools().CorrectedLine->isVisibleTo(window.get()));
    EXPECT_EQ(Tools().CorrectedLine->text(),
              QString::fromUtf8("Corrected:\n100.0%RH! 23.0°C")); // held at 100 %RH, flagged

    // A decoded frame: the line follows it; the logger's own texts and records stay raw.
    window->State.RxHex = kLabFrameHex;
    window->State.FrameText = kLabFrameText;
    // The line follows the frame held in State.
    window->LcdDisplay55(1);
    EXPECT_EQ(Tools().CorrectedLine->text(), QString::fromUtf8("Corrected:\n47.3%RH 23.0°C"));
    EXPECT_EQ(window->cds1->TextAt(0, TField::Value)->toByteArray(), "45.3%RH");
    // The action toggles, so a second trigger hides the line again.
    Tools().CorrectedReadout1->trigger();
    EXPECT_FALSE(Tools().CorrectedLine->isVisibleTo(window.get()));
}

// Two identical calibration changes and two toggles should leave exactly three entries: one
// calibration change and the readout going on and then off.
TEST_F(LabWindow, ChangesOfTheCalibrationAndTheCorrectedReadoutAreAudited) {
    TCalibration calibration;
    calibration.humidity = TCorrection::Offset(2.0);
    calibration.certificate = QStringLiteral("C-7");
    Tools().ChangeCalibration(calibration);
    Tools().ChangeCalibration(calibration); // the same again: nothing changed, nothing logged
    Tools().CorrectedReadout1->trigger();
    Tools().CorrectedReadout1->trigger();
    // Flushed so that the entries are in the file before it is read back.
    window->Audit->Flush();
    QString error;
    const std::vector<TAuditEntry> entries = ReadAuditLog(window->Audit->Path(), error);
    // The window may log entries of its own before the test, so only a lower bound is asserted.
    ASSERT_GE(entries.size(), 3u) << error.toStdString();
    const struct {
        const char *what, *oldValue, *newValue;
    } expected[] = {
        {"calibration", "none", "humidity offset +2 %RH; certificate C-7"},
        {"corrected readout", "off", "on"},
        {"corrected readout", "on", "off"},
    };
    for (size_t i = 0; i < std::size(expected); ++i) {
        // Compares the last three entries in order, whatever precedes them.
        const TAuditEntry& e = entries[entries.size() - std::size(expected) + i];
        SCOPED_TRACE(i);
        EXPECT_EQ(e.what, QLatin1String(expected[i].what));
        EXPECT_EQ(e.oldValue, QLatin1String(expected[i].oldValue));
        EXPECT_EQ(e.newValue, QLatin1String(expected[i].newValue));
        // Every entry names the login returned by AuditLoginName.
        EXPECT_EQ(e.who, AuditLoginName());
    }
}

// Two records exist before a quantity is chosen, so opening the chart must fill it from the
// records already there. Index 0 is the 60.0 %RH, 25.0 record, about 16.69 for the dew point and
// about 1.264 for the deficit.
TEST_F(LabWindow, DerivedChartBesideTheTrendChartFollowsTheRecords) {
    EXPECT_TRUE(Tools().DerivedNone1->isChecked()); // the trend chart alone at start
    EXPECT_EQ(Tools().DerivedWindow(), nullptr);
    Measured(600, 250);
    Measured(500, 200);
    // Index 0 of the choices is the dew point, as the title checked below shows.
    Tools().DerivedChoices1[0]->trigger(); // Dew Point
    TDerivedChartWindow* derived = Tools().DerivedWindow();
    ASSERT_NE(derived, nullptr);
    EXPECT_TRUE(derived->isVisible());
    EXPECT_EQ(derived->windowTitle(), "Derived Chart: Dew Point");
    ASSERT_EQ(derived->Chart().Values().size(), 2u);
    EXPECT_NEAR(derived->Chart().Values()[0], 16.69, 0.005);

    Measured(600, 250); // follows
    EXPECT_EQ(derived->Chart().Values().size(), 3u);
    EXPECT_TRUE(derived->StatisticsText().contains("Readings: 3 (0 without a value)"))
        << derived->StatisticsText().toStdString();
    // The statistics dialog covers the chosen quantity after the plotted one.
    const QStringList lines = Tools().LabStatisticsLines();
    EXPECT_EQ(lines[0], "%RH over the table's records, limits from the alarm panel");
    EXPECT_TRUE(lines.contains("Dew Point over the 3 readings recorded since New"))
        << lines.join('\n').toStdString();
    // Two blocks each count three readings, one for %RH and one for the dew point.
    EXPECT_EQ(lines.filter("Readings: 3 (0 without a value)").size(), 2);
    // The trend chart and table keep %RH.
    EXPECT_EQ(window->ChartView->Values(0).back(), 60.0f);
    EXPECT_EQ(window->cds1->TextAt(2, TField::Value)->toByteArray(), "60.0%RH");

    Tools().DerivedChoices1[2]->trigger(); // Vapour Pressure Deficit
    EXPECT_EQ(derived->windowTitle(), "Derived Chart: Vapour Pressure Deficit");
    EXPECT_NEAR(derived->Chart().Values()[0], 1.264, 0.0005);

    // Clearing the records empties the derived chart too; after it closes, the choice falls back
    // to none and the statistics lose the derived block.
    window->ClearRecords(); // New
    EXPECT_TRUE(derived->Chart().Values().empty());
    derived->close();
    EXPECT_TRUE(Tools().DerivedNone1->isChecked());
    EXPECT_FALSE(Tools().DerivedChoice());
    EXPECT_EQ(Tools().LabStatisticsLines().filter("recorded since New").size(), 0);
}

// Index 2 of the kind box is the two-point kind, as the check of entered->humidity.kind confirms.
// Two equal raw values are refused; raw 20 → 20 and raw 80 → 81 give a line, and applying it to 80
// returns 81.
TEST_F(LabWindow, CalibrationDialogRefusesEqualPoints) {
    TCalibrationDialog dialog({});
    dialog.humidity.kind->setCurrentIndex(2);
    dialog.humidity.raw1->setValue(20);
    dialog.humidity.raw2->setValue(20);
    // accept() validates the input and leaves the dialog rejected, with the reason shown in
    // problem.
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(dialog.problem->text(),
              "Humidity: the two calibration points have the same raw value 20: they give no "
              "line");
    dialog.humidity.raw2->setValue(80);
    dialog.humidity.reference2->setValue(81);
    // Entered reads the fields directly, with no accept needed.
    const auto entered = dialog.Entered(nullptr);
    ASSERT_TRUE(entered);
    EXPECT_EQ(entered->humidity.kind, TCorrection::TKind::TwoPoint);
    EXPECT_DOUBLE_EQ(entered->humidity.Apply(80), 81);
    // The temperature section was left untouched, so it stays inactive.
    EXPECT_FALSE(entered->temperature.Active());
}

// Records opened from a text table join the derived chart and its statistics, their figures read
// from the file's texts; a data packet takes the place of the records, in the chart too.
TEST_F(LabWindow, DerivedChartCoversRecordsOpenedFromAFile) {
    // One measured record is followed by three file rows: 60.0, "----" with no value, and "60,0"
    // with a decimal comma. The table holds 4 records and the chart 3 values; the rows at index 1
    // and 2, both 60 %RH and 25 °C, give 16.69.
    Measured(500, 200);
    Tools().DerivedChoices1[0]->trigger(); // Dew Point
    TDerivedChartWindow* derived = Tools().DerivedWindow();
    ASSERT_NE(derived, nullptr);
    ASSERT_EQ(derived->Chart().Values().size(), 1u);

    QTemporaryDir dir;
    const QString text = dir.filePath("opened.txt");
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("No\tTime\t%RH\tTemp\tUnit\r\n"
                   "7\t10:20\t60.0%RH\t25.0\t#\r\n"
                   "8\t10:21\t----\t25.0\t#\r\n"
                   "9\t10:22\t60,0%RH\t25,0\t#\r\n");
    }
    // Queues the path for the open dialog, clicks Open, and waits until the background file work
    // has finished.
    const auto open = [&](const QString& path) {
        dialogs.openAnswers.push_back(path);
        window->OpenDataFiles->click();
        ASSERT_TRUE(WaitUntil([&] { return !window->FileWorkRunning(); }));
    };
    open(text);
    ASSERT_EQ(window->cds1->Count(), 4);
    ASSERT_EQ(derived->Chart().Values().size(), 3u);
    EXPECT_NEAR(derived->Chart().Values()[1], 16.69, 0.005);
    EXPECT_NEAR(derived->Chart().Values()[2], 16.69, 0.005);
    EXPECT_TRUE(derived->StatisticsText().contains("Readings: 3 (1 without a value)"))
        << derived->StatisticsText().toStdString();
    // The dialog: %RH over the table, then the dew point over the same four records.
    const QStringList lines = Tools().LabStatisticsLines();
    EXPECT_TRUE(lines.contains("Dew Point over the 4 readings recorded since New"))
        << lines.join('\n').toStdString();
    EXPECT_EQ(lines.filter("Readings: 3 (1 without a value)").size(), 2);
    // The table keeps the file's texts as they were.
    EXPECT_EQ(window->cds1->TextAt(3, TField::Value)->toByteArray(), "60,0%RH");

    // Saved as a packet and opened again: the packet's records replace the table's.
    dialogs.saveAnswers.push_back(dir.filePath("all.xml"));
    window->saveas->click();
    ASSERT_TRUE(WaitUntil([&] { return !window->FileWorkRunning(); }));
    // Reopening the saved packet gives the same four records and three chart values, so the packet
    // takes the place of the table's records and was not added to them.
    open(dir.filePath("all.xml"));
    ASSERT_EQ(window->cds1->Count(), 4);
    EXPECT_EQ(derived->Chart().Values().size(), 3u);
    EXPECT_TRUE(derived->StatisticsText().contains("Readings: 3 (1 without a value)"))
        << derived->StatisticsText().toStdString();
}

} // namespace
