// The output formats of read and record, byte for byte on the recorded frames, and the number
// reading under them.

#include "CliTestSupport.h"

#include "cli/ExitCodes.h"
#include "cli/ReadingFormats.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kReplay = QStringLiteral("--simulate=" RX47_FIXTURES_DIR "/sim/recorded-frames.hex");

struct TFormatCase {
    const char* format;
    QByteArray expected;
};

class ReadFormatTest : public ::testing::TestWithParam<TFormatCase> {};

TEST_P(ReadFormatTest, ReplayPrintsExactly) {
    const TCliRun run =
        RunCliSimulated({"read", "--format", GetParam().format, "--name", "fridge", kReplay});
    EXPECT_EQ(run.exitCode, kExitOk) << run.err.constData();
    EXPECT_EQ(run.out, GetParam().expected);
    EXPECT_TRUE(run.err.isEmpty());
}

// The fixture's frames: plain readings, a frame without humidity ("----", time shown as 00:00),
// a dew-point reading with a blank tens digit, and a negative temperature.
const QByteArray kT = "2026-12-10T11:20:05.000+01:00";
const QByteArray kCsvLead = "2026-12-10T11:20:05.000+01:00,2026-12-10 11:20:05.000,,";

INSTANTIATE_TEST_SUITE_P(
    Formats, ReadFormatTest,
    ::testing::Values(
        TFormatCase{"tsv", kT + "\t00:00\t45.3%RH\t23.4\t#\n" + kT + "\t00:01\t45.5%RH\t23.4\t#\n" +
                               kT + "\t00:02\t45.8%RH\t23.5\t#\n" + kT +
                               "\t00:03\t46.0%RH\t23.5\t#\n" + kT + "\t00:00\t----\t23.6\t#\n" +
                               kT + "\t00:05\t46.1%RH\t8.7\tDEW#\n" + kT +
                               "\t00:06\t39.0%RH\t-5.2\t#\n"},
        TFormatCase{"csv", "\xEF\xBB\xBFtime,local_time,no,logger_time,humidity,temperature_C,"
                           "temperature_F,dew_point_C,dew_point_F,unit,dew_point,name\r\n" +
                               kCsvLead +
                               "\"=\"\"00:00\"\"\",45.3,23.4,,,,\xC2\xB0"
                               "C,no,fridge\r\n" +
                               kCsvLead +
                               "\"=\"\"00:01\"\"\",45.5,23.4,,,,\xC2\xB0"
                               "C,no,fridge\r\n" +
                               kCsvLead +
                               "\"=\"\"00:02\"\"\",45.8,23.5,,,,\xC2\xB0"
                               "C,no,fridge\r\n" +
                               kCsvLead +
                               "\"=\"\"00:03\"\"\",46.0,23.5,,,,\xC2\xB0"
                               "C,no,fridge\r\n" +
                               kCsvLead +
                               "\"=\"\"00:00\"\"\",,23.6,,,,\xC2\xB0"
                               "C,no,fridge\r\n" +
                               kCsvLead +
                               "\"=\"\"00:05\"\"\",46.1,,,8.7,,\xC2\xB0"
                               "C,yes,fridge\r\n" +
                               kCsvLead +
                               "\"=\"\"00:06\"\"\",39.0,-5.2,,,,\xC2\xB0"
                               "C,no,fridge\r\n"},
        TFormatCase{"jsonl",
                    "{\"time\":\"" + kT +
                        "\",\"logger_time\":\"00:00\",\"humidity\":45.3,"
                        "\"temperature_C\":23.4,\"dew_point\":false,\"name\":\"fridge\"}\n"
                        "{\"time\":\"" +
                        kT +
                        "\",\"logger_time\":\"00:01\",\"humidity\":45.5,"
                        "\"temperature_C\":23.4,\"dew_point\":false,\"name\":\"fridge\"}\n"
                        "{\"time\":\"" +
                        kT +
                        "\",\"logger_time\":\"00:02\",\"humidity\":45.8,"
                        "\"temperature_C\":23.5,\"dew_point\":false,\"name\":\"fridge\"}\n"
                        "{\"time\":\"" +
                        kT +
                        "\",\"logger_time\":\"00:03\",\"humidity\":46.0,"
                        "\"temperature_C\":23.5,\"dew_point\":false,\"name\":\"fridge\"}\n"
                        "{\"time\":\"" +
                        kT +
                        "\",\"logger_time\":\"00:00\",\"humidity\":null,"
                        "\"temperature_C\":23.6,\"dew_point\":false,\"name\":\"fridge\"}\n"
                        "{\"time\":\"" +
                        kT +
                        "\",\"logger_time\":\"00:05\",\"humidity\":46.1,"
                        "\"dew_point_C\":8.7,\"dew_point\":true,\"name\":\"fridge\"}\n"
                        "{\"time\":\"" +
                        kT +
                        "\",\"logger_time\":\"00:06\",\"humidity\":39.0,"
                        "\"temperature_C\":-5.2,\"dew_point\":false,\"name\":\"fridge\"}\n"},
        TFormatCase{"influx", "rx47,logger=fridge humidity=45.3,temperature_C=23.4,dew_point=false,"
                              "logger_time=\"00:00\" 1796898005000000000\n"
                              "rx47,logger=fridge humidity=45.5,temperature_C=23.4,dew_point=false,"
                              "logger_time=\"00:01\" 1796898005000000000\n"
                              "rx47,logger=fridge humidity=45.8,temperature_C=23.5,dew_point=false,"
                              "logger_time=\"00:02\" 1796898005000000000\n"
                              "rx47,logger=fridge humidity=46.0,temperature_C=23.5,dew_point=false,"
                              "logger_time=\"00:03\" 1796898005000000000\n"
                              "rx47,logger=fridge temperature_C=23.6,dew_point=false,"
                              "logger_time=\"00:00\" 1796898005000000000\n"
                              "rx47,logger=fridge humidity=46.1,dew_point_C=8.7,dew_point=true,"
                              "logger_time=\"00:05\" 1796898005000000000\n"
                              "rx47,logger=fridge humidity=39.0,temperature_C=-5.2,dew_point=false,"
                              "logger_time=\"00:06\" 1796898005000000000\n"}),
    [](const auto& p) { return std::string(p.param.format); });

