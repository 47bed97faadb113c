#pragma once
// The figures of a lab report over one or more record files (or the window's table), as the
// report's data section: JSON lines, one object a line, made the same way every time from the
// same data so that its SHA-256 identifies it. `rx47-cli report --format jsonl` prints exactly
// these lines, and the PDF report shows their figures and ends with their hash.
//
//   {"kind":"report","logger":...,"quantity":"temperature","unit":"C","from":...,"to":...,
//    "limit_min":...,"limit_max":...,"calibration":"...","corrected":false}
//   {"kind":"input","file":"day1.txt","sha256":"...","records":1440}        one per input
//   {"kind":"statistics","quantity":"temperature",...}    the reported quantity, then the other
//   {"kind":"excursion","n":1,"side":"above","start":...,"end":...,"duration_s":...,...}
//   {"kind":"derived","quantity":"dew_point_C","count":...,"skipped":...,"min":...,...}
//                                      with `derived`, one per derived quantity, under the JSON
//                                      lines' names, each reading's figures read from its texts
//
// Beside it, the chart's envelope: the lowest and highest value in each pixel column, over time
// when the readings have received times, else over the readings in order.

#include "records/Calibration.h"
#include "records/LabStatistics.h"
#include "records/ReadingValues.h"
#include "records/RecordTable.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

struct TLabReportRequest {
    QString logger; // the name shown; empty: "RX47"
    TQuantity quantity = TQuantity::Temperature;
    TLabLimits limits; // on the reported quantity
    TReceivedTime from = kNoReceivedTime, to = kNoReceivedTime;
    std::optional<TCalibration> calibration;
    QDate today; // for a due date that has passed
    int chartColumns = 1000;
    bool derived = false; // the derived quantities' figures too ("kind":"derived")
};

// One input: a file read into a table, or the window's own table (no file, no hash).
struct TLabSource {
    QString name;
    QByteArray sha256; // hex; empty when not a file
    const TRecordTable* table = nullptr;
};

struct TChartEnvelope {
    bool byTime = false;                         // else by reading
    TReceivedTime from = 0, to = 0;              // byTime: the span the columns cover
    int64_t readings = 0;                        // by reading: how many
    std::vector<std::optional<double>> min, max; // one per column; none where no reading falls
    bool operator==(const TChartEnvelope&) const = default;
};

struct TLabReport {
    QString error; // not empty: no report, and why
    QByteArray dataSection;
    QByteArray dataSha256; // hex
    TChartEnvelope chart;
};

// Reads, hashes and summarizes the files in the order given.
TLabReport MakeLabReport(const QStringList& files, const TLabReportRequest& request);
// Summarizes tables already in memory.
TLabReport MakeLabReport(const std::vector<TLabSource>& sources, const TLabReportRequest& request);

// The SHA-256 of a file's bytes, as lower-case hex; empty with `error` set when it cannot be read.
QByteArray FileSha256(const QString& path, QString* error);

// The report as one JSON document for the program that draws it, and back.
QByteArray LabReportDocument(const TLabReport& report);
std::optional<TLabReport> ParseLabReportDocument(const QByteArray& document, QString* error);
