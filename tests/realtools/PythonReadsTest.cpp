// What a Python user gets from `read --format jsonl` and `read --format csv` of a replay in which
// temperatures and dew points alternate: each reading's quantity under its own key, numbers as
// numbers, and times to the millisecond with their offset, so readings half a second apart never
// share one.

#include "RealTools.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// dew-point.hex reading by reading: the key its quantity must be under, and the value.
struct TQuantity {
    const char* key;
    double value;
};
QList<TQuantity> DewPointReplayQuantities() {
    QList<TQuantity> quantities;
    for (int i = 0; i < 8; ++i) {
        quantities.append({"temperature_C", 21.1 + i / 10.0});
        quantities.append({"dew_point_C", 8.1 + i / 10.0});
    }
    quantities.append({"dew_point_F", 47.3});
    quantities.append({"dew_point_C", 8.9});
    return quantities;
}
const char* const kQuantityKeys[] = {"temperature_C", "temperature_F", "dew_point_C",
                                     "dew_point_F"};

TEST(Python, ReadsEachQuantityUnderItsOwnKeyWithMillisecondTimes) {
    if (RunTool("/usr/bin/python3", {"-c", "import csv, json"}).exitCode != 0) {
        if (ToolsRequired())
            FAIL() << "/usr/bin/python3 is not installed (Debian package python3)";
        GTEST_SKIP() << "/usr/bin/python3 is not installed (Debian package python3)";
    }
    RX47_NEED_LOCALE("en_US.UTF-8");
    QTemporaryDir dir;
    const QString replay = "--simulate=" + ReplayFixture("dew-point.hex");
    const QList<TCliResult> runs =
        RunClis({{"read", "--format", "jsonl", replay}, {"read", "--format", "csv", replay}},
                LocaleEnvironment("en_US.UTF-8"));
    const char* const names[] = {"readings.jsonl", "readings.csv"};
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(runs[i].exitCode, 0) << runs[i].err.constData();
        QFile file(dir.filePath(names[i]));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(runs[i].out);
    }
    const TCliResult python =
        RunTool("/usr/bin/python3", {QStringLiteral(RX47_REALTOOLS_DIR "/read_readings.py"),
                                     dir.filePath(names[0]), dir.filePath(names[1])});
    ASSERT_EQ(python.exitCode, 0) << python.err.constData();
    const QJsonObject got = QJsonDocument::fromJson(python.out).object();
    for (const QJsonValue& problem : got.value("problems").toArray())
        ADD_FAILURE() << problem.toString().toStdString();

    const QList<TQuantity> expected = DewPointReplayQuantities();
    const QJsonArray lines = got.value("jsonl").toArray();
    const QJsonArray rows = got.value("csv").toArray();
    ASSERT_EQ(lines.size(), expected.size());
    ASSERT_EQ(rows.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const QJsonObject line = lines[i].toObject();
        const QJsonObject row = rows[i].toObject();
        const std::string where =
            QStringLiteral("reading %1: %2 | %3")
                .arg(i + 1)
                .arg(QString::fromUtf8(QJsonDocument(line).toJson(QJsonDocument::Compact)),
                     QString::fromUtf8(QJsonDocument(row).toJson(QJsonDocument::Compact)))
                .toStdString();
        for (const char* key : kQuantityKeys) {
            if (qstrcmp(key, expected[i].key) == 0) {
                EXPECT_TRUE(line.value(key).isDouble()) << key << ", " << where;
                EXPECT_NEAR(line.value(key).toDouble(), expected[i].value, 1e-9) << where;
                EXPECT_NEAR(row.value(key).toString().toDouble(), expected[i].value, 1e-9) << where;
            } else {
                EXPECT_FALSE(line.contains(key)) << key << ", " << where;
                EXPECT_TRUE(row.value(key).toString().isEmpty()) << key << ", " << where;
            }
        }
        EXPECT_TRUE(line.value("humidity").isDouble()) << where;
    }
    // Half a second apart, each reading keeps a time of its own.
    const QJsonArray times = got.value("times").toArray();
    EXPECT_EQ(times.size(), 2 * expected.size());
    QSet<double> distinct;
    for (qsizetype i = 0; i < lines.size() && i < times.size(); ++i)
        distinct.insert(times[i].toDouble());
    EXPECT_EQ(distinct.size(), lines.size());
}

