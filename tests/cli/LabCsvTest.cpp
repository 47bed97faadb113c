// CSV with --derived and --calibration: the same names and numbers as the JSON lines of the same
// readings, `record` continuing only a file with the same columns, and `convert` reading such a
// file back to the logger's own values and saying so.

#include "CliTestSupport.h"

#include "cli/ExitCodes.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Temperatures and dew points in turn, one in degF.
const QString kMixedReplay = QStringLiteral("--simulate=" RX47_FIXTURES_DIR "/sim/dew-point.hex");

QByteArray LabCsvRead(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class LabCsvTest : public ::testing::Test {
protected:
    void SetUp() override {
        QFile file(Path("loggers.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // +49.5 %RH takes the readings of 50.6 %RH and more past 100 %RH: held there, flagged.
        file.write("[lab-1.calibration]\nhumidity-offset=49.5\ntemperature-offset=-0.5\n");
    }
    QString Path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }
    QStringList LabOptions() const {
        return {"--derived", "--name", "lab-1", "--calibration", Path("loggers.ini")};
    }
    QTemporaryDir dir_;
};

// The rows of a CSV whose items hold no separator, by the header's names.
QList<QMap<QString, QString>> CsvRows(const QByteArray& bytes) {
    QList<QByteArray> lines = bytes.mid(3).split('\n');
    const QList<QByteArray> names = lines.takeFirst().trimmed().split(',');
    QList<QMap<QString, QString>> rows;
    for (const QByteArray& line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        const QList<QByteArray> items = line.trimmed().split(',');
        EXPECT_EQ(items.size(), names.size()) << line.constData();
        QMap<QString, QString> row;
        for (qsizetype i = 0; i < qMin(items.size(), names.size()); ++i)
            row[QString::fromLatin1(names[i])] = QString::fromUtf8(items[i]);
        rows.append(row);
    }
    return rows;
}

TEST_F(LabCsvTest, CsvCarriesWhatJsonLinesCarryUnderTheSameNames) {
    const TCliRun jsonl =
        RunCliSimulated(QStringList{"read", "--format", "jsonl", kMixedReplay} + LabOptions());
    const TCliRun csv =
        RunCliSimulated(QStringList{"read", "--format", "csv", kMixedReplay} + LabOptions());
    ASSERT_EQ(jsonl.exitCode, kExitOk) << jsonl.err.constData();
    ASSERT_EQ(csv.exitCode, kExitOk) << csv.err.constData();
    const QList<QByteArray> objects = jsonl.out.trimmed().split('\n');
    const QList<QMap<QString, QString>> rows = CsvRows(csv.out);
    ASSERT_EQ(rows.size(), objects.size());
    ASSERT_EQ(rows.size(), 18);
    int computed = 0, own = 0, clamped = 0;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QJsonObject object = QJsonDocument::fromJson(objects[i]).object();
        const QMap<QString, QString>& row = rows[i];
        SCOPED_TRACE(objects[i].toStdString());
        // Every key of the JSON object is a column, with the same number or flag.
        for (auto key = object.begin(); key != object.end(); ++key) {
            ASSERT_TRUE(row.contains(key.key())) << key.key().toStdString();
            const QString cell = row[key.key()];
            if (key->isDouble()) {
                EXPECT_DOUBLE_EQ(cell.toDouble(), key->toDouble()) << key.key().toStdString();
            } else if (key->isNull()) {
                EXPECT_EQ(cell, QString()) << key.key().toStdString();
            } else if (key->isBool()) {
                EXPECT_EQ(cell, key->toBool() ? "yes" : "no") << key.key().toStdString();
            }
        }
        computed += object["dew_point_computed"].toBool() ? 1 : 0;
        own += object["dew_point"].toBool() ? 1 : 0;
        clamped += object["humidity_clamped"].toBool() ? 1 : 0;
        EXPECT_EQ(row["corrected"], "yes");
    }
    // Both kinds of reading and a clamped humidity are among them.
    EXPECT_EQ(computed, 8);
    EXPECT_EQ(own, 10);
    EXPECT_GT(clamped, 0);
}

TEST_F(LabCsvTest, RecordContinuesOnlyAFileWithTheSameColumns) {
    const QString derived = Path("derived.csv"), plain = Path("plain.csv");
    const QStringList limit{"--limit", "2", kMixedReplay};
    TCliRun run = RunCliSimulated(QStringList{"record", "--out", derived} + limit + LabOptions());
    ASSERT_EQ(run.exitCode, kExitOk) << run.err.constData();
    run = RunCliSimulated(QStringList{"record", "--out", plain, "--name", "lab-1"} + limit);
    ASSERT_EQ(run.exitCode, kExitOk) << run.err.constData();
    const QByteArray derivedBytes = LabCsvRead(derived), plainBytes = LabCsvRead(plain);
    EXPECT_TRUE(derivedBytes.contains(",name,humidity_corrected,")) << derivedBytes.constData();

    // The same options go on, numbered on.
    run = RunCliSimulated(QStringList{"record", "--out", derived} + limit + LabOptions());
    ASSERT_EQ(run.exitCode, kExitOk) << run.err.constData();
    const QList<QMap<QString, QString>> rows = CsvRows(LabCsvRead(derived));
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[3]["no"], "4");
    EXPECT_EQ(rows[3]["corrected"], "yes");

    const QByteArray derivedNow = LabCsvRead(derived);
    const struct {
        QString file;
        QStringList options;
        const char* has;
        const char* writes;
    } refusals[] = {
        {derived,
         {"--name", "lab-1"},
         "the corrected values and the derived quantities",
         "no extra columns"},
        {derived,
         {"--derived"},
         "the corrected values and the derived quantities",
         "the derived quantities"},
        {plain, LabOptions(), "no extra columns",
         "the corrected values and the derived quantities"},
    };
    for (const auto& r : refusals) {
        run = RunCliSimulated(QStringList{"record", "--out", r.file} + limit + r.options);
        EXPECT_EQ(run.exitCode, kExitFailed);
        EXPECT_EQ(run.err, QStringLiteral("rx47-cli: %1: its columns differ from this run's (the "
                                          "file has %2, this run writes %3); not continued: use "
                                          "the file's options (--derived, --calibration) or "
                                          "another file\n")
                               .arg(r.file, QLatin1String(r.has), QLatin1String(r.writes))
                               .toLocal8Bit());
    }
    EXPECT_EQ(LabCsvRead(derived), derivedNow);
    EXPECT_EQ(LabCsvRead(plain), plainBytes);
}

