// rx47-cli report: the figures as JSON lines, the PDF drawn from them (read back with pdftotext
// and pdftoppm), and the refusals of data it cannot report on.

#include "cli/CliApp.h"
#include "cli/CliEnvironment.h"
#include "cli/CliOutput.h"
#include "records/DerivedQuantities.h"
#include "records/JournalFormat.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

namespace {

constexpr TReceivedTime kJournalDay = 1'800'000'000'000; // a received time, ms
constexpr int64_t kJournalMinute = 60'000;

struct TReportRun {
    int exitCode = -1;
    QByteArray out, err;
};

TReportRun Report(const QStringList& arguments) {
    TBufferOutput output;
    TCliEnvironment environment;
    environment.output = &output;
    TReportRun run;
    run.exitCode = RunCli(QStringList{"rx47-cli", "report"} + arguments, environment);
    run.out = output.out;
    run.err = output.err;
    return run;
}

// A journal of temperatures (tenths of degC) one a minute from `start`, humidity 50.0 %RH.
QString WriteJournal(const QString& path, TReceivedTime start, std::initializer_list<int> tenths) {
    QByteArray bytes = JournalHeader(), line;
    TJournalLineFormatter formatter;
    int i = 0;
    for (const int t : tenths) {
        TRecord r;
        r.No = i + 1;
        r.TextOf(TField::Time) = "10:20";
        r.TextOf(TField::Value) = "50.0%RH";
        r.TextOf(TField::Range) = QByteArray::number(t / 10.0, 'f', 1);
        r.TextOf(TField::Unit) = "#";
        r.Received = start + i * kJournalMinute;
        formatter.Format(r, line);
        bytes += line;
        ++i;
    }
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

std::vector<QJsonObject> Lines(const QByteArray& jsonl) {
    std::vector<QJsonObject> lines;
    for (const QByteArray& line : jsonl.split('\n')) {
        if (!line.isEmpty())
            lines.push_back(QJsonDocument::fromJson(line).object());
    }
    return lines;
}

[[maybe_unused]] QByteArray RunTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(60'000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

class ReportTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // Day 1: in range, then 3 minutes above 8.0 (peak 9.5), back in; day 2: 2 minutes
        // below 2.0, and the last reading above (open).
        first_ = WriteJournal(dir_.filePath("day1.txt"), kJournalDay, {50, 60, 85, 95, 90, 70, 50});
        second_ = WriteJournal(dir_.filePath("day2.txt"), kJournalDay + 60 * kJournalMinute,
                               {40, 15, 10, 30, 85});
    }
    QTemporaryDir dir_;
    QString first_, second_;
};

TEST_F(ReportTest, FiguresAsJsonLines) {
    const TReportRun run =
        Report({first_, second_, "--min", "2", "--max", "8", "--name", "fridge-1"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const auto lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 1u + 2u + 2u + 3u);
    EXPECT_EQ(lines[0]["logger"].toString(), "fridge-1");
    EXPECT_EQ(lines[0]["corrected"].toBool(), false);
    EXPECT_EQ(lines[1]["records"].toInt(), 7);
    EXPECT_EQ(lines[2]["records"].toInt(), 5);
    const QJsonObject& t = lines[3];
    EXPECT_EQ(t["quantity"].toString(), "temperature");
    EXPECT_EQ(t["count"].toInt(), 12);
    EXPECT_DOUBLE_EQ(t["min"].toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(t["max"].toDouble(), 9.5);
    EXPECT_EQ(t["mkt_weighting"].toString(), "time");
    EXPECT_EQ(t["above_s"].toInt(), 180);
    // 15 then 10 from minute 61 to 63; the gap from minute 6 to 60 counts as the 5.0 before it.
    EXPECT_EQ(t["below_s"].toInt(), 120);
    EXPECT_EQ(t["longest_gap_s"].toInt(), 54 * 60);
    EXPECT_EQ(t["excursions"].toInt(), 3);
    EXPECT_EQ(lines[4]["quantity"].toString(), "humidity");
    EXPECT_DOUBLE_EQ(lines[4]["mean"].toDouble(), 50.0);
    EXPECT_EQ(lines[5]["side"].toString(), "above");
    EXPECT_EQ(lines[5]["duration_s"].toInt(), 180);
    EXPECT_DOUBLE_EQ(lines[5]["extreme"].toDouble(), 9.5);
    EXPECT_EQ(lines[6]["side"].toString(), "below");
    EXPECT_DOUBLE_EQ(lines[6]["extreme"].toDouble(), 1.0);
    EXPECT_TRUE(lines[7]["open"].toBool());
    // The same data give the same bytes.
    EXPECT_EQ(Report({first_, second_, "--min", "2", "--max", "8", "--name", "fridge-1"}).out,
              run.out);
}

TEST_F(ReportTest, PdfShowsTheFiguresAndTheHashes) {
#if !defined(RX47_REPORT_PATH) || !defined(RX47_CLI_PATH)
    GTEST_SKIP() << "built without the window's libraries: no rx47-report";
#else
    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    const QString pdftoppm = QStandardPaths::findExecutable("pdftoppm");
    ASSERT_FALSE(pdftotext.isEmpty()) << "pdftotext (poppler-utils) is needed";
    const QString pdf = dir_.filePath("report.pdf");
    const QStringList arguments = {"report", first_, second_,  "--min",    "2",        "--max", "8",
                                   "--out",  pdf,    "--name", "fridge-1", "--format", "jsonl"};
    QProcess cli;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("RX47_REPORT", RX47_REPORT_PATH);
    cli.setProcessEnvironment(environment);
    cli.start(RX47_CLI_PATH, arguments);
    ASSERT_TRUE(cli.waitForFinished(120'000));
    ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    const QByteArray jsonl = cli.readAllStandardOutput();
    ASSERT_TRUE(QFileInfo(pdf).size() > 1000);

    const QString text = QString::fromUtf8(RunTool(pdftotext, {"-layout", pdf, "-"})).simplified();
    const auto lines = Lines(jsonl);
    const QJsonObject& t = lines[3];
    const auto figure = [](const QJsonObject& o, const char* key) {
        return QString::number(o[QLatin1String(key)].toDouble(), 'f', 2);
    };
    for (const char* key : {"min", "max", "mean", "mkt"})
        EXPECT_TRUE(text.contains(figure(t, key) + QString::fromUtf8(" °C")))
            << key << " " << figure(t, key).toStdString() << "\n"
            << text.toStdString();
    EXPECT_TRUE(text.contains("Readings " + QString::number(t["count"].toInt())));
    EXPECT_TRUE(text.contains("Time above maximum 0:03:00 (180 s)"));
    EXPECT_TRUE(text.contains("Time below minimum 0:02:00 (120 s)"));
    EXPECT_TRUE(text.contains("Excursions 3"));
    EXPECT_TRUE(text.contains("Logger: fridge-1"));
    EXPECT_TRUE(text.contains("Calibration: no calibration"));
    for (const QString& file : {first_, second_}) {
        const QByteArray sum = RunTool("sha256sum", {file}).left(64);
        EXPECT_TRUE(text.contains(QString::fromLatin1(sum))) << file.toStdString();
    }
    const QByteArray dataHash = QCryptographicHash::hash(jsonl, QCryptographicHash::Sha256).toHex();
    EXPECT_TRUE(text.contains(QString::fromLatin1(dataHash)));

    if (!pdftoppm.isEmpty()) {
        const QString image = dir_.filePath("page");
        RunTool(pdftoppm, {"-png", "-r", "60", "-f", "1", "-l", "1", pdf, image});
        EXPECT_TRUE(QFileInfo(image + "-1.png").size() > 1000);
        if (qEnvironmentVariableIsSet("RX47_KEEP_REPORT"))
            QFile::copy(pdf, qEnvironmentVariable("RX47_KEEP_REPORT"));
    }
#endif
}

TEST_F(ReportTest, RefusesWhatItCannotReportOn) {
    const QString empty = WriteJournal(dir_.filePath("empty.txt"), kJournalDay, {});
    const QString text = dir_.filePath("table.txt");
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("No\tTime\t%RH\tTemp\tUnit\r\n1\t10:20\t45.0%RH\t20.0\t#\r\n"
                   "2\t10:21\t46.0%RH\t30.0\t#\r\n");
    }
    const struct {
        QStringList arguments;
        int exitCode;
        const char* error;
    } cases[] = {
        {{empty}, 1, "report: no temperature readings in the records"},
        {{second_, first_},
         1,
         "report: received times go backwards at temperature reading 6: give the files in the "
         "order they were recorded"},
        {{first_, "--from", "2030-01-01T00:00"},
         1,
         "report: no temperature readings in the range asked for (records from text tables and "
         "data packets have no received time; journals do)"},
        {{text, "--from", "2030-01-01"}, 1, "report: no temperature readings in the range"},
        {{dir_.filePath("missing.txt")}, 1, "missing.txt: cannot be read"},
        {{first_, "--min", "x"}, 2, "report: --min 'x': not a number"},
        {{first_, "--min", "5", "--max", "4"}, 2, "report: --min is above --max"},
        {{first_, "--from", "yesterday"}, 2, "report: --from 'yesterday': not a date and time"},
        {{first_, "--quantity", "pressure"}, 2, "report: --quantity 'pressure'"},
        {{}, 2, "report: report needs at least one file IN"},
    };
    for (const auto& c : cases) {
        const TReportRun run = Report(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains(c.error)) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty());
    }
}

TEST_F(ReportTest, WithoutTheDrawingProgramNothingIsWritten) {
    const QByteArray before = qgetenv("RX47_REPORT");
    qputenv("RX47_REPORT", dir_.filePath("no-such-program").toLocal8Bit());
    const QString pdf = dir_.filePath("report.pdf");
    const TReportRun run = Report({first_, "--out", pdf});
    if (before.isEmpty())
        qunsetenv("RX47_REPORT");
    else
        qputenv("RX47_REPORT", before);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("the report drawing program") &&
                run.err.contains("is not there (it comes with the window's package, rx47; or "
                                 "name it in RX47_REPORT)"))
        << run.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(pdf));
    EXPECT_TRUE(run.out.isEmpty());
}

TEST_F(ReportTest, RecordsWithoutReceivedTimesWeighEquallyAndSaySo) {
    const QString text = dir_.filePath("table.txt");
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("No\tTime\t%RH\tTemp\tUnit\r\n1\t10:20\t45.0%RH\t20.0\t#\r\n"
                   "2\t10:21\t46.0%RH\t30.0\t#\r\n3\t10:22\t46.0%RH\t25.0\t#\r\n"
                   "4\t10:23\t46.0%RH\t22.0\t#\r\n");
    }
    const TReportRun run = Report({text});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonObject t = Lines(run.out)[2];
    EXPECT_EQ(t["timed"].toBool(), false);
    EXPECT_EQ(t["mkt_weighting"].toString(), "equal");
    EXPECT_DOUBLE_EQ(t["mkt"].toDouble(), 25.03);
    EXPECT_FALSE(t.contains("above_s"));
}

