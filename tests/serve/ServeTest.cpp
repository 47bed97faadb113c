// rx47-cli serve on a simulated bus: cables named and connected as they come, journals per
// logger kept across unplug and plug, the settings file's problems with their lines, and three
// loggers plugged and unplugged a thousand times in random order without a reading in the wrong
// journal.

#include "CliTestSupport.h"

#include "cli/CliEnvironment.h"
#include "cli/CliOutput.h"
#include "cli/ExitCodes.h"
#include "cli/MetricsMerge.h"
#include "cli/ReadingFormats.h"
#include "cli/ServeConfig.h"
#include "cli/ServeService.h"
#include "records/AuditLog.h"
#include "records/ChainKey.h"
#include "records/ChainVerify.h"
#include "sim/SimCableOnBus.h"
#include "sim/SimPluggedCable.h"
#include "support/TestFiles.h"
#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>

namespace {

// Fixed decimal separator handed to the environment, so the expected texts below, such as
// "20.0%RH" and "18.50", are written with a point however the separator would otherwise be chosen.
QByteArray ServePointSep() {
    return ".";
}

// What the service told its observers.
struct TSeen : IServeObserver {
    // A later add of the same logger name overwrites the folder, so this map holds the last folder
    // announced for each logger.
    void LoggerAdded(const QString& logger, const QString& folder) override {
        folders[logger] = folder;
    }
    // Counts link changes per logger. After one unplug and return, the tests expect downs 1 and
    // ups 2: the first connection plus the return.
    void LoggerLink(const QString& logger, bool up) override { (up ? ups : downs)[logger]++; }
    // Every reading goes into readings. Only readings with a positive number also go into
    // recorded. The tests wait on recorded where journaled, numbered readings are needed, and on
    // readings for a logger whose journal cannot be written.
    void LoggerReading(const QString& logger, const TReading& reading, int32_t no) override {
        readings[logger].push_back(reading);
        if (no > 0)
            recorded[logger].push_back(no);
    }
    // operator[] on these maps inserts an empty entry, so the tests can read counts of loggers not
    // seen yet. Where only presence matters, they use count() so that the check itself adds no
    // entry.
    std::map<QString, QString> folders;
    std::map<QString, int> ups, downs;
    std::map<QString, std::vector<TReading>> readings;
    std::map<QString, std::vector<int32_t>> recorded;
};

// The records of a logger's journals: "No Time %RH Temp", one string each, oldest file first.
QStringList JournalRecords(const QString& folder, int* files = nullptr) {
    // Only lines with exactly six tab-separated fields count as records. The first line of each
    // file is skipped, and so is the empty piece after the final newline. Each record keeps its
    // first four fields, e.g. "1 16:32 20.0%RH 10.0".
    QStringList records;
    const QStringList names = QDir(folder).entryList({"rx47-*.txt"}, QDir::Files, QDir::Name);
    // The caller may pass null when it does not need the file count.
    if (files)
        *files = int(names.size());
    for (const QString& name : names) {
        // Each file is read whole and split on '\n'. Trimming each line below removes a trailing
        // '\r' or spaces before the tab split.
        const QList<QByteArray> lines = ReadAll(QDir(folder).filePath(name)).split('\n');
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QList<QByteArray> fields = lines[i].trimmed().split('\t');
            if (fields.size() == 6)
                records << QString::fromLatin1(fields.mid(0, 4).join(' '));
        }
    }
    return records;
}

// Frames of logger `tag` (its humidity's tens digit), each different from the one before.
TReplayFrames TaggedFrames(int tag, int count) {
    // The thousands, hundreds, tens and units digits of n, and n/10000 modulo 64, go into each
    // frame. For n = 12345 the digit arguments are 2, 3, 4, 5 and the next-to-last is 0x11. Up to
    // 640000 frames therefore get distinct argument sets, and neighbours always differ in their
    // last digit.
    TReplayFrames frames;
    for (int n = 0; n < count; ++n)
        frames.Add(QByteArray::fromHex(FrameHex(tag, n / 1000 % 10, n / 100 % 10, 1, n / 10 % 10,
                                                n % 10, 0, 0, 0x10 + n / 10000 % 64, 0x20)),
                   uint32_t(n + 1));
    return frames;
}

