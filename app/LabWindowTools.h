#pragma once
// The window's lab additions in the "Record" menu: "Calibration..." (the calibration of the
// window's cable), "Lab Statistics..." (MKT, time in range and the excursions of the plotted
// quantity over the table's records, against the alarm limits) and "Report..." (the A4 PDF lab
// report of the records, drawn in this process: the window links the painting libraries), and
// "Corrected Readout" (off at start): while ticked, a small line in the readout panel shows the
// latest reading with the calibration applied, beside the logger's own figures, which stay. The
// table, its files and the readout keep the logger's own values; the report says whether its
// figures are corrected. "Derived Chart" (a submenu: "None", the default, or one derived
// quantity) shows that quantity of the readings recorded since New (and of the records opened
// from files, their figures read from their texts) in a chart window of its own
// beside the trend chart, and the statistics dialog covers it too.

#include "records/Calibration.h"
#include "records/DerivedTrack.h"

#include <QObject>
#include <QStringList>
#include <optional>
#include <vector>

class QAction;
class QActionGroup;
class TDerivedChartWindow;
class TFCOMM;
struct TReading;

class TLabWindowTools : public QObject {
    Q_OBJECT // findChild<TLabWindowTools*> tells it from the window's other children

        public :
        // Adds the items to the window's "Record" menu; the window owns the object.
        explicit TLabWindowTools(TFCOMM& window);

    const TCalibration& Calibration() const { return calibration_; }
    void SetCalibration(const TCalibration& calibration);
    // The user's change of the calibration: set, and audited when it differs.
    void ChangeCalibration(const TCalibration& calibration);
    void CalibrationClick();
    void ReportClick();
    void LabStatisticsClick();
    // The lines the statistics dialog shows.
    QStringList LabStatisticsLines() const;

    // The window decoded a reading (LcdDisplay55): the corrected line follows it.
    void ReadingDecoded();
    // The corrected line's text for the latest reading.
    QString CorrectedText() const;
    // The window recorded a reading into the table; the table was emptied (New, the quantity
    // switch).
    void RecordAppended(const TReading& reading);
    void RecordsCleared();
    // Records opened from a file joined the table: the first `count` of `opened` (their
    // figures read from their texts), after the table's records or in their place.
    void RecordsOpened(const TDerivedTrack& opened, int64_t count, bool replaced);
    // The derived chart's choice: none, or one quantity (shows the chart window).
    void SetDerivedChoice(std::optional<TDerivedChoice> choice);
    std::optional<TDerivedChoice> DerivedChoice() const { return derivedChoice_; }
    const TDerivedTrack& Track() const { return track_; }
    TDerivedChartWindow* DerivedWindow() const { return derivedWindow_; }

    QAction* Calibration1 = nullptr;
    QAction* CorrectedReadout1 = nullptr;
    class QLabel* CorrectedLine = nullptr;
    QAction* LabStatistics1 = nullptr;
    QAction* Report1 = nullptr;
    QAction* DerivedNone1 = nullptr;
    std::vector<QAction*> DerivedChoices1; // in the order of kDerivedChoices

private:
    const TCalibration* ActiveCalibration() const {
        return calibration_.Active() ? &calibration_ : nullptr;
    }

    TFCOMM& window_;
    TCalibration calibration_;
    TDerivedTrack track_;
    std::optional<TDerivedChoice> derivedChoice_;
    TDerivedChartWindow* derivedWindow_ = nullptr; // made when first asked for
};