TEST_F(ReportTest, CalibrationFromTheSettingsFile) {
    const QString settings = dir_.filePath("loggers.ini");
    {
        QFile file(settings);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            "[fridge-1.calibration]\ntemperature-offset=-0.5\ncertificate=C-77\ndue=2020-01-31\n"
            "[fridge-2.calibration]\nhumidity-raw1=20\nhumidity-reference1=21\nhumidity-raw2=20\n"
            "humidity-reference2=25\n");
    }
    const TReportRun run = Report({first_, "--name", "fridge-1", "--calibration", settings});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("calibration of fridge-1 was due on 2020-01-31"));
    const auto lines = Lines(run.out);
    EXPECT_EQ(lines[0]["calibration"].toString(), "certificate C-77, due 2020-01-31 (passed)");
    EXPECT_TRUE(lines[0]["corrected"].toBool());
    EXPECT_DOUBLE_EQ(lines[2]["max"].toDouble(), 9.0);

    const TReportRun equal = Report({first_, "--name", "fridge-2", "--calibration", settings});
    EXPECT_EQ(equal.exitCode, 1);
    EXPECT_TRUE(
        equal.err.contains("[fridge-2.calibration] humidity: the two calibration points have the "
                           "same raw value 20: they give no line"))
        << equal.err.toStdString();
    const TReportRun unnamed = Report({first_, "--name", "fridge-3", "--calibration", settings});
    EXPECT_EQ(unnamed.exitCode, 1);
    EXPECT_TRUE(unnamed.err.contains("no section [fridge-3.calibration]"));
}

