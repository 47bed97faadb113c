// Every CSV the program writes (`read --format csv`, `record --out x.csv`, `convert x.txt x.csv`
// as Export CSV writes it, and `record` with the columns of --derived and --calibration), opened
// by LibreOffice Calc headless in an English and a German locale and by gnumeric's ssconvert:
// humidity, temperature and every derived or corrected figure are numbers (the numbers the file
// holds), yes and no stay texts, the logger's own time ("05:59", "59:59": minutes and seconds)
// stays the text it is.

#include "RealTools.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <optional>

namespace {

struct TCell {
    QString type; // "float", "string", "time", ... (empty: no value)
    QString text; // as shown
    double value = 0;
};
using TSheet = QList<QList<TCell>>;

// The first table of an OpenDocument spreadsheet's content (a flat .fods as `soffice
// --convert-to fods` writes it, or the content.xml of an .ods). A formula's cell holds its result.
TSheet ReadOpenDocument(const QByteArray& content) {
    TSheet sheet;
    QXmlStreamReader xml(content);
    int repeat = 1;
    TCell cell;
    bool inTable = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto attributes = xml.attributes();
            if (xml.qualifiedName() == u"table:table")
                inTable = true;
            else if (!inTable)
                continue;
            else if (xml.qualifiedName() == u"table:table-row")
                sheet.append(QList<TCell>());
            else if (xml.qualifiedName() == u"table:table-cell" ||
                     xml.qualifiedName() == u"table:covered-table-cell") {
                cell = {attributes.value("office:value-type").toString(),
                        {},
                        attributes.value("office:value").toDouble()};
                repeat = qMax(1, attributes.value("table:number-columns-repeated").toInt());
            } else if (xml.qualifiedName() == u"text:p") {
                cell.text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
            }
        } else if (xml.isEndElement()) {
            if (xml.qualifiedName() == u"table:table")
                break;
            if (inTable && (xml.qualifiedName() == u"table:table-cell" ||
                            xml.qualifiedName() == u"table:covered-table-cell")) {
                // A long run of empty cells pads a row to the sheet's width: keep a few.
                for (int i = 0; i < qMin(repeat, 64); ++i)
                    sheet.last().append(cell);
            }
        }
    }
    return sheet;
}

TSheet ReadFods(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? ReadOpenDocument(file.readAll()) : TSheet();
}

// The sheet of an .ods (a zip archive; Python's zipfile takes content.xml out of it).
TSheet ReadOds(const QString& path) {
    const TCliResult content =
        RunTool("/usr/bin/python3",
                {"-c",
                 "import sys, zipfile; sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read("
                 "'content.xml'))",
                 path});
    EXPECT_EQ(content.exitCode, 0) << content.err.constData();
    return ReadOpenDocument(content.out);
}

// celsius.hex as every CSV must hold it, reading by reading.
struct TRow {
    std::optional<double> humidity, temperature;
    const char* loggerTime; // nullptr: any logger time text
};
const TRow kCelsiusReplay[] = {
    {45.3, 23.4, "05:59"},        {45.4, -5.2, "06:00"}, {{}, 23.6, nullptr},
    {5.3, std::nullopt, "59:59"}, {46.0, 24.0, "59:59"}, {10.0, 0.1, "00:09"},
};

// The column whose header says it, or -1.
int Column(const QList<TCell>& header, const std::function<bool(const QString&)>& says) {
    for (int i = 0; i < header.size(); ++i) {
        if (says(header[i].text.toLower().trimmed()))
            return i;
    }
    return -1;
}

// The problems of one opened CSV, one line each.
QStringList SheetProblems(const TSheet& sheet) {
    QStringList problems;
    if (sheet.isEmpty())
        return {"nothing opened"};
    const QList<TCell>& header = sheet[0];
    if (!header.isEmpty() && header[0].text.startsWith(QChar(0xFEFF)))
        problems << "the byte order mark is part of the first header";
    const int humidity =
        Column(header, [](const QString& text) { return text.contains("humid") || text == "%rh"; });
    const int temperature =
        Column(header, [](const QString& text) { return text.startsWith("temp"); });
    int loggerTime = Column(header, [](const QString& text) { return text.contains("logger"); });
    if (loggerTime < 0)
        loggerTime = Column(header, [](const QString& text) { return text == "time"; });
    if (humidity < 0 || temperature < 0 || loggerTime < 0) {
        QStringList texts;
        for (const TCell& cell : header)
            texts << cell.text;
        return {"no humidity, temperature or logger time column in the header: " +
                texts.join(" | ")};
    }
    const qsizetype rows = std::size(kCelsiusReplay);
    if (sheet.size() - 1 < rows)
        problems << QStringLiteral("%1 rows instead of %2").arg(sheet.size() - 1).arg(rows);
    for (qsizetype r = 0; r < qMin(rows, sheet.size() - 1); ++r) {
        const QList<TCell>& row = sheet[r + 1];
        const TRow& want = kCelsiusReplay[r];
        const auto cell = [&](int column) { return column < row.size() ? row[column] : TCell{}; };
        const auto number = [&](const char* what, int column, std::optional<double> value) {
            const TCell got = cell(column);
            if (!value && !got.type.isEmpty())
                problems << QStringLiteral("row %1: %2 \"%3\" (%4) where the logger showed none")
                                .arg(r + 2)
                                .arg(what, got.text, got.type);
            if (value && (got.type != "float" || qAbs(got.value - *value) > 1e-9))
                problems << QStringLiteral("row %1: %2 \"%3\" is %4, not the number %5")
                                .arg(r + 2)
                                .arg(what, got.text, got.type.isEmpty() ? "empty" : got.type)
                                .arg(*value);
        };
        number("humidity", humidity, want.humidity);
        number("temperature", temperature, want.temperature);
        const TCell time = cell(loggerTime);
        if (time.type != "string" || (want.loggerTime && time.text != want.loggerTime))
            problems << QStringLiteral("row %1: the logger time \"%2\" is %3, not the text %4")
                            .arg(r + 2)
                            .arg(time.text, time.type.isEmpty() ? "empty" : time.type,
                                 want.loggerTime ? want.loggerTime : "mm:ss");
    }
    return problems;
}

