#pragma once
// rx47-cli report IN... [--out report.pdf] [--format jsonl] [--from T] [--to T] [--min X]
// [--max X] [--quantity temperature|humidity] [--name NAME] [--calibration FILE]
//
// The figures of a lab report (records/LabReport.h) over record files: as JSON lines on standard
// output, or drawn into an A4 PDF by the companion program rx47-report, which links the painting
// libraries this program goes without (it runs on machines without a display).

#include <QString>
#include <QStringList>

struct TCliEnvironment;

int RunReport(const QStringList& arguments, const TCliEnvironment& environment);
QString ReportUsage();

// Where rx47-report is: $RX47_REPORT, else beside this program.
QString ReportProgramPath();
