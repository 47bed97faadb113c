// The CSV's extra columns (corrected values, derived quantities): exact lines in both styles, the
// header of each choice found again, and a file with them read back to the logger's own values,
// with what is not kept said; a cell that is not what the writer puts there fails the whole file.

#include "records/CsvExport.h"
#include "records/CsvImport.h"
#include "records/RecordTable.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

const char* const kDegC = "\xC2\xB0"
                          "C";
const char* const kDegF = "\xC2\xB0"
                          "F";

TMeasurement ExtrasMeasurement(int humidity, int second, TDegreeUnit unit, TSecondQuantity kind) {
    TMeasurement m;
    m.HumidityTenths = humidity;
    m.SecondTenths = second;
    m.Unit = unit;
    m.Second = kind;
    return m;
}

// 60.0 %RH at 25.0 degC, corrected by +1.5 %RH and -0.5 degC, with what follows from it.
TCsvReading CelsiusWithEverything() {
    TCsvReading r;
    r.no = 1;
    r.measurement = ExtrasMeasurement(600, 250, TDegreeUnit::Celsius, TSecondQuantity::Temperature);
    r.name = "fridge";
    r.extras = {true, true};
    r.lab.humidityCorrected = 61.5;
    r.lab.temperatureCorrected = 24.5;
    r.lab.computedDewPoint = 16.6875;
    r.lab.absoluteHumidity = 13.7789;
    r.lab.vapourPressureDeficit = 1.2644;
    r.lab.heatIndex = 25.1249;
    r.lab.corrected = true;
    return r;
}

// 60.0 %RH at 77.0 degF without a calibration: degrees in the F columns.
TCsvReading FahrenheitDerived() {
    TCsvReading r;
    r.no = 2;
    r.measurement =
        ExtrasMeasurement(600, 770, TDegreeUnit::Fahrenheit, TSecondQuantity::Temperature);
    r.name = "fridge";
    r.extras = {true, true};
    r.lab.humidityCorrected = 60.0;
    r.lab.temperatureCorrected = 77.0;
    r.lab.computedDewPoint = 62.05;
    r.lab.absoluteHumidity = 13.78;
    r.lab.vapourPressureDeficit = 1.264;
    r.lab.heatIndex = 77.22;
    return r;
}

// The logger's own dew point: nothing is computed from it, nothing corrects it; the humidity
// held at 100 %RH.
TCsvReading OwnDewPoint() {
    TCsvReading r;
    r.no = 3;
    r.measurement = ExtrasMeasurement(995, -87, TDegreeUnit::Celsius, TSecondQuantity::DewPoint);
    r.name = "fridge";
    r.extras = {true, true};
    r.lab.humidityCorrected = 100.0;
    r.lab.humidityClamped = true;
    r.lab.corrected = true;
    return r;
}

QByteArray LineOf(TCsvReading r, const TCsvExtras& extras, const TCsvStyle& style) {
    r.extras = extras;
    QByteArray out;
    AppendCsvReading(out, r, style);
    return out;
}

