// A recording opened to look at, without a widget: read off the event thread into a table of its
// own, its values for the whole-history chart and its statistics, for either quantity.

#include "records/RecordingView.h"
#include "files/FilesTestSupport.h"
#include "records/RecordTable.h"
#include "support/WaitUntil.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(RecordingView, ReadsAFileAndGivesItsValuesAndFigures) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("old.xls"));
    ASSERT_TRUE(WriteAll(path, "No\tTime\t%RH\tTemp\tUnit\r\n"
                               "1\t10:20\t40.0%RH\t-5.0\t#\r\n"
                               "2\t10:21\t----\t-3.0\t#\r\n" // no humidity: not counted
                               "3\t10:22\t50.0%RH\t-1.0\t#\r\n"));
    TRecordingView view(TQuantity::Humidity);
    bool read = false, ok = false;
    view.Load(path, [&](bool whole) {
        read = true;
        ok = whole;
    });
    EXPECT_TRUE(view.Loading());
    ASSERT_TRUE(WaitUntil([&] { return read; }));
    EXPECT_TRUE(ok);
    EXPECT_FALSE(view.Loading());
    EXPECT_EQ(view.Table().Count(), 3);
    EXPECT_EQ(view.Values(), (std::vector<float>{40.0f, 50.0f}));
    EXPECT_EQ(view.Summary(),
              "3 records. %RH: 2 readings, min 40.0, max 50.0, mean 45.00 since No 1 (10:20)");
    view.SetQuantity(TQuantity::Temperature);
    EXPECT_EQ(view.Values(), (std::vector<float>{-5.0f, -3.0f, -1.0f}));
    EXPECT_TRUE(view.Summary().startsWith("3 records. Temp: 3 readings, min -5.0, max -1.0"))
        << view.Summary().toStdString();
}

TEST(RecordingView, AFileThatFailsSaysSoAndKeepsWhatWasRead) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bad.txt"));
    ASSERT_TRUE(WriteAll(path, "h\r\n1 10:20 40.0%RH 1.0 #\r\nx\r\n"));
    TRecordingView view(TQuantity::Humidity);
    std::optional<bool> ok;
    view.Load(path, [&](bool whole) { ok = whole; });
    ASSERT_TRUE(WaitUntil([&] { return ok.has_value(); }));
    EXPECT_FALSE(*ok);
    EXPECT_EQ(view.Table().Count(), 1);
    EXPECT_EQ(view.Values(), std::vector<float>{40.0f});
}

// The derived quantities of the records, each one's humidity and temperature read from its
// texts by the load; a file whose records never have both says there are none.
TEST(RecordingView, DerivedQuantitiesOfTheRecordsRead) {
    QTemporaryDir dir;
    const struct {
        const char* name;
        QByteArray rows;
        const char* summary;
    } cases[] = {
        {"both.txt",
         "1\t10:20\t60.0%RH\t25.0\t#\r\n"
         "2\t10:21\t----\t25.0\t#\r\n"
         "3\t10:22\t60,0%RH\t25,0\t#\r\n",
         "Dew Point: 2 readings, min 16.69, max 16.69, mean 16.69 \u00b0C. Absolute Humidity: 2 "
         "readings, min 13.78, max 13.78, mean 13.78 g/m\u00b3. Vapour Pressure Deficit: 2 "
         "readings, min 1.264, max 1.264, mean 1.264 kPa. Heat Index: 2 readings, min 25.12, max "
         "25.12, mean 25.12 \u00b0C."},
        {"dew.txt", "1\t10:20\t45.0%RH\t8.7\tDEW#\r\n",
         "Dew Point: 1 reading, min 8.70, max 8.70, mean 8.70 \u00b0C."},
        {"none.txt", "1\t10:20\t----\t25.0\t#\r\n2\t10:21\t60.0%RH\t--.-\t#\r\n",
         "No record has both humidity and temperature: no derived quantities."},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(WriteAll(path, "No\tTime\t%RH\tTemp\tUnit\r\n" + c.rows));
        TRecordingView view(TQuantity::Humidity);
        std::optional<bool> ok;
        view.Load(path, [&](bool whole) { ok = whole; });
        ASSERT_TRUE(WaitUntil([&] { return ok.has_value(); }));
        EXPECT_EQ(view.DerivedSummary(), QString::fromUtf8(c.summary)) << c.name;
        EXPECT_EQ(view.Derived().Count(), view.Table().Count()) << c.name;
    }
}

} // namespace