TReadingValues ValuesAt(qint64 ms, std::optional<int32_t> humidity, std::optional<int32_t> second,
                        TSecondQuantity quantity, TDegreeUnit unit) {
    TReadingValues v;
    v.when = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    v.measurement.HumidityTenths = humidity;
    v.measurement.SecondTenths = second;
    v.measurement.Second = quantity;
    v.measurement.Unit = unit;
    v.measurement.LoggerTimeA = 1;
    v.measurement.LoggerTimeB = 2;
    v.measurement.Received = ms;
    v.name = "a";
    return v;
}

// The second figure under its kind and the logger's unit, in every format; milliseconds in the
// time; no key (influx) or null (json) where the logger showed dashes.
TEST(ReadingValues, KindAndUnitInTheKeys) {
    const auto T = TSecondQuantity::Temperature;
    const auto D = TSecondQuantity::DewPoint;
    const struct {
        TReadingValues values;
        QByteArray json, influx;
    } cases[] = {
        {ValuesAt(1500, std::nullopt, 712, T, TDegreeUnit::Fahrenheit),
         "{\"time\":\"1970-01-01T00:00:01.500+00:00\",\"logger_time\":\"01:02\","
         "\"humidity\":null,\"temperature_F\":71.2,\"dew_point\":false,\"name\":\"a\"}",
         "rx47,logger=a temperature_F=71.2,dew_point=false,logger_time=\"01:02\" 1500000000\n"},
        {ValuesAt(2, 453, -5, D, TDegreeUnit::Fahrenheit),
         "{\"time\":\"1970-01-01T00:00:00.002+00:00\",\"logger_time\":\"01:02\","
         "\"humidity\":45.3,\"dew_point_F\":-0.5,\"dew_point\":true,\"name\":\"a\"}",
         "rx47,logger=a humidity=45.3,dew_point_F=-0.5,dew_point=true,logger_time=\"01:02\" "
         "2000000\n"},
        {ValuesAt(0, 453, std::nullopt, D, TDegreeUnit::Celsius),
         "{\"time\":\"1970-01-01T00:00:00.000+00:00\",\"logger_time\":\"01:02\","
         "\"humidity\":45.3,\"dew_point_C\":null,\"dew_point\":true,\"name\":\"a\"}",
         "rx47,logger=a humidity=45.3,dew_point=true,logger_time=\"01:02\" 0\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JsonObject(c.values), c.json);
        EXPECT_EQ(InfluxLine(c.values), c.influx);
        // A dew-point reading never carries a temperature key.
        if (c.values.measurement.Second == D) {
            EXPECT_FALSE(JsonObject(c.values).contains("temperature"));
            EXPECT_FALSE(InfluxLine(c.values).contains("temperature"));
        }
    }
    EXPECT_EQ(TenthsText(-5), "-0.5");
    EXPECT_EQ(TenthsText(0), "0.0");
}

// The CSV line in the comma locale's style: semicolons, decimal commas, the record's number.
TEST(ReadingValues, CsvLineInTheDecimalCommaStyle) {
    TReadingValues v = ValuesAt(1500, 453, -52, TSecondQuantity::Temperature, TDegreeUnit::Celsius);
    v.no = 7;
    v.name = "cellar";
    EXPECT_EQ(CsvLine(v, TCsvStyle::ForDecimalSeparator(",")),
              "1970-01-01T00:00:01.500+00:00;1970-01-01 00:00:01.500;7;\"=\"\"01:02\"\"\";45,3;"
              "-5,2;;;;\xC2\xB0"
              "C;no;cellar\r\n");
}

// A reading without a measurement (texts alone) has no quantities.
TEST(ReadingValues, AReadingWithoutAMeasurementHasNoNumbers) {
    const TReading texts{"45.3%RH", "05:59", "-23.4", "#"};
    const TReadingValues v = ReadingValues(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC), texts, "x");
    EXPECT_EQ(v.measurement.HumidityTenths, std::nullopt);
    EXPECT_EQ(v.measurement.SecondTenths, std::nullopt);
}

