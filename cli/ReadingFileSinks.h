#pragma once
// `record --out` files in the machine-readable formats: a name ending in .csv is the program's
// CSV (records/CsvExport.h: a new file in the locale's style, an existing one continued in its
// own), .jsonl one JSON object a line (cli/ReadingFormats.h). Like the text table, the file
// is locked for the run, every record is appended whole in one write and synced as it is taken,
// and an existing file is continued, never truncated; a torn last line (a run killed mid-write)
// is closed before the next record so that it spoils only itself.

#include "base/FileWrite.h"
#include "cli/CliRecorder.h"
#include "cli/ReadingFormats.h"

#include <functional>
#include <memory>

// The values a record stands for (its measurement, the time it is taken, the name, its number).
using TRecordValues =
    std::function<TReadingValues(const TRecord& record, const TMeasurement* measurement)>;

// A sink when the name asks for one of these formats; nullptr otherwise (`error` empty), or
// nullptr with `error` set when the file cannot be written or is not such a file.
// `style`: the CSV style of a new file; `extras`: the columns after the twelve that this run
// writes (a CSV file with other columns is not continued).
std::unique_ptr<IRecordSink> OpenReadingFileSink(const QString& fileName, TRecordValues values,
                                                 const TCsvStyle& style, const TCsvExtras& extras,
                                                 QString& error);

class TReadingFileSink : public IRecordSink {
public:
    TReadingFileSink(TReadingFormat format, TRecordValues values, const TCsvStyle& style,
                     const TCsvExtras& extras);
    bool Open(const QString& fileName, QString& error);
    // A CSV file continued goes on from its last record's number.
    int32_t NextRecordNo() const override { return nextNo_; }
    bool Record(const TRecord& record, QString& error) override;
    bool RecordMeasured(const TRecord& record, const TMeasurement* measurement,
                        QString& error) override;
    bool Finish(const TRecordTable& table, QString& error) override;

private:
    bool WriteAll(const QByteArray& bytes, QString& error);

    TReadingFormat format_;
    TRecordValues values_;
    TCsvStyle style_;
    TCsvExtras extras_;
    TAppendFile file_;
    int32_t nextNo_ = 1;
};
