// The program's own CSV read back: a round trip through the writer in both styles keeps every
// number, text and measurement; what is not this program's CSV fails whole, naming the line.

#include "records/CsvImport.h"
#include "records/CsvExport.h"
#include "records/ReadingValues.h"
#include "records/RecordTable.h"

#include <gtest/gtest.h>

namespace {

TRecord CsvRow(int32_t no, const char* time, const char* humidity, const char* temperature,
               const char* unit, TReceivedTime received = kNoReceivedTime) {
    TRecord r;
    r.No = no;
    r.TextOf(TField::Time) = time;
    r.TextOf(TField::Value) = humidity;
    r.TextOf(TField::Range) = temperature;
    r.TextOf(TField::Unit) = unit;
    r.Received = received;
    return r;
}

QByteArray Written(const TRecordTable& table, const TCsvStyle& style) {
    QByteArray out = CsvHeader(style);
    for (int64_t row = 0; row < table.Count(); ++row)
        AppendCsvLine(out, table, row, style);
    return out;
}

TEST(CsvImport, RoundTripInBothStyles) {
    TRecordTable source;
    TMeasurement dew;
    dew.HumidityTenths = 461;
    dew.SecondTenths = -87;
    dew.Second = TSecondQuantity::DewPoint;
    dew.LoggerTimeA = 5;
    dew.LoggerTimeB = 59;
    dew.Received = 1796898005123;
    source.Append(CsvRow(1, "05:59", "46.1%RH", "-8.7", "DEW#", dew.Received), dew);
    source.Append(CsvRow(2, "00:00", "----", "71.2", "?"));
    source.Append(CsvRow(3, "0\"5,x", "5.3%RH", "--.-", "#"));
    for (const QByteArray& decimal : {QByteArray("."), QByteArray(",")}) {
        SCOPED_TRACE(decimal.constData());
        const TCsvStyle style = TCsvStyle::ForDecimalSeparator(decimal);
        const QByteArray bytes = Written(source, style);
        TRecordTable read;
        const TLoadOutcome outcome = ReadCsvTable(bytes, ".", read);
        ASSERT_TRUE(outcome.ok) << outcome.reason.toStdString();
        ASSERT_EQ(read.Count(), 3);
        EXPECT_EQ(read.At(0), CsvRow(1, "05:59", "46.1%RH", "-8.7", "DEW#", dew.Received));
        EXPECT_EQ(read.At(1), CsvRow(2, "00:00", "----", "71.2", "?"));
        EXPECT_EQ(read.At(2), CsvRow(3, "0\"5,x", "5.3%RH", "--.-", "#"));
        TMeasurement back;
        ASSERT_TRUE(read.MeasurementAt(0, back));
        EXPECT_EQ(back, dew);
        ASSERT_TRUE(read.MeasurementAt(1, back));
        EXPECT_EQ(back.SecondTenths, 712);
        EXPECT_EQ(back.Unit, TDegreeUnit::Fahrenheit);
        EXPECT_FALSE(back.LoggerTimeShown); // "00:00" without humidity: the readout's blank time
        // Written again, the same bytes.
        EXPECT_EQ(Written(read, style), bytes);
    }
    // The texts are made with the separator asked for.
    TRecordTable comma;
    ASSERT_TRUE(ReadCsvTable(Written(source, {}), ",", comma).ok);
    EXPECT_EQ(comma.At(0).TextOf(TField::Value), "46,1%RH");
    EXPECT_EQ(comma.At(2).TextOf(TField::Range), "--,-");
}

TEST(CsvImport, AnythingElseFailsWholeAndSaysWhere) {
    const QByteArray header = CsvHeader({});
    const QByteArray good = ",,1,\"=\"\"05:59\"\"\",45.3,23.4,,,,\xC2\xB0"
                            "C,no,\r\n";
    const struct {
        QByteArray bytes;
        const char* reason;
    } cases[] = {
        {"time,logger_time,humidity\r\n", "not a CSV file of this program"},
        {QByteArray(), "not a CSV file of this program"},
        {header + good + ",,2,x\r\n", "line 3: 4 items, not 12"},
        {header + ",,1,,4e5,,,,,\xC2\xB0"
                  "C,no,\r\n",
         "line 2: humidity '4e5'"},
        {header + ",,1,,45.3,23,,,,\xC2\xB0"
                  "C,no,\r\n",
         "line 2: temperature_C '23'"},
        {header + ",,1,,45.3,23.4,,,,\xC2\xB0"
                  "F,no,\r\n",
         "line 2: temperature_C '23.4'"}, // a °F reading in the °C column
        {header + ",,1,,45.3,,,,,\xC2\xB0"
                  "C,maybe,\r\n",
         "line 2: dew_point 'maybe'"},
        {header + "soon,,1,,45.3,,,,,,,\r\n", "line 2: time 'soon'"},
        {header + ",,x1,,45.3,,,,,,,\r\n", "line 2: no 'x1'"},
        {header + ",,1,\"=\"\"05:59,,,,,,,,\r\n", "a quoted item does not end"},
    };
    for (const auto& c : cases) {
        TRecordTable table;
        table.Append(CsvRow(9, "a", "b", "c", "d"));
        const TLoadOutcome outcome = ReadCsvTable(c.bytes, ".", table);
        EXPECT_FALSE(outcome.ok) << c.bytes.constData();
        EXPECT_TRUE(outcome.reason.contains(QLatin1String(c.reason)))
            << outcome.reason.toStdString() << " / " << c.reason;
        EXPECT_EQ(table.Count(), 1); // nothing appended, nothing lost
    }
}

} // namespace