// --derived: each derived quantity's figures over the records of the range, from each reading's
// humidity (50.0 %RH) and temperature; the lowest at the coldest reading, the highest at the
// warmest, corrected first with a calibration. The PDF lists them.
TEST_F(ReportTest, DerivedQuantitiesWhenAskedFor) {
    EXPECT_FALSE(Report({first_}).out.contains("\"kind\":\"derived\""));
    const QString settings = dir_.filePath("loggers.ini");
    QFile ini(settings);
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[fridge-1.calibration]\ntemperature-offset=-0.5\n");
    ini.close();
    const auto at = [](double celsius) {
        return DeriveQuantities(50.0, celsius, TDegreeUnit::Celsius);
    };
    const struct {
        const char* what;
        QStringList arguments;
        int count;
        double coldest, warmest; // degC
        bool corrected;
    } cases[] = {
        {"both days", {first_, second_}, 12, 1.0, 9.5, false},
        {"day 2 only",
         {first_, second_, "--from", "2027-01-15T09:00:00+00:00"},
         5,
         1.0,
         8.5,
         false},
        {"corrected",
         {first_, second_, "--name", "fridge-1", "--calibration", settings},
         12,
         0.5,
         9.0,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TReportRun run = Report(c.arguments + QStringList{"--derived"});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        std::map<QString, QJsonObject> derived;
        for (const QJsonObject& line : Lines(run.out))
            if (line["kind"].toString() == "derived")
                derived[line["quantity"].toString()] = line;
        ASSERT_EQ(derived.size(), 4u);
        const TDerivedQuantities low = at(c.coldest), high = at(c.warmest);
        const struct {
            const char* key;
            double min, max;
        } expected[] = {
            {"dew_point_C", *low.dewPoint, *high.dewPoint},
            {"absolute_humidity_g_m3", *low.absoluteHumidity, *high.absoluteHumidity},
            {"vapour_pressure_deficit_kPa", *low.vapourPressureDeficit,
             *high.vapourPressureDeficit},
            {"heat_index_C", *low.heatIndex, *high.heatIndex},
        };
        for (const auto& e : expected) {
            const QJsonObject& line = derived[e.key];
            EXPECT_EQ(line["count"].toInt(), c.count) << e.key;
            EXPECT_NEAR(line["min"].toDouble(), e.min, 0.01) << e.key;
            EXPECT_NEAR(line["max"].toDouble(), e.max, 0.01) << e.key;
            EXPECT_EQ(line["corrected"].toBool(), c.corrected) << e.key;
        }
    }
#if defined(RX47_REPORT_PATH) && defined(RX47_CLI_PATH)
    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    ASSERT_FALSE(pdftotext.isEmpty()) << "pdftotext (poppler-utils) is needed";
    const QString pdf = dir_.filePath("derived.pdf");
    QProcess cli;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("RX47_REPORT", RX47_REPORT_PATH);
    cli.setProcessEnvironment(environment);
    cli.start(RX47_CLI_PATH,
              {"report", first_, second_, "--derived", "--out", pdf, "--format", "jsonl"});
    ASSERT_TRUE(cli.waitForFinished(120'000));
    ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    QJsonObject dew;
    for (const QJsonObject& line : Lines(cli.readAllStandardOutput()))
        if (line["quantity"].toString() == "dew_point_C")
            dew = line;
    const QString text = QString::fromUtf8(RunTool(pdftotext, {"-layout", pdf, "-"})).simplified();
    EXPECT_TRUE(text.contains("Derived quantities")) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("dew_point_C 12 %1 °C %2 °C")
                                  .arg(dew["min"].toDouble(), 0, 'f', 2)
                                  .arg(dew["max"].toDouble(), 0, 'f', 2)))
        << text.toStdString();
    EXPECT_TRUE(text.contains("From the logger's own values."));
#endif
}

} // namespace
