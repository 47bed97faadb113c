#pragma once
// The window's lab additions in the "Record" menu: "Calibration..." (the calibration of the
// window's cable), "Lab Statistics..." (MKT, time in range and the excursions of the plotted
// quantity over the table's records, against the alarm limits) and "Report..." (the A4 PDF lab
// report of the records, drawn in this process: the window links the painting libraries). The
// table, its files and the readout keep the logger's own values; the report says whether its
// figures are corrected.

#include "records/Calibration.h"

#include <QObject>
#include <QStringList>

class QAction;
class TFCOMM;

class TLabWindowTools : public QObject {
public:
    // Adds the items to the window's "Record" menu; the window owns the object.
    explicit TLabWindowTools(TFCOMM& window);

    const TCalibration& Calibration() const { return calibration_; }
    void SetCalibration(const TCalibration& calibration) { calibration_ = calibration; }
    void CalibrationClick();
    void ReportClick();
    void LabStatisticsClick();
    // The lines the statistics dialog shows.
    QStringList LabStatisticsLines() const;

    QAction* Calibration1 = nullptr;
    QAction* LabStatistics1 = nullptr;
    QAction* Report1 = nullptr;

private:
    TFCOMM& window_;
    TCalibration calibration_;
};
