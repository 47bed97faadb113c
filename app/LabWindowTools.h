#pragma once
// The window's lab additions in the "Record" menu: "Calibration..." (the calibration of the
// window's cable), "Lab Statistics..." (MKT, time in range and the excursions of the plotted
// quantity over the table's records, against the alarm limits) and "Report..." (the A4 PDF lab
// report of the records, drawn in this process: the window links the painting libraries), and
// "Corrected Readout" (off at start): while ticked, a small line in the readout panel shows the
// latest reading with the calibration applied, beside the logger's own figures, which stay. The
// table, its files and the readout keep the logger's own values; the report says whether its
// figures are corrected.

#include "records/Calibration.h"

#include <QObject>
#include <QStringList>

class QAction;
class TFCOMM;

class TLabWindowTools : public QObject {
    Q_OBJECT // findChild<TLabWindowTools*> tells it from the window's other children

        public :
        // Adds the items to the window's "Record" menu; the window owns the object.
        explicit TLabWindowTools(TFCOMM& window);

    const TCalibration& Calibration() const { return calibration_; }
    void SetCalibration(const TCalibration& calibration) { calibration_ = calibration; }
    void CalibrationClick();
    void ReportClick();
    void LabStatisticsClick();
    // The lines the statistics dialog shows.
    QStringList LabStatisticsLines() const;

    // The window decoded a reading (LcdDisplay55): the corrected line follows it.
    void ReadingDecoded();
    // The corrected line's text for the latest reading.
    QString CorrectedText() const;

    QAction* Calibration1 = nullptr;
    QAction* CorrectedReadout1 = nullptr;
    class QLabel* CorrectedLine = nullptr;
    QAction* LabStatistics1 = nullptr;
    QAction* Report1 = nullptr;

private:
    TFCOMM& window_;
    TCalibration calibration_;
};