// Wires the environment to a buffered output and the simulated bus, and points the state folder at
// a fresh temporary directory where journals and the audit log are written. cables is declared
// after bus, so its cables are destroyed before the bus they were built with.
class ServeTest : public ::testing::Test {
protected:
    // dir is declared first, so its path is valid when it is copied into the settings here.
    ServeTest() {
        environment.output = &output;
        environment.hidPlatform = &bus;
        environment.decimalSepQuery = ServePointSep;
        settings.stateFolder = dir.path();
    }

    // A cable on port 1-1.N whose logger replays `frames`.
    TSimPluggedCable& AddCable(int port, TReplayFrames frames, bool plug = true,
                               TSimOpenFailure failure = TSimOpenFailure::None) {
        // Instant pacing lets a logger deliver its replayed frames without simulated delays, so
        // the waits below end quickly.
        auto cable = std::make_shared<TSimSerialCable>(TSimCablePacing::Instant());
        cable->SetReplayFrames(std::move(frames));
        TSimCableOptions options;
        // The logger behind port "1-1.N" is named "usb-1-1.N" unless the settings name it, as the
        // tests expect.
        options.usbPort = "1-1." + QByteArray::number(port);
        TSimHidInterface description = SimCableInterface(cable, options);
        // A non-None failure makes opening this cable fail, so the refusal path can be exercised
        // while the cable is still on the bus.
        description.openFailure = failure;
        // The vector holds unique_ptrs, so the reference returned below stays valid when later
        // cables make the vector grow.
        cables.push_back(std::make_unique<TSimPluggedCable>(bus, cable, std::move(description)));
        // With plug false the cable exists but stays off the bus until a test plugs it.
        if (plug)
            cables.back()->Plug();
        return *cables.back();
    }

    // The observer is added before Start so that no announcement made during start-up is missed.
    // ASSERT_TRUE here only returns from this helper, so a failed start is reported and the
    // calling test goes on.
    void Start(TServeService& service) {
        service.AddObserver(&seen);
        QString error;
        ASSERT_TRUE(service.Start(error)) << error.toStdString();
    }

    QTemporaryDir dir;
    TSimHidBus bus;
    std::vector<std::unique_ptr<TSimPluggedCable>> cables;
    TBufferOutput output;
    TCliEnvironment environment;
    TServeSettings settings;
    TSeen seen;
};

// Cable 2 is named greenhouse because its port matches the settings; cable 1 falls back to its
// port name. Each logger journals into its own folder under the state folder.
TEST_F(ServeTest, NamesCablesBySettingsElsePortAndJournalsEachInItsFolder) {
    TServeLoggerSettings greenhouse;
    greenhouse.name = "greenhouse";
    greenhouse.port = "usb-1-1.2";
    settings.loggers.push_back(greenhouse);
    AddCable(1, TaggedFrames(1, 3));
    AddCable(2, TaggedFrames(2, 3));
    {
        // The service lives in this block, so leaving it ends the service and closes its journals
        // before the files are checked below.
        TServeService service(environment, settings);
        Start(service);
        ASSERT_TRUE(WaitUntil([&] {
            return seen.recorded["usb-1-1.1"].size() == 3 &&
                   seen.recorded["greenhouse"].size() == 3;
        }));
        // The status text begins with the connected count out of all loggers: 26 characters up to
        // the list that follows.
        EXPECT_EQ(service.StatusText().left(26), "2 of 2 loggers connected: ");
    }
    EXPECT_EQ(seen.folders["greenhouse"], QDir(dir.path()).filePath("greenhouse"));
    int files = 0;
    const QStringList records = JournalRecords(dir.filePath("greenhouse"), &files);
    EXPECT_EQ(files, 1);
    ASSERT_EQ(records.size(), 3);
    // Tag 2 shows as the tens digit of the humidity, 20.0, which marks the record as greenhouse's.
    EXPECT_EQ(records[0], "1 16:32 20.0%RH 10.0");
    EXPECT_EQ(JournalRecords(dir.filePath("usb-1-1.1")).size(), 3);
    // Ended cleanly: the journal is named as ended by Exit.
    EXPECT_EQ(QDir(dir.filePath("greenhouse")).entryList({"*-exit.txt"}).size(), 1);
    // The <5>, <4> and <3> prefixes mark the level of each message line on the error stream.
    EXPECT_TRUE(output.err.contains("<5>greenhouse: connected to the interface cable usb-1-1.2\n"))
        << output.err.constData();
}