TEST(LoggerNames, OnlyWhatFitsEverywhere) {
    for (const char* good : {"fridge", "Server-Room_2", "A"})
        EXPECT_TRUE(ValidLoggerName(good)) << good;
    for (const char* bad : {"", "a b", "a/b", "a+b", "a#", "a,b", "a=b", "a\"b", "ü"})
        EXPECT_FALSE(ValidLoggerName(QString::fromUtf8(bad))) << bad;
    EXPECT_FALSE(ValidLoggerName(QString(65, QLatin1Char('a'))));
    EXPECT_EQ(SafeLoggerName(QStringLiteral("SN 12/3")), "SN_12_3");
    EXPECT_EQ(SafeLoggerName(QString()), "rx47");
}

TEST(RecordFormats, CsvAndJsonlAreWrittenPerRecordAndContinued) {
    QTemporaryDir dir;
    const QString csv = dir.filePath("log.csv");
    const QString replay =
        QStringLiteral("--simulate=" RX47_FIXTURES_DIR "/sim/recorded-frames.hex");
    TCliRun run = RunCliSimulated({"record", "--out", csv, "--limit", "2", "--name", "f", replay});
    ASSERT_EQ(run.exitCode, kExitOk) << run.err.constData();
    const QByteArray first =
        "\xEF\xBB\xBFtime,local_time,no,logger_time,humidity,temperature_C,temperature_F,"
        "dew_point_C,dew_point_F,unit,dew_point,name\r\n"
        "2026-12-10T11:20:05.000+01:00,2026-12-10 11:20:05.000,1,\"=\"\"00:00\"\"\",45.3,23.4,,,,"
        "\xC2\xB0"
        "C,no,f\r\n"
        "2026-12-10T11:20:05.000+01:00,2026-12-10 11:20:05.000,2,\"=\"\"00:01\"\"\",45.5,23.4,,,,"
        "\xC2\xB0"
        "C,no,f\r\n";
    EXPECT_EQ(ReadAll(csv), first);
    // A second run continues the file, without a second header, and its numbering.
    run = RunCliSimulated({"record", "--out", csv, "--limit", "1", "--name", "f", replay});
    ASSERT_EQ(run.exitCode, kExitOk) << run.err.constData();
    EXPECT_EQ(ReadAll(csv), first + "2026-12-10T11:20:05.000+01:00,2026-12-10 11:20:05.000,3,"
                                    "\"=\"\"00:00\"\"\",45.3,23.4,,,,\xC2\xB0"
                                    "C,no,f\r\n");

    // A file in the decimal-comma style goes on in that style, whatever the locale says now.
    const QString german = dir.filePath("de.csv");
    {
        QFile file(german);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(CsvHeader(TCsvStyle::ForDecimalSeparator(",")));
    }
    run = RunCliSimulated({"record", "--out", german, "--limit", "1", "--name", "f", replay});
    ASSERT_EQ(run.exitCode, kExitOk) << run.err.constData();
    EXPECT_EQ(ReadAll(german), CsvHeader(TCsvStyle::ForDecimalSeparator(",")) +
                                   "2026-12-10T11:20:05.000+01:00;2026-12-10 11:20:05.000;1;"
                                   "\"=\"\"00:00\"\"\";45,3;23,4;;;;\xC2\xB0"
                                   "C;no;f\r\n");

    // A torn last line (a killed run) stays as it is, on a line of its own.
    const QString jsonl = dir.filePath("log.JSONL");
    {
        QFile file(jsonl);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\"time\":\"2026-12-10T11:20:04+01:00\",\"logger_ti");
    }
    run = RunCliSimulated({"record", "--out", jsonl, "--limit", "1", "--name", "f", replay});
    ASSERT_EQ(run.exitCode, kExitOk) << run.err.constData();
    EXPECT_EQ(ReadAll(jsonl),
              "{\"time\":\"2026-12-10T11:20:04+01:00\",\"logger_ti\n"
              "{\"time\":\"2026-12-10T11:20:05.000+01:00\",\"logger_time\":\"00:00\","
              "\"humidity\":45.3,\"temperature_C\":23.4,\"dew_point\":false,"
              "\"name\":\"f\"}\n");
}