TEST(CsvExtras, LinesInBothStylesWithTheColumnsAskedFor) {
    const TCsvStyle point, comma = TCsvStyle::ForDecimalSeparator(",");
    const TCsvExtras both{true, true}, calibration{true, false}, derived{false, true};
    const struct {
        const char* what;
        TCsvReading reading;
        TCsvExtras extras;
        TCsvStyle style;
        QByteArray line;
    } cases[] = {
        {"degC, both", CelsiusWithEverything(), both, point,
         QByteArray(",,1,,60.0,25.0,,16.69,,") + kDegC +
             ",no,fridge,61.50,24.50,,no,yes,13.78,1.264,25.12,,yes\r\n"},
        {"degC, both, decimal comma", CelsiusWithEverything(), both, comma,
         QByteArray(";;1;;60,0;25,0;;16,69;;") + kDegC +
             ";no;fridge;61,50;24,50;;no;yes;13,78;1,264;25,12;;yes\r\n"},
        {"degC, calibration only: the dew point column stays the logger's", CelsiusWithEverything(),
         calibration, point,
         QByteArray(",,1,,60.0,25.0,,,,") + kDegC + ",no,fridge,61.50,24.50,,no,yes\r\n"},
        {"degC, derived only", CelsiusWithEverything(), derived, point,
         QByteArray(",,1,,60.0,25.0,,16.69,,") + kDegC +
             ",no,fridge,yes,13.78,1.264,25.12,,yes\r\n"},
        {"degF", FahrenheitDerived(), both, point,
         QByteArray(",,2,,60.0,,77.0,,62.05,") + kDegF +
             ",no,fridge,60.00,,77.00,no,yes,13.78,1.264,,77.22,no\r\n"},
        {"own dew point", OwnDewPoint(), both, point,
         QByteArray(",,3,,99.5,,,-8.7,,") + kDegC + ",yes,fridge,100.00,,,yes,no,,,,,yes\r\n"},
        {"none asked for: the twelve columns",
         CelsiusWithEverything(),
         {},
         point,
         QByteArray(",,1,,60.0,25.0,,,,") + kDegC + ",no,fridge\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LineOf(c.reading, c.extras, c.style), c.line) << c.what;

    // A correction that lands just below zero is written as zero, without a sign.
    TCsvReading nearZero = CelsiusWithEverything();
    nearZero.lab.temperatureCorrected = -0.001;
    EXPECT_TRUE(LineOf(nearZero, both, point).contains(",61.50,0.00,,")) << "-0.00";
}

TEST(CsvExtras, EachHeaderIsKnownAgainWithItsStyle) {
    EXPECT_EQ(CsvHeader({}, {true, true}),
              "\xEF\xBB\xBFtime,local_time,no,logger_time,humidity,temperature_C,temperature_F,"
              "dew_point_C,dew_point_F,unit,dew_point,name,humidity_corrected,"
              "temperature_C_corrected,temperature_F_corrected,humidity_clamped,"
              "dew_point_computed,absolute_humidity_g_m3,vapour_pressure_deficit_kPa,"
              "heat_index_C,heat_index_F,corrected\r\n");
    for (const TCsvStyle style : {TCsvStyle{}, TCsvStyle::ForDecimalSeparator(",")}) {
        for (const TCsvExtras extras : {TCsvExtras{}, TCsvExtras{true, false},
                                        TCsvExtras{false, true}, TCsvExtras{true, true}}) {
            const QByteArray header = CsvHeader(style, extras);
            const auto layout = CsvLayoutOfHeader(header + "2026-12-10T11:20:05");
            ASSERT_TRUE(layout.has_value()) << header.constData();
            EXPECT_EQ(layout->style, style);
            EXPECT_EQ(layout->extras, extras);
            EXPECT_EQ(layout->headerSize, header.size());
        }
    }
    // Extra columns in another order, or one more, is no header of this program.
    for (const QByteArray& other :
         {QByteArray("\xEF\xBB\xBFtime,local_time,no,logger_time,humidity,temperature_C,"
                     "temperature_F,dew_point_C,dew_point_F,unit,dew_point,name,corrected\r\n"),
          CsvHeader({}, {false, true}).replace("corrected", "corrected,extra"),
          CsvHeader({}, {false, true}).chopped(2)})
        EXPECT_FALSE(CsvLayoutOfHeader(other).has_value()) << other.constData();
}

TEST(CsvExtras, ReadBackTheLoggersOwnValuesAndSayWhatIsNotKept) {
    const TCsvReading readings[] = {CelsiusWithEverything(), FahrenheitDerived(), OwnDewPoint()};
    for (const TCsvStyle style : {TCsvStyle{}, TCsvStyle::ForDecimalSeparator(",")}) {
        for (const TCsvExtras extras :
             {TCsvExtras{true, false}, TCsvExtras{false, true}, TCsvExtras{true, true}}) {
            QByteArray plain = CsvHeader(style), extra = CsvHeader(style, extras);
            for (const TCsvReading& r : readings) {
                plain += LineOf(r, {}, style);
                extra += LineOf(r, extras, style);
            }
            SCOPED_TRACE(extra.constData());
            TRecordTable fromPlain, fromExtra;
            ASSERT_TRUE(ReadCsvTable(plain, ".", fromPlain).ok);
            const TLoadOutcome outcome = ReadCsvTable(extra, ".", fromExtra);
            ASSERT_TRUE(outcome.ok) << outcome.reason.toStdString();
            ASSERT_EQ(fromExtra.Count(), 3);
            for (int64_t row = 0; row < 3; ++row) {
                EXPECT_EQ(fromExtra.At(row), fromPlain.At(row)) << row;
                TMeasurement a, b;
                ASSERT_TRUE(fromExtra.MeasurementAt(row, a));
                ASSERT_TRUE(fromPlain.MeasurementAt(row, b));
                EXPECT_EQ(a, b) << row;
            }
            EXPECT_EQ(fromExtra.At(0).TextOf(TField::Range), "25.0"); // never the correction
            // Two of the three carry corrected values: said, with what the records hold.
            EXPECT_EQ(outcome.notKept,
                      QStringLiteral("the columns of %1 are not kept (2 of 3 records had "
                                     "corrected values); the records hold the logger's own values")
                          .arg(CsvExtrasText(extras)));
        }
    }
    TRecordTable table;
    EXPECT_TRUE(
        ReadCsvTable(CsvHeader({}) + LineOf(OwnDewPoint(), {}, {}), ".", table).notKept.isEmpty());
}

// One line of a file with both groups of extra columns, from 22 cells.
QByteArray ExtrasFile(const QStringList& cells) {
    return CsvHeader({}, {true, true}) + cells.join(',').toUtf8() + "\r\n";
}

TEST(CsvExtras, ACellTheWriterDoesNotMakeFailsTheWholeFile) {
    // degC temperature reading: columns 0-11 the twelve, then 12 humidity_corrected ...
    const QStringList good = QString(",,1,,60.0,25.0,,16.69,,%1,no,f,61.50,24.50,,no,yes,13.78,"
                                     "1.264,25.12,,yes")
                                 .arg(QString::fromUtf8(kDegC))
                                 .split(',');
    ASSERT_EQ(good.size(), 22);
    TRecordTable accepted;
    ASSERT_TRUE(ReadCsvTable(ExtrasFile(good), ".", accepted).ok);
    const struct {
        int column;
        const char* cell;
        const char* reason;
    } cases[] = {
        {12, "x", "humidity_corrected 'x'"},
        {12, "1.5.1", "humidity_corrected '1.5.1'"},
        {12, "1e3", "humidity_corrected '1e3'"},
        {14, "24.50", "temperature_F_corrected '24.50'"}, // degF column of a degC reading
        {15, "maybe", "humidity_clamped 'maybe'"},
        {16, "", "dew_point_computed ''"},
        {7, "", "dew_point_C ''"}, // computed, but no dew point
        {8, "16.69", "dew_point_F '16.69'"},
        {17, "-", "absolute_humidity_g_m3 '-'"},
        {18, ".5", "vapour_pressure_deficit_kPa '.5'"},
        {20, "77.22", "heat_index_F '77.22'"},
        {21, "", "corrected ''"},
        {21, "true", "corrected 'true'"},
    };
    for (const auto& c : cases) {
        QStringList cells = good;
        cells[c.column] = QString::fromUtf8(c.cell);
        TRecordTable table;
        const TLoadOutcome outcome = ReadCsvTable(ExtrasFile(cells), ".", table);
        EXPECT_FALSE(outcome.ok) << c.reason;
        EXPECT_EQ(outcome.reason, QStringLiteral("line 2: %1 is not what this program writes there")
                                      .arg(QString::fromUtf8(c.reason)));
        EXPECT_EQ(table.Count(), 0);
    }
    // The logger's dew point is never "computed"; a line short of the header's columns fails.
    QStringList dew = good;
    dew[5] = "";
    dew[7] = "8.7";
    dew[10] = "yes";
    TRecordTable table;
    EXPECT_EQ(ReadCsvTable(ExtrasFile(dew), ".", table).reason,
              "line 2: dew_point_computed 'yes' is not what this program writes there");
    EXPECT_EQ(ReadCsvTable(ExtrasFile(good.mid(0, 12)), ".", table).reason,
              "line 2: 12 items, not 22");
    EXPECT_EQ(table.Count(), 0);
}

} // namespace