// The columns that hold numbers, and those that hold yes or no.
const QStringList kNumberColumns = {"humidity",
                                    "temperature_C",
                                    "temperature_F",
                                    "dew_point_C",
                                    "dew_point_F",
                                    "humidity_corrected",
                                    "temperature_C_corrected",
                                    "temperature_F_corrected",
                                    "absolute_humidity_g_m3",
                                    "vapour_pressure_deficit_kPa",
                                    "heat_index_C",
                                    "heat_index_F"};
const QStringList kFlagColumns = {"dew_point", "humidity_clamped", "dew_point_computed",
                                  "corrected"};

// Each number and flag column of the opened sheet against the CSV's own text: a number where
// the file has one (the same number), nothing where it has none, yes/no as text. The CSV's items
// in these files hold no separator, so a plain split reads it.
QStringList CellProblems(const TSheet& sheet, const QString& csvPath) {
    QFile file(csvPath);
    if (!file.open(QIODevice::ReadOnly))
        return {"cannot read " + csvPath};
    QList<QByteArray> lines = file.readAll().mid(3).split('\n');
    const char separator = lines.value(0).contains(';') ? ';' : ',';
    const QList<QByteArray> names = lines.takeFirst().trimmed().split(separator);
    QStringList problems;
    int checked = 0;
    for (qsizetype r = 0; r < lines.size() && r + 1 < sheet.size(); ++r) {
        const QList<QByteArray> items = lines[r].trimmed().split(separator);
        const QList<TCell>& row = sheet[r + 1];
        for (qsizetype c = 0; c < names.size() && c < items.size(); ++c) {
            const QString name = QString::fromLatin1(names[c]);
            const QString text = QString::fromUtf8(items[c]);
            const TCell got = c < row.size() ? row[c] : TCell{};
            const QString where =
                QStringLiteral("row %1 %2 \"%3\" opened as %4 \"%5\"")
                    .arg(r + 2)
                    .arg(name, text, got.type.isEmpty() ? "empty" : got.type, got.text);
            if (kNumberColumns.contains(name)) {
                ++checked;
                bool ok = text.isEmpty();
                if (!text.isEmpty()) {
                    const double value = QString(text).replace(',', '.').toDouble(&ok);
                    ok = ok && got.type == "float" && qAbs(got.value - value) < 1e-9;
                } else {
                    ok = got.type.isEmpty();
                }
                if (!ok)
                    problems << where;
            } else if (kFlagColumns.contains(name)) {
                if (got.type != "string" || got.text != text || (text != "yes" && text != "no"))
                    problems << where;
            }
        }
    }
    if (checked == 0)
        problems << "no number column checked";
    return problems;
}

// The program's CSVs of celsius.hex, written in `locale`: name -> path.
QList<QPair<QString, QString>> WriteCsvs(const QDir& dir, const QString& locale) {
    const QProcessEnvironment environment = LocaleEnvironment(locale);
    const QString replay = "--simulate=" + ReplayFixture("celsius.hex");
    // A calibration that gives negative corrected temperatures and a humidity held at 100 %RH.
    const QString calibration = dir.filePath("loggers.ini");
    QFile ini(calibration);
    EXPECT_TRUE(ini.open(QIODevice::WriteOnly) &&
                ini.write("[lab-1.calibration]\nhumidity-offset=54.5\n"
                          "temperature-offset=-0.5\n") > 0);
    ini.close();
    const QList<TCliResult> runs =
        RunClis({{"read", "--format", "csv", replay},
                 {"record", "--out", dir.filePath("record.csv"), replay},
                 {"record", "--out", dir.filePath("table.txt"), replay},
                 {"record", "--out", dir.filePath("derived.csv"), "--derived", "--name", "lab-1",
                  "--calibration", calibration, replay}},
                environment);
    for (const TCliResult& run : runs)
        EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    const TCliResult& read = runs[0];
    QFile readCsv(dir.filePath("read.csv"));
    EXPECT_TRUE(readCsv.open(QIODevice::WriteOnly) && readCsv.write(read.out) == read.out.size());
    readCsv.close();
    const TCliResult convert =
        RunCli({"convert", dir.filePath("table.txt"), dir.filePath("export.csv")}, environment);
    EXPECT_EQ(convert.exitCode, 0) << convert.err.constData();
    return {{"read --format csv", dir.filePath("read.csv")},
            {"record --out x.csv", dir.filePath("record.csv")},
            {"convert x.txt x.csv", dir.filePath("export.csv")},
            {"record --out x.csv --derived --calibration", dir.filePath("derived.csv")}};
}