// With --derived and --calibration, Python's csv module finds every key of a JSON line under the
// same name in the CSV, the same number (float() of the cell), null as an empty cell, true and
// false as yes and no.
TEST(Python, ReadsTheDerivedAndCorrectedColumnsUnderTheJsonNames) {
    if (RunTool("/usr/bin/python3", {"-c", "import csv, json"}).exitCode != 0) {
        if (ToolsRequired())
            FAIL() << "/usr/bin/python3 is not installed (Debian package python3)";
        GTEST_SKIP() << "/usr/bin/python3 is not installed (Debian package python3)";
    }
    RX47_NEED_LOCALE("en_US.UTF-8");
    QTemporaryDir dir;
    const QString ini = dir.filePath("loggers.ini");
    QFile iniFile(ini);
    ASSERT_TRUE(iniFile.open(QIODevice::WriteOnly));
    iniFile.write("[lab-1.calibration]\nhumidity-offset=49.5\ntemperature-offset=-0.5\n");
    iniFile.close();
    const QString replay = "--simulate=" + ReplayFixture("dew-point.hex");
    const QStringList lab{"--derived", "--name", "lab-1", "--calibration", ini};
    const QList<TCliResult> runs = RunClis({QStringList{"read", "--format", "jsonl", replay} + lab,
                                            QStringList{"read", "--format", "csv", replay} + lab},
                                           LocaleEnvironment("en_US.UTF-8"));
    const char* const names[] = {"lab.jsonl", "lab.csv"};
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(runs[i].exitCode, 0) << runs[i].err.constData();
        QFile file(dir.filePath(names[i]));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(runs[i].out);
    }
    const TCliResult python =
        RunTool("/usr/bin/python3", {QStringLiteral(RX47_REALTOOLS_DIR "/read_readings.py"),
                                     dir.filePath(names[0]), dir.filePath(names[1])});
    ASSERT_EQ(python.exitCode, 0) << python.err.constData();
    const QJsonObject got = QJsonDocument::fromJson(python.out).object();
    for (const QJsonValue& problem : got.value("problems").toArray())
        ADD_FAILURE() << problem.toString().toStdString();
    const QJsonArray lines = got.value("jsonl").toArray();
    const QJsonArray rows = got.value("csv").toArray();
    ASSERT_EQ(lines.size(), 18);
    ASSERT_EQ(rows.size(), lines.size());
    int numbers = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QJsonObject line = lines[i].toObject();
        const QJsonObject row = rows[i].toObject();
        for (auto key = line.begin(); key != line.end(); ++key) {
            const std::string where =
                QStringLiteral("reading %1, %2: %3 | csv %4")
                    .arg(i + 1)
                    .arg(key.key(), QJsonDocument(line).toJson(QJsonDocument::Compact),
                         QJsonDocument(row).toJson(QJsonDocument::Compact))
                    .toStdString();
            ASSERT_TRUE(row.contains(key.key())) << where;
            const QString cell = row.value(key.key()).toString();
            if (key->isDouble()) {
                bool ok = false;
                EXPECT_EQ(cell.toDouble(&ok), key->toDouble()) << where;
                EXPECT_TRUE(ok) << where;
                ++numbers;
            } else if (key->isNull()) {
                EXPECT_TRUE(cell.isEmpty()) << where;
            } else if (key->isBool()) {
                EXPECT_EQ(cell, key->toBool() ? "yes" : "no") << where;
            }
        }
    }
    EXPECT_GT(numbers, 5 * lines.size());
}

} // namespace
