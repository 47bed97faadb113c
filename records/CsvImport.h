#pragma once
// Reading the program's own CSV (records/CsvExport.h) back into a record table, for `rx47-cli
// convert x.csv OUT` and for `record --out x.csv` continuing a file. Strict: the file must start
// with the header of one of the two styles (with or without the extra columns of the corrected
// values and derived quantities), and every line must hold the header's columns with numbers in
// the header's style; the first line that does not fails the whole read, naming the line and the
// column, and nothing of the file is appended.
//
// The extra columns are checked but not kept: a record holds the logger's own values, which the
// twelve columns carry in every file. `notKept` of the outcome says so, with the number of
// records whose values were corrected.
//
// Each line becomes a record with the readout's texts, made with `decimalSep` as the window
// makes them ("45.3%RH" or "----", "23.4" or "--.-", "#", "?", "DEW#", "DEW?"), the logger
// time's text as the cell shows it, the number and the received time, and the measurement the
// line holds is kept with it (TRecordTable::MeasurementAt).

#include "records/DataFiles.h"

#include <QByteArray>
#include <QString>

class TRecordTable;

// Reads `bytes` (a whole file) and appends its records to `table`.
TLoadOutcome ReadCsvTable(const QByteArray& bytes, const QByteArray& decimalSep,
                          TRecordTable& table);
// The same from a file.
TLoadOutcome LoadCsvTable(const QString& fileName, const QByteArray& decimalSep,
                          TRecordTable& table);
