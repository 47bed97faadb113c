#pragma once
// The lab report on A4 pages (the record list's page layout: portrait, 10 mm margins): the
// logger, the period, the calibration status, the chart with its limit lines (the lowest and
// highest value of each pixel column), the statistics with MKT and time in range, the excursion
// list, and at the end the SHA-256 of every input file and of the report's data section. Every
// figure on the pages is the text of the data section (records/LabReport.h), so what the pages
// say is what the hash covers.

#include "records/LabReport.h"

#include <QJsonObject>
#include <QString>
#include <vector>

class QPagedPaintDevice;
class QPainter;

class TLabReportPages {
public:
    explicit TLabReportPages(TLabReport report);

    // Not empty when the data section does not read as a report.
    const QString& Error() const { return error_; }
    // Draws every page onto the device; false when it cannot be painted on.
    bool Print(QPagedPaintDevice& device) const;
    int PageCount() const;

private:
    class TPainterFlow;
    void Render(TPainterFlow& flow) const;

    TLabReport report_;
    QString error_;
    QJsonObject head_;
    std::vector<QJsonObject> inputs_, statistics_, excursions_;
    std::vector<QJsonObject> derived_; // asked for: one per derived quantity
};

// The report as the bytes of a PDF file; empty with `error` set when it could not be drawn.
QByteArray LabReportPdf(const TLabReport& report, QString* error);
