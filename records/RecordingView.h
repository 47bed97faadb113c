#pragma once
// A recording opened to look at, without any widget: a table of its own read from the file off
// the event thread (TTableLoad), the values of the chosen quantity for a whole-history chart and
// the statistics line, and the derived quantities of its records (each record's humidity and
// temperature read from its texts by the load). The viewer window shows it; tests drive it
// headless. It never touches the live table.

#include "records/DerivedTrack.h"
#include "records/ReadingValues.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TRecordTable;
class TReadingStatistics;
class TTableLoad;

class TRecordingView {
public:
    explicit TRecordingView(TQuantity quantity);
    ~TRecordingView(); // waits for a read in progress
    TRecordingView(const TRecordingView&) = delete;
    TRecordingView& operator=(const TRecordingView&) = delete;

    // Reads the file (a data file or a journal); `done` runs on the event thread with whether it
    // was read whole (records before a failing line stay).
    void Load(const QString& path, std::function<void(bool ok)> done);
    bool Loading() const;
    // What the last load left out of the file (lines skipped, a zero byte), or empty.
    const QString& Loss() const { return loss_; }

    const TRecordTable& Table() const { return *table_; }
    // For views that listen to the table (a grid's model); only the load changes it.
    TRecordTable& Table() { return *table_; }
    TQuantity Quantity() const;
    void SetQuantity(TQuantity quantity);
    // The quantity's value of every record that has one, in order.
    std::vector<float> Values() const;
    // "2000 records. %RH: 2000 readings, min ..., since ..."
    QString Summary() const;
    // The derived quantities of the records read.
    const TDerivedTrack& Derived() const { return derived_; }
    // "Dew point: 1998 readings, min 3.21, max 9.80, mean 6.13 °C. Absolute humidity: ..."; a
    // sentence saying there are none when no record has both figures.
    QString DerivedSummary() const;

private:
    std::unique_ptr<TRecordTable> table_;
    std::unique_ptr<TReadingStatistics> statistics_;
    std::unique_ptr<TTableLoad> load_;
    TDerivedTrack derived_;
    QString loss_;
};
