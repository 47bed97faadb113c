#pragma once
// Reading the program's own CSV (records/CsvExport.h) back into a record table, for `rx47-cli
// convert x.csv OUT` and for `record --out x.csv` continuing a file. Strict: the file must start
// with the header of one of the two styles, and every line must hold the twelve columns with
// numbers in the header's style; the first line that does not fails the whole read, naming the
// line and the column, and nothing of the file is appended.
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
