#include "cli/ReadingFileSinks.h"

std::unique_ptr<IRecordSink> OpenReadingFileSink(const QString& fileName, TRecordValues values,
                                                 const TCsvStyle& style, const TCsvExtras& extras,
                                                 QString& error) {
    std::optional<TReadingFormat> format;
    if (fileName.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
        format = TReadingFormat::Csv;
    else if (fileName.endsWith(QLatin1String(".jsonl"), Qt::CaseInsensitive))
        format = TReadingFormat::Jsonl;
    if (!format)
        return nullptr;
    auto sink = std::make_unique<TReadingFileSink>(*format, std::move(values), style, extras);
    return sink->Open(fileName, error) ? std::move(sink) : nullptr;
}

TReadingFileSink::TReadingFileSink(TReadingFormat format, TRecordValues values,
                                   const TCsvStyle& style, const TCsvExtras& extras)
    : format_(format), values_(std::move(values)), style_(style), extras_(extras) {}

bool TReadingFileSink::Open(const QString& fileName, QString& error) {
    if (!file_.Open(fileName, error))
        return false;
    const int64_t size = file_.Size(error);
    if (size < 0)
        return false;
    if (size == 0)
        return format_ != TReadingFormat::Csv || WriteAll(CsvHeader(style_, extras_), error);
    // Continue only a file of the same kind: records appended to something else would be lost
    // in it, and so would it.
    QByteArray first(1024, '\0');
    const int64_t got = file_.ReadAt(0, first.data(), first.size(), error);
    if (got < 0)
        return false;
    first.truncate(got);
    // A CSV file goes on in its own style, whatever the locale is now.
    const std::optional<TCsvLayout> layout = CsvLayoutOfHeader(first);
    const std::optional<TCsvStyle> csvStyle = layout ? std::optional(layout->style) : std::nullopt;
    if (csvStyle)
        style_ = *csvStyle;
    const bool same =
        format_ == TReadingFormat::Csv ? csvStyle.has_value() : first.startsWith("{\"time\":");
    if (!same) {
        error = QStringLiteral("%1: not a %2 file of rx47-cli readings; not continued")
                    .arg(fileName, format_ == TReadingFormat::Csv ? QStringLiteral("CSV")
                                                                  : QStringLiteral("JSON lines"));
        file_.Close();
        return false;
    }
    // Lines with other columns than the header's would be misread by everything that opens it.
    if (layout && layout->extras != extras_) {
        error = QStringLiteral("%1: its columns differ from this run's (the file has %2, this run "
                               "writes %3); not continued: use the file's options (--derived, "
                               "--calibration) or another file")
                    .arg(fileName, CsvExtrasText(layout->extras), CsvExtrasText(extras_));
        file_.Close();
        return false;
    }
    char last = 0;
    if (file_.ReadAt(size - 1, &last, 1, error) != 1)
        return false;
    if (csvStyle) {
        // The number of the last whole line: its third item (the items before it never hold
        // the separator).
        QByteArray tail(qsizetype(std::min<int64_t>(size, 4096)), '\0');
        const int64_t read = file_.ReadAt(size - tail.size(), tail.data(), tail.size(), error);
        if (read < 0)
            return false;
        const QList<QByteArray> lines = tail.left(read).trimmed().split('\n');
        const QList<QByteArray> items = lines.last().split(csvStyle->separator);
        bool ok = false;
        const int32_t no = items.size() > 2 ? items[2].toInt(&ok) : 0;
        if (ok && no < INT32_MAX)
            nextNo_ = no + 1;
    }
    return last == '\n' || WriteAll("\n", error);
}

bool TReadingFileSink::WriteAll(const QByteArray& bytes, QString& error) {
    return file_.Append(bytes, error);
}

bool TReadingFileSink::Record(const TRecord& record, QString& error) {
    return RecordMeasured(record, nullptr, error);
}

bool TReadingFileSink::RecordMeasured(const TRecord& record, const TMeasurement* measurement,
                                      QString& error) {
    TReading reading;
    reading.Time = record.TextOf(TField::Time).value_or(QByteArray());
    reading.Humidity = record.TextOf(TField::Value).value_or(QByteArray());
    reading.Temperature = record.TextOf(TField::Range).value_or(QByteArray());
    reading.Unit = record.TextOf(TField::Unit).value_or(QByteArray());
    return WriteAll(FormatReading(format_, values_(record, measurement), reading, style_), error);
}

bool TReadingFileSink::Finish(const TRecordTable& /*table*/, QString& /*error*/) {
    file_.Close();
    return true;
}