TEST_F(LabCsvTest, ConvertReadsTheLoggersOwnValuesAndSaysTheRestIsNotKept) {
    const QStringList limit{"--limit", "3", kMixedReplay};
    TCliRun run =
        RunCliSimulated(QStringList{"record", "--out", Path("derived.csv")} + limit + LabOptions());
    ASSERT_EQ(run.exitCode, kExitOk) << run.err.constData();
    run = RunCliSimulated(QStringList{"record", "--out", Path("plain.csv"), "--name", "lab-1"} +
                          limit);
    ASSERT_EQ(run.exitCode, kExitOk) << run.err.constData();

    for (const char* out : {"derived.txt", "derived-again.csv"}) {
        run = RunCliInProcess({"convert", Path("derived.csv"), Path(out)});
        EXPECT_EQ(run.exitCode, kExitOk) << run.err.constData();
        EXPECT_EQ(run.err, "rx47-cli: " + Path("derived.csv").toLocal8Bit() +
                               ": the columns of the corrected values and the derived quantities "
                               "are not kept (3 of 3 records had corrected values); the records "
                               "hold the logger's own values\n");
    }
    for (const char* out : {"plain.txt", "plain-again.csv"}) {
        run = RunCliInProcess({"convert", Path("plain.csv"), Path(out)});
        EXPECT_EQ(run.exitCode, kExitOk) << run.err.constData();
        EXPECT_TRUE(run.err.isEmpty()) << run.err.constData();
    }
    EXPECT_EQ(LabCsvRead(Path("derived.txt")), LabCsvRead(Path("plain.txt")));
    EXPECT_EQ(LabCsvRead(Path("derived-again.csv")), LabCsvRead(Path("plain-again.csv")));
}

// Where the output has no place for them and no --metrics shows them, the options would do
// nothing: refused before the cable is touched, nothing written.
TEST_F(LabCsvTest, OptionsThatWouldDoNothingAreRefused) {
    const struct {
        QStringList arguments;
        const char* where;
    } cases[] = {
        {{"read", "--count", "1", "--derived"}, "--format tsv has no place for them"},
        {{"read", "--count", "1", "--format", "tsv", "--name", "lab-1", "--calibration",
          Path("loggers.ini")},
         "--format tsv has no place for them"},
        {{"record", "--out", Path("table.txt"), "--derived"},
         "a text table or data packet has no place for them"},
        {{"record", "--out", Path("packet.xml"), "--derived"},
         "a text table or data packet has no place for them"},
    };
    for (const auto& c : cases) {
        const TCliRun run = RunCliSimulated(c.arguments + QStringList{kMixedReplay});
        EXPECT_EQ(run.exitCode, kExitUsage) << c.where;
        EXPECT_TRUE(run.err.contains(c.where)) << run.err.constData();
        EXPECT_TRUE(run.out.isEmpty());
    }
    EXPECT_FALSE(QFile::exists(Path("table.txt")));
    EXPECT_FALSE(QFile::exists(Path("packet.xml")));
}

} // namespace