TEST(RecordFormats, AFileOfAnotherKindIsLeftAlone) {
    QTemporaryDir dir;
    const QString csv = dir.filePath("budget.csv");
    {
        QFile file(csv);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("month,amount\r\njan,12\r\n");
    }
    const TCliRun run = RunCliSimulated({"record", "--out", csv, "--simulate"});
    EXPECT_EQ(run.exitCode, kExitFailed);
    EXPECT_EQ(run.err, "rx47-cli: " + csv.toLocal8Bit() +
                           ": not a CSV file of rx47-cli readings; not continued\n");
    EXPECT_EQ(ReadAll(csv), "month,amount\r\njan,12\r\n");
}

TEST(ReadFormat, UnknownFormatAndBadNameAreUsageErrors) {
    const std::pair<QStringList, QByteArray> cases[] = {
        {{"read", "--format", "xml", "--simulate"},
         "rx47-cli: read: --format 'xml': use tsv, csv, jsonl or influx (try 'rx47-cli read "
         "--help')\n"},
        {{"read", "--name", "a b", "--simulate"},
         "rx47-cli: read: --name 'a b': use 1 to 64 letters, digits, '-' or '_' (try 'rx47-cli "
         "read --help')\n"},
        {{"read", "--device", "serial:", "--simulate"},
         "rx47-cli: read: --device serial: needs the cable's serial number (try 'rx47-cli read "
         "--help')\n"},
    };
    for (const auto& [arguments, message] : cases) {
        const TCliRun run = RunCliSimulated(arguments);
        EXPECT_EQ(run.exitCode, kExitUsage);
        EXPECT_EQ(run.err, message);
        EXPECT_TRUE(run.out.isEmpty());
    }
}

} // namespace