// After an unplug the logger must come back into its one journal, with numbers going on from where
// they stopped rather than starting again.
TEST_F(ServeTest, UnpluggedCableComesBackIntoTheSameJournalWithNumberingOn) {
    TSimPluggedCable& cable = AddCable(1, TaggedFrames(1, 6));
    // One unplug entry is given, and the test then expects exactly one unplug, one down and two
    // ups.
    cable.FollowUnplugs({{3, std::chrono::milliseconds(800)}});
    TServeService service(environment, settings);
    Start(service);
    ASSERT_TRUE(WaitUntil([&] { return seen.recorded["usb-1-1.1"].size() == 6; }));
    EXPECT_EQ(cable.TimesUnplugged(), 1);
    EXPECT_EQ(seen.downs["usb-1-1.1"], 1);
    EXPECT_EQ(seen.ups["usb-1-1.1"], 2);
    EXPECT_EQ(seen.recorded["usb-1-1.1"], (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
    // The service is stopped explicitly, and its journal is closed before the folder is read.
    service.Stop();
    int files = 0;
    const QStringList records = JournalRecords(dir.filePath("usb-1-1.1"), &files);
    EXPECT_EQ(files, 1);
    ASSERT_EQ(records.size(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(records[i].startsWith(QString::number(i + 1) + ' '))
            << records[i].toStdString();
    EXPECT_TRUE(output.err.contains("<4>usb-1-1.1: the interface cable usb-1-1.1 was lost "
                                    "(unplugged); waiting for it to come back\n"));
    EXPECT_TRUE(output.err.contains("<5>usb-1-1.1: the interface cable usb-1-1.1 is back after "));
}

// 200000 frames per logger keep every cable supplied with readings through the storm and the wait
// after it.
TEST_F(ServeTest, ThreeLoggersPluggedAndUnpluggedAThousandTimesKeepTheirReadingsApart) {
    for (int i = 1; i <= 3; ++i)
        AddCable(i, TaggedFrames(i, 200000));
    TServeService service(environment, settings);
    Start(service);
    // The fixed seed makes the sequence of cables toggled and pauses taken the same on every run,
    // so a failure can be repeated.
    std::mt19937 random(2512);
    for (int step = 0; step < 1000; ++step) {
        // Each step toggles one randomly chosen cable: it is unplugged if present, else plugged.
        TSimPluggedCable& cable = *cables[random() % 3];
        if (cable.IsPlugged())
            cable.Unplug();
        else
            cable.Plug();
        QElapsedTimer pause;
        pause.start();
        // The pause is 0 to 3 ms. The do-while pumps events at least once even at 0, so the
        // service sees each toggle's bus change.
        const int ms = int(random() % 4);
        do
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        while (pause.elapsed() < ms);
    }
    // Every cable is plugged at the end, so all three must be read again before the journals are
    // checked.
    for (auto& cable : cables)
        cable->Plug();
    // Reading counts taken at the end of the storm. Each logger must then deliver ten more, which
    // shows it reconnected.
    std::map<QString, size_t> before;
    for (int i = 1; i <= 3; ++i)
        before[QStringLiteral("usb-1-1.%1").arg(i)] =
            seen.readings[QStringLiteral("usb-1-1.%1").arg(i)].size();
    // Every logger is read again after the storm.
    ASSERT_TRUE(WaitUntil([&] {
        for (const auto& [name, count] : before)
            if (seen.readings[name].size() < count + 10)
                return false;
        return true;
    }));
    service.Stop();

    // Exactly three loggers were seen: no reading was attributed to a fourth name.
    EXPECT_EQ(seen.readings.size(), 3u);
    for (int i = 1; i <= 3; ++i) {
        const QString name = QStringLiteral("usb-1-1.%1").arg(i);
        const QStringList records = JournalRecords(dir.filePath(name));
        SCOPED_TRACE(name.toStdString());
        // Every reading the service took is in its logger's journal, in order, numbered on.
        ASSERT_EQ(size_t(records.size()), seen.readings[name].size());
        std::set<QString> distinct;
        for (qsizetype n = 0; n < records.size(); ++n) {
            const QStringList fields = records[n].split(' ');
            // Journal numbers run from 1 with no gap or repeat across every unplug.
            ASSERT_EQ(fields[0], QString::number(n + 1));
            // The logger's own tag, never another's.
            ASSERT_EQ(fields[2].left(1), QString::number(i)) << records[n].toStdString();
            // The journaled humidity equals the observer's reading at the same index, so the
            // journal keeps the order in which readings were taken.
            ASSERT_EQ(fields[2].toLatin1(), seen.readings[name][size_t(n)].Humidity);
            // Time, humidity and temperature together must never repeat. This relies on
            // TaggedFrames giving each frame its own values, so a reading journaled twice would
            // show here.
            ASSERT_TRUE(distinct.insert(fields.mid(1).join(' ')).second)
                << "doubled: " << records[n].toStdString();
        }
        // Over 1000 toggles among three cables, each logger must have been seen going down many
        // times, not just a handful.
        EXPECT_GT(seen.downs[name], 50);
    }
}

// Cable 1 refuses to open, and logger 3 cannot create its journal folder. Each problem must be
// reported exactly once, while logger 2 and logger 3's readings go on.
TEST_F(ServeTest, RefusedCableAndUnwritableJournalAreSaidOnceWithTheFixAndTheOthersGoOn) {
    AddCable(1, TaggedFrames(1, 5), true, TSimOpenFailure::ReadWrite); // no permission
    AddCable(2, TaggedFrames(2, 5));
    AddCable(3, TaggedFrames(3, 5));
    // Logger 3's journal folder is a file.
    QFile blocker(dir.filePath("usb-1-1.3"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    // A plain file now occupies the path the service would use as logger 3's journal folder.
    blocker.close();
    TServeService service(environment, settings);
    Start(service);
    // Logger 3 is waited on through readings rather than recorded, because its readings cannot be
    // journaled.
    ASSERT_TRUE(WaitUntil([&] {
        return seen.recorded["usb-1-1.2"].size() == 5 && seen.readings["usb-1-1.3"].size() == 5;
    }));
    // A change of the bus does not say the refused cable again.
    cables[1]->Unplug();
    cables[1]->Plug();
    ASSERT_TRUE(WaitUntil([&] { return seen.ups["usb-1-1.2"] == 2; }));
    service.Stop();
    const QString err = QString::fromUtf8(output.err);
    // The refused cable's message, with its fix on the next check, appears once in spite of the
    // later bus change.
    EXPECT_EQ(err.count("<3>usb-1-1.1: cable usb-1-1.1: The USB interface cable (sim:"), 1)
        << err.toStdString();
    EXPECT_TRUE(err.contains("<3>Install the udev rule 70-rx47.rules"));
    EXPECT_EQ(err.count("<3>usb-1-1.3: the journal in " + dir.filePath("usb-1-1.3") +
                        " cannot be written ("),
              1);
    EXPECT_TRUE(err.contains("make the folder writable by the service's user"));
    // count() is used instead of operator[], which would insert an entry. No reading may come from
    // the refused cable.
    EXPECT_EQ(seen.readings.count("usb-1-1.1"), 0u);
    EXPECT_EQ(JournalRecords(dir.filePath("usb-1-1.2")).size(), 5);
}

// Offset -1.5 on the logger's 20.0 %RH gives 18.50 corrected, published as the ratio 0.185, i.e.
// 18.5 / 100. The journal keeps the raw 20.0.
TEST_F(ServeTest, CalibratedLoggerPublishesCorrectedAndDerivedValuesAndJournalsItsOwn) {
    TServeLoggerSettings greenhouse;
    greenhouse.name = "greenhouse";
    greenhouse.port = "usb-1-1.2";
    settings.loggers.push_back(greenhouse);
    settings.derived = true;
    TCalibration calibration;
    calibration.humidity = TCorrection::Offset(-1.5);
    calibration.certificate = "C-7";
    calibration.due = QDate(2026, 1, 31);
    settings.calibrations["greenhouse"] = calibration;
    // The clock is fixed to the day after the calibration's due date, so the overdue warning must
    // appear.
    environment.clock = [] { return QDateTime(QDate(2026, 2, 1), QTime(9, 0)); };
    AddCable(1, TaggedFrames(1, 3));
    AddCable(2, TaggedFrames(2, 3));
    TServeService service(environment, settings);
    Start(service);
    ASSERT_TRUE(WaitUntil([&] {
        return seen.recorded["usb-1-1.1"].size() == 3 && seen.recorded["greenhouse"].size() == 3;
    }));
    EXPECT_TRUE(output.err.contains("<4>greenhouse: calibration overdue: certificate C-7, due "
                                    "2026-01-31 (passed)\n"))
        << output.err.constData();

    // lab is the part holding derived and corrected values. It must be present when derived is on
    // or the logger has a calibration.
    const TMetricsState& calibrated = service.Loggers().at("greenhouse")->Metrics();
    ASSERT_TRUE(calibrated.last && calibrated.last->lab);
    const QByteArray json = JsonObject(*calibrated.last);
    // The uncorrected humidity stays in its own field next to the corrected one.
    EXPECT_TRUE(json.contains("\"humidity\":20.0")) << json.constData(); // the logger's own
    EXPECT_TRUE(json.contains("\"humidity_corrected\":18.50")) << json.constData();
    EXPECT_TRUE(json.contains("\"corrected\":true")) << json.constData();
    EXPECT_TRUE(json.contains("\"dew_point_computed\":true")) << json.constData();
    const QByteArray metrics = MetricsText(calibrated);
    EXPECT_TRUE(metrics.contains("rx47_corrected_relative_humidity_ratio{name=\"greenhouse\"} "
                                 "0.185"))
        << metrics.constData();
    EXPECT_TRUE(metrics.contains("rx47_computed_dew_point_celsius{name=\"greenhouse\"}"));

    // Without a calibration of its own: derived values only, and said uncorrected.
    const TMetricsState& plain = service.Loggers().at("usb-1-1.1")->Metrics();
    // With derived on, a logger without a calibration still gets lab values, but no corrected
    // field.
    ASSERT_TRUE(plain.last && plain.last->lab);
    const QByteArray plainJson = JsonObject(*plain.last);
    EXPECT_FALSE(plainJson.contains("humidity_corrected")) << plainJson.constData();
    EXPECT_TRUE(plainJson.contains("\"absolute_humidity_g_m3\":")) << plainJson.constData();

    // The journal keeps the logger's own humidity.
    service.Stop();
    const QStringList records = JournalRecords(dir.filePath("greenhouse"));
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(records[0], "1 16:32 20.0%RH 10.0");
}

// Each run is its own service, ended when the lambda returns. Run 1 records none to +1 at start.
// Run 2 starts with +1, unchanged, so only its reload to +2 is recorded. Run 3 starts with +2,
// unchanged again. Run 4 records +2 to none: three entries in all.
TEST_F(ServeTest, CalibrationsThatDifferFromTheLastRunAreAuditedAtStartAndOnReload) {
    TCalibration plus1;
    plus1.humidity = TCorrection::Offset(1);
    TCalibration plus2;
    plus2.humidity = TCorrection::Offset(2);
    const auto run = [&](const std::map<QString, TCalibration>& atStart,
                         std::optional<std::map<QString, TCalibration>> reloaded = {}) {
        settings.calibrations = atStart;
        TServeService service(environment, settings);
        Start(service);
        if (reloaded) {
            TServeSettings changed = settings;
            changed.calibrations = *reloaded;
            service.Reload(changed);
        }
    }; // each run ends with its entries written
    run({{"greenhouse", plus1}});
    run({{"greenhouse", plus1}}, std::map<QString, TCalibration>{{"greenhouse", plus2}});
    run({{"greenhouse", plus2}});
    run({});
    QString error;
    const std::vector<TAuditEntry> entries =
        ReadAuditLog(QDir(dir.path()).filePath("audit.txt"), error);
    struct TExpected {
        const char *oldValue, *newValue, *why;
    };
    const TExpected expected[] = {
        {"none", "humidity offset +1 %RH", "settings at start"},
        {"humidity offset +1 %RH", "humidity offset +2 %RH", "settings reloaded"},
        {"humidity offset +2 %RH", "none", "settings at start"},
    };
    std::vector<TAuditEntry> calibrations;
    for (const TAuditEntry& e : entries) {
        // Chain key entries are left out, so that only the calibration changes are compared.
        if (e.what != "chain key")
            calibrations.push_back(e);
    }
    ASSERT_EQ(calibrations.size(), std::size(expected)) << error.toStdString();
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(calibrations[i].what, "calibration of greenhouse");
        EXPECT_EQ(calibrations[i].oldValue, expected[i].oldValue);
        EXPECT_EQ(calibrations[i].newValue, expected[i].newValue);
        EXPECT_EQ(calibrations[i].why, expected[i].why);
    }
    QString reason;
    // The whole audit file, chain key entries included, must verify as intact with the key kept in
    // the state folder.
    const TChainVerification chain =
        VerifyChain(QDir(dir.path()).filePath("audit.txt"),
                    ReadChainKey(dir.path(), reason).value_or(QByteArray()));
    EXPECT_EQ(chain.verdict, TChainVerdict::Intact) << chain.what.toStdString();
}

// With derived off and no calibration, the published values carry no lab part, no corrected
// fields, and no calibration message.
TEST_F(ServeTest, WithoutDerivedOrCalibrationTheOutputsKeepTheirFields) {
    AddCable(1, TaggedFrames(1, 2));
    TServeService service(environment, settings);
    Start(service);
    ASSERT_TRUE(WaitUntil([&] { return seen.recorded["usb-1-1.1"].size() == 2; }));
    const TMetricsState& state = service.Loggers().at("usb-1-1.1")->Metrics();
    ASSERT_TRUE(state.last);
    EXPECT_EQ(state.last->lab, nullptr);
    EXPECT_FALSE(JsonObject(*state.last).contains("corrected"));
    EXPECT_FALSE(output.err.contains("calibration"));
}

// Two loggers' texts share one family header. The merge writes the HELP and TYPE lines once,
// followed by both samples in input order.
TEST_F(ServeTest, MetricsOfAllLoggersComeMergedFamilyByFamily) {
    const QByteArray a = "# HELP rx47_readings_total Readings.\n# TYPE rx47_readings_total "
                         "counter\nrx47_readings_total{name=\"a\"} 3\n";
    QByteArray b = a;
    b.replace("name=\"a\"} 3", "name=\"b\"} 5");
    EXPECT_EQ(MergedMetricsText({a, b}),
              "# HELP rx47_readings_total Readings.\n# TYPE rx47_readings_total counter\n"
              "rx47_readings_total{name=\"a\"} 3\nrx47_readings_total{name=\"b\"} 5\n");
}

// ---- Settings file ------------------------------------------------------------------------

class ServeSettingsTest : public ::testing::Test {
protected:
    // Always writes to the same path, truncating it. The QFile closes when this returns, so the
    // text is on disk before the path is used.
    QString Write(const QByteArray& text) {
        const QString path = dir.filePath("rx47.conf");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        return path;
    }
    QTemporaryDir dir;
};

// The per-logger interval overrides the service's, while repeat, given only under [service], is
// inherited. fridge, without an interval, takes the service's "60".
TEST_F(ServeSettingsTest, GoodFileGivesServiceAndLoggers) {
    const QString path = Write("; the service\n[service]\nstate-folder = " + dir.path().toUtf8() +
                               "\nmqtt = mqtt://127.0.0.1:1884\nmetrics = 127.0.0.1:9109\n"
                               "interval = 60\nrepeat = yes\n\n[greenhouse]\nport = usb-1-1.2\n"
                               "interval = 5\n[fridge]\nserial = 0001\nlimit = 50\n");
    const TServeSettingsRead read = ReadServeSettings(path);
    ASSERT_TRUE(read.problems.isEmpty()) << read.problems.join('\n').toStdString();
    const TServeSettings& settings = read.settings;
    EXPECT_EQ(settings.stateFolder, dir.path());
    ASSERT_TRUE(settings.mqtt);
    EXPECT_EQ(settings.mqtt->port, 1884);
    ASSERT_TRUE(settings.metrics);
    EXPECT_EQ(settings.metrics->port, 9109);
    ASSERT_EQ(settings.loggers.size(), 2u);
    EXPECT_EQ(settings.loggers[0].name, "greenhouse");
    EXPECT_EQ(settings.loggers[0].policy.intervalText, "5");
    EXPECT_TRUE(settings.loggers[0].policy.repeat); // from [service]
    EXPECT_EQ(settings.loggers[1].policy.limit, 50);
    EXPECT_EQ(settings.loggers[1].policy.intervalText, "60");
    // The serial is matched before the port: serial 0001 on usb-1-1.2 gives fridge even though
    // greenhouse holds that port. An empty serial falls back to the port, and an unknown port
    // gives null.
    EXPECT_EQ(settings.LoggerFor("0001", "usb-1-1.2")->name, "fridge"); // the serial first
    EXPECT_EQ(settings.LoggerFor("", "usb-1-1.2")->name, "greenhouse");
    EXPECT_EQ(settings.LoggerFor("", "usb-1-1.3"), nullptr);
}

TEST_F(ServeSettingsTest, EveryProblemIsSaidWithItsLineAndTheFileExitsTwo) {
    QFile file(dir.filePath("plain"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString path = Write("stray = 1\n" // 1
                               "[service]\n" // 2
                               "state-folder = " +
                               dir.filePath("plain").toUtf8() +
                               "/x\n"                   // 3
                               "mqtt = http://broker\n" // 4
                               "colour = red\n"         // 5
                               "metrics = 99999\n"      // 6
                               "[greenhouse]\n"         // 7
                               "port = usb-1-1.2\n"     // 8
                               "[cellar]\n"             // 9
                               "port = usb-1-1.2\n"     // 10
                               "[greenhouse]\n"         // 11
                               "serial = 7\n"           // 12
                               "[attic]\n"              // 13
                               "interval = soon\n"      // 14
                               "repeat = maybe\n"       // 15
                               "[bad name]\n"           // 16
                               "port = usb-x\n"         // 17
                               "port = usb-1-1.4\n"     // 18
                               "just words\n");         // 19
    // Only checking the settings: every problem goes to the error stream and nothing to the
    // output.
    const TCliRun run = RunCliInProcess({"serve", "--config", path, "--check-config"});
    EXPECT_EQ(run.exitCode, kExitUsage);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_EQ(
        SettingsProblemLines(run.err, path),
        QStringList({"1", "3", "4", "5", "6", "10", "11", "13", "14", "15", "16", "18", "19"}))
        << run.err.constData();
    EXPECT_TRUE(run.err.contains("unknown key 'colour'"));
    EXPECT_TRUE(run.err.contains("port usb-1-1.2 is already the logger's of line 7"));
    EXPECT_TRUE(run.err.contains("is not a folder (make it writable by the service's user"));
    EXPECT_TRUE(run.err.contains("[attic] names no cable: add 'serial = NUMBER'"));
}

// A NAME.calibration section attaches to a logger by name or serial without becoming a logger
// itself. derived is off when the key is absent.
TEST_F(ServeSettingsTest, CalibrationSectionsAndTheDerivedSwitch) {
    const QString path = Write("[service]\nstate-folder = " + dir.path().toUtf8() +
                               "\nderived = yes\n[fridge]\nserial = 0001\n"
                               "[fridge.calibration]\nhumidity-offset = -1.5\n"
                               "temperature-raw1 = 0\ntemperature-reference1 = 0.2\n"
                               "temperature-raw2 = 40\ntemperature-reference2 = 39.8\n"
                               "certificate = C-123\ndue = 2027-03-01\n"
                               "[0042.calibration]\ntemperature-offset = 0.3\n");
    const TServeSettingsRead read = ReadServeSettings(path);
    ASSERT_TRUE(read.problems.isEmpty()) << read.problems.join('\n').toStdString();
    const TServeSettings& settings = read.settings;
    EXPECT_TRUE(settings.derived);
    ASSERT_EQ(settings.loggers.size(), 1u); // a calibration section is not a logger
    const TLabOutput fridge = settings.LabFor("fridge");
    EXPECT_TRUE(fridge.derived);
    ASSERT_TRUE(fridge.calibration);
    EXPECT_EQ(fridge.calibration->humidity, TCorrection::Offset(-1.5));
    // Two raw and reference pairs make a two-point correction instead of an offset.
    EXPECT_EQ(fridge.calibration->temperature.kind, TCorrection::TKind::TwoPoint);
    EXPECT_EQ(fridge.calibration->certificate, "C-123");
    EXPECT_EQ(fridge.calibration->due, QDate(2027, 3, 1));
    // A logger named by its serial number, without a section of its own.
    ASSERT_TRUE(settings.LabFor("0042").calibration);
    EXPECT_FALSE(settings.LabFor("cellar").calibration);
    EXPECT_FALSE(ReadServeSettings(Write("[service]\nstate-folder = " + dir.path().toUtf8() + "\n"))
                     .settings.derived);
}

TEST_F(ServeSettingsTest, BadCalibrationIsSaidWithTheLineOfItsKey) {
    const QString path = Write("[service]\n" // 1
                               "state-folder = " +
                               dir.path().toUtf8() +
                               "\n"                              // 2
                               "derived = sometimes\n"           // 3
                               "[a.calibration]\n"               // 4
                               "certificate = C-1\n"             // 5
                               "humidity-offset = minus one\n"   // 6
                               "[b.calibration]\n"               // 7
                               "temperature-raw1 = 10\n"         // 8
                               "temperature-reference1 = 10.5\n" // 9
                               "temperature-raw2 = 10\n"         // 10
                               "temperature-reference2 = 11\n"   // 11
                               "[c.calibration]\n"               // 12
                               "due = next year\n"               // 13
                               "[d.calibration]\n"               // 14
                               "colour = red\n"                  // 15
                               "[e.calibration]\n"               // 16
                               "humidity-offset = 1\n"           // 17
                               "humidity-raw1 = 1\n"             // 18
                               "[bad name.calibration]\n"        // 19
                               "humidity-offset = 1\n"           // 20
                               "[a.calibration]\n"               // 21
                               "due = 2027-01-01\n");            // 22
    const TCliRun run = RunCliInProcess({"serve", "--config", path, "--check-config"});
    EXPECT_EQ(run.exitCode, kExitUsage);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_EQ(SettingsProblemLines(run.err, path),
              QStringList({"3", "6", "8", "13", "15", "17", "19", "21"}))
        << run.err.constData();
    // Each message must appear somewhere in the error stream, alongside its line.
    for (const char* text :
         {"derived = 'sometimes': write true or false",
          "[a.calibration] humidity-offset: 'minus one' is not a number",
          "[b.calibration] temperature: ", "[c.calibration] due: 'next year' is not a date",
          "[d.calibration] unknown calibration key 'colour'",
          "[e.calibration] humidity: give an offset or two points, not both",
          "[bad name.calibration]: a calibration section is [NAME.calibration]",
          "[a.calibration] again (first on line 4)"})
        EXPECT_TRUE(run.err.contains(text)) << text << "\n" << run.err.constData();
}

// A missing settings file is a usage error, like a bad one. A minimal good file passes and reports
// zero loggers and its journal folder.
TEST_F(ServeSettingsTest, MissingFileNamedOnTheCommandLineExitsTwo) {
    const TCliRun run =
        RunCliInProcess({"serve", "--config", dir.filePath("none.conf"), "--check-config"});
    EXPECT_EQ(run.exitCode, kExitUsage);
    EXPECT_TRUE(run.err.contains("none.conf: cannot be read")) << run.err.constData();
    const TCliRun good = RunCliInProcess(
        {"serve", "--config", Write("[service]\nstate-folder = " + dir.path().toUtf8() + "\n"),
         "--check-config"});
    EXPECT_EQ(good.exitCode, kExitOk) << good.err.constData();
    EXPECT_TRUE(good.out.endsWith(": good (0 loggers; journals in " + dir.path().toUtf8() + ")\n"));
}

} // namespace