struct TLocaleCase {
    const char* locale;
    char separator;   // what the program's rule gives this locale
    int languageCode; // for Calc's number recognition (1033 English US, 1031 German)
};

void PrintTo(const TLocaleCase& example, std::ostream* out) {
    *out << example.locale;
}

class CalcOpensCsv : public testing::TestWithParam<TLocaleCase> {};

// Calc's import as a user of that locale runs it: the separator of the locale's rule, UTF-8, the
// locale's numbers, and special numbers (dates, times) detected, as the import dialog offers.
TEST_P(CalcOpensCsv, NumbersAsNumbersAndTheLoggerTimeAsText) {
    RX47_NEED_TOOL(soffice, "soffice", "libreoffice-calc-nogui");
    const TLocaleCase& example = GetParam();
    RX47_NEED_LOCALE(example.locale);
    QTemporaryDir temporary;
    const QDir dir(temporary.path());
    const auto files = WriteCsvs(dir, QString::fromLatin1(example.locale));
    QStringList arguments{"-env:UserInstallation=" +
                              QUrl::fromLocalFile(dir.filePath("profile")).toString(),
                          "--headless",
                          "--norestore",
                          QStringLiteral("--infilter=CSV:%1,34,76,1,,%2,false,true")
                              .arg(int(example.separator))
                              .arg(example.languageCode),
                          "--convert-to",
                          "fods",
                          "--outdir",
                          dir.filePath("calc")};
    for (const auto& file : files)
        arguments << file.second;
    const TCliResult calc = RunTool(soffice, arguments, {}, std::chrono::seconds(180),
                                    LocaleEnvironment(QString::fromLatin1(example.locale)));
    ASSERT_EQ(calc.exitCode, 0) << calc.out.constData() << calc.err.constData();
    for (const auto& file : files) {
        const QString opened =
            dir.filePath("calc/" + QFileInfo(file.second).completeBaseName() + ".fods");
        const TSheet sheet = ReadFods(opened);
        const QStringList problems = SheetProblems(sheet) + CellProblems(sheet, file.second);
        QFile csv(file.second);
        csv.open(QIODevice::ReadOnly);
        EXPECT_TRUE(problems.isEmpty())
            << file.first.toStdString() << " in " << example.locale << ":\n  "
            << problems.join("\n  ").toStdString() << "\n--- the file:\n"
            << csv.readAll().constData();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Locales, CalcOpensCsv,
    testing::Values(TLocaleCase{"en_US.UTF-8", ',', 1033}, TLocaleCase{"de_DE.UTF-8", ';', 1031}),
    [](const testing::TestParamInfo<TLocaleCase>& example) {
        return QString::fromLatin1(example.param.locale).section('.', 0, 0).toStdString();
    });

// ssconvert opens comma-separated files without a dialog (semicolons need its import assistant,
// which has no headless form), so it reads the English files.
TEST(GnumericOpensCsv, NumbersAsNumbersAndTheLoggerTimeAsText) {
    RX47_NEED_TOOL(ssconvert, "ssconvert", "gnumeric");
    RX47_NEED_LOCALE("en_US.UTF-8");
    QTemporaryDir temporary;
    const QDir dir(temporary.path());
    const QProcessEnvironment environment = LocaleEnvironment("en_US.UTF-8");
    for (const auto& file : WriteCsvs(dir, "en_US.UTF-8")) {
        // Saved as OpenDocument, which keeps each formula's result beside it.
        const QString opened = file.second + ".ods";
        const TCliResult convert =
            RunTool(ssconvert, {file.second, opened}, {}, std::chrono::seconds(60), environment);
        ASSERT_EQ(convert.exitCode, 0) << convert.out.constData() << convert.err.constData();
        const TSheet sheet = ReadOds(opened);
        const QStringList problems = SheetProblems(sheet) + CellProblems(sheet, file.second);
        QFile csv(file.second);
        csv.open(QIODevice::ReadOnly);
        EXPECT_TRUE(problems.isEmpty())
            << file.first.toStdString() << ":\n  " << problems.join("\n  ").toStdString()
            << "\n--- the file:\n"
            << csv.readAll().constData();
    }
}

} // namespace
