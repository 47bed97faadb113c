// Alarm rules under rx47-cli serve, on recorded sequences replayed by a simulated cable: every
// transition on a real mosquitto broker (PREFIX/NAME/alarm and the binary sensors'
// PREFIX/NAME/alarm/ALARM), the rx47_alarm_active metric, the service's log and the web page's
// live state, each read from the settings file as a user writes it.

#include "CliTestSupport.h"
#include "MqttBroker.h"

#include "cli/CliEnvironment.h"
#include "cli/CliOutput.h"
#include "cli/ServeConfig.h"
#include "cli/ServeService.h"
#include "cli/WebLive.h"
#include "records/AuditLog.h"
#include "sim/SimCableOnBus.h"
#include "sim/SimPluggedCable.h"
#include "sim/SimReplayFile.h"
#include "support/WaitUntil.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>

namespace {

// alarmAtMinute in the cases counts minutes from this instant.
constexpr int64_t kAlarmTestStartMs = 1'765'360'800'000; // 2025-12-10T10:00:00Z
constexpr int64_t kAlarmMinuteMs = 60'000;
// The service's clock: the test moves it as the readings come.
std::atomic<int64_t> alarmClockMs{kAlarmTestStartMs};

// Given to the service as environment.clock, so every time the service stamps, including the
// "time" field of each MQTT alarm event, is read from alarmClockMs.
QDateTime AlarmTestClock() {
    return QDateTime::fromMSecsSinceEpoch(alarmClockMs.load());
}

// Given as environment.decimalSepQuery so that it always answers ".".
QByteArray ServeAlarmPointSep() {
    return ".";
}

// A recorded sequence: temperatures in tenths of a degree, humidity 40.0 %RH, one frame each,
// as the simulator's replay file holds them; -N: the cable is away for N seconds.
QString WriteReplay(const QTemporaryDir& dir, const QString& name, const std::vector<int>& tenths) {
    // The file starts with a "# name" line; each entry then becomes one frame line, or an "unplug
    // N" line for a negative entry. Unplug lines are not readings, which the count_if in the test
    // mirrors.
    const QString path = dir.filePath(name + ".replay");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("# " + name.toUtf8() + "\n");
    for (size_t i = 0; i < tenths.size(); ++i) {
        const int t = tenths[i];
        if (t < 0) {
            file.write("unplug " + QByteArray::number(-t) + '\n');
            continue;
        }
        // The tenths are split into digits: 255 gives 2, 5, 5 for 25.5. The last two fields step
        // with the entry index i, carrying at 60: i = 61 gives 0x10 + 1 and 1. Unplug entries also
        // use up an index.
        file.write(
            FrameHex(4, 0, 0, t / 100, t / 10 % 10, t % 10, 0, 0, 0x10 + int(i / 60), int(i % 60)) +
            '\n');
    }
    return path;
}

// Moves the clock as each reading of the logger is handled: `minutes` after each one, and
// `silence` more after the reading numbered `silenceAfter` (1-based; 0: none).
struct TAlarmClockMover : IServeObserver {
    // Called for each reading the service handles. readings is atomic because the test thread
    // polls it with WaitUntil.
    void LoggerReading(const QString&, const TReading&, int32_t) override {
        ++readings;
        // The clock moves after the reading is handled, so reading k is stamped at minute
        // (k-1)·minutes when there is no silence. In "silence" (minutes 1, silenceAfter 2, silence
        // 20), reading 2 is stamped at minute 1 and reading 3 at 1 + 1 + 20 = 22.
        int64_t next = alarmClockMs + minutes * kAlarmMinuteMs;
        if (readings == silenceAfter)
            next += silence * kAlarmMinuteMs;
        alarmClockMs = next;
    }
    // Writes "ALARM STATE" in the same form the test builds from the MQTT payloads, so both lists
    // compare with TServeAlarmCase::transitions.
    void LoggerAlarm(const QString&, const TAlarmEvent& event, std::optional<double>) override {
        events << QStringLiteral("%1 %2").arg(AlarmKey(event.alarm), AlarmStateText(event.to));
    }
    // Minutes the clock moves after each reading.
    int minutes = 0;
    int silenceAfter = 0;
    int silence = 0;
    std::atomic<int> readings{0};
    QStringList events;
};

// One recorded sequence, with its rules and all the service must show for it. The fields from
// alarmAtMinute on may be left at their defaults.
struct TServeAlarmCase {
    const char* name; // the logger's
    QByteArray rules; // its [NAME.alarm] section
    std::vector<int> tenths;
    // The clock step per reading, given to TAlarmClockMover.minutes.
    int minutesPerReading = 0;
    int silenceAfter = 0, silenceMinutes = 0;
    QStringList transitions;                         // on PREFIX/NAME/alarm: "ALARM STATE"
    std::map<QByteArray, QList<QByteArray>> sensors; // PREFIX/NAME/alarm/ALARM payloads
    QByteArray metrics;                              // the rx47_alarm_active samples at the end
    QStringList live;       // the web page's alarms at the end: "ALARM STATE CAUSE"
    int alarmAtMinute = -1; // when the first "alarm" is dated, minutes from the start (-1: any)
    // Acknowledged over MQTT once this alarm is on (while the cable is away): first without a
    // comment (refused), then with one.
    const char* acknowledge = nullptr;
    // The alarm command runs for each transition, with the logger and the alarm in its
    // environment.
    bool command = false;
};

// "spike" is above 23 for two readings only, short of the 3-reading delay, so it goes pending and
// then normal. In "long-door" the excursion starts at minute 4 and the first alarm is expected at
// minute 14, start plus delay, although the next reading comes at minute 16. In "oscillation" the
// limit is 2 with a band of 1: 1.5 alarms, 2.5 through 2.9 stay below 3.0 and raise nothing, and
// 3.5 gives "back to normal" while 5.0 gives "normal".
const TServeAlarmCase kServeAlarmCases[] = {
    {"spike",
     "temperature-high = 23\ndelay = 3\n",
     {200, 250, 250, 200, 210},
     1,
     0,
     0,
     {"temperature pending", "temperature normal"},
     {{"temperature", {"OFF"}}},
     "rx47_alarm_active{name=\"spike\",alarm=\"temperature\"} 0\n",
     {}},
    {"excursion",
     "temperature-high = 23\ndelay = 3\n",
     {200, 250, 255, 260, 262},
     1,
     0,
     0,
     {"temperature pending", "temperature alarm"},
     {{"temperature", {"OFF", "ON"}}},
     "rx47_alarm_active{name=\"excursion\",alarm=\"temperature\"} 1\n",
     {"temperature alarm high"},
     3, // the third reading beyond: minute 3
     nullptr,
     true},
    {"short-door",
     "temperature-high = 23\ndelay = 10m\n",
     {200, 250, 260, 200, 200},
     4, // beyond for 4 minutes only
     0,
     0,
     {"temperature pending", "temperature normal"},
     {{"temperature", {"OFF"}}},
     "rx47_alarm_active{name=\"short-door\",alarm=\"temperature\"} 0\n",
     {}},
    {"long-door",
     "temperature-high = 23\ndelay = 10m\n",
     {200, 250, 255, 260, 262, 262},
     4, // beyond from minute 4: the alarm dates from minute 14
     0,
     0,
     {"temperature pending", "temperature alarm"},
     {{"temperature", {"OFF", "ON"}}},
     "rx47_alarm_active{name=\"long-door\",alarm=\"temperature\"} 1\n",
     {"temperature alarm high"},
     14},
    {"oscillation",
     "temperature-low = 2\nhysteresis = 1\n",
     {50, 15, 25, 18, 28, 19, 29, 35, 50},
     1, // around the limit, inside the band: one alarm, one clear
     0,
     0,
     {"temperature alarm", "temperature back to normal", "temperature normal"},
     {{"temperature", {"OFF", "ON", "OFF"}}},
     "rx47_alarm_active{name=\"oscillation\",alarm=\"temperature\"} 0\n",
     {},
     1},
    {"ack",
     "temperature-high = 23\nhysteresis = 1\n",
     {200, 250, 255, -3, 260, 270, 200, 200},
     1, // acknowledged at 25.5; 26.0 is not worse by the band, 27.0 is
     0,
     0,
     {"temperature alarm", "temperature acknowledged", "temperature alarm",
      "temperature back to normal", "temperature normal"},
     {{"temperature", {"OFF", "ON", "OFF"}}},
     "rx47_alarm_active{name=\"ack\",alarm=\"temperature\"} 0\n",
     {},
     1,
     "temperature"},
    {"silence",
     "no-reading = 15\n",
     {200, 200, 200, 200},
     1,
     2,
     20, // after the second reading the logger is silent for 20 minutes
     {"no_reading alarm", "no_reading back to normal", "no_reading normal"},
     {{"no_reading", {"OFF", "ON", "OFF"}}},
     "rx47_alarm_active{name=\"silence\",alarm=\"no_reading\"} 0\n",
     {},
     16}, // 15 minutes after the second reading, at minute 1
    {"silent-end",
     "no-reading = 15\nhumidity-low = 30\n",
     {200, 200},
     1,
     2,
     16, // silent after its last reading: the ticker raises the alarm
     {"no_reading alarm"},
     {{"no_reading", {"OFF", "ON"}}, {"humidity", {"OFF"}}},
     "rx47_alarm_active{name=\"silent-end\",alarm=\"humidity\"} 0\n"
     "rx47_alarm_active{name=\"silent-end\",alarm=\"no_reading\"} 1\n",
     {"no_reading alarm no reading"},
     16},
};

// The alarm's acknowledgement as a user's automation sends it: mosquitto_pub.
void Acknowledge(const TMqttBroker& broker, const char* name, const char* alarm,
                 const TAlarmClockMover& mover, const TBufferOutput& output) {
    // The alarm must be on before it can be acknowledged, so this waits for the observer's "ALARM
    // alarm" event.
    const QString on = QStringLiteral("%1 alarm").arg(QLatin1String(alarm));
    ASSERT_TRUE(WaitUntil([&] { return mover.events.contains(on); })) << on.toStdString();
    // The topic uses the rx47 prefix the service publishes under, with the logger's and the
    // alarm's names.
    const QString topic = QStringLiteral("rx47/%1/alarm/%2/acknowledge").arg(name, alarm);
    const QStringList to = {"-h", "127.0.0.1", "-p", QString::number(broker.Port()),
                            "-q", "1",         "-t", topic};
    // -n sends an empty message; the service refuses it and writes "needs a comment" on stderr,
    // which is awaited before the second message is sent.
    ASSERT_EQ(QProcess::execute("mosquitto_pub", to + QStringList{"-n"}), 0);
    ASSERT_TRUE(WaitUntil([&] { return output.err.contains("needs a comment"); }))
        << output.err.constData();
    // The comment carries a tab; the audit check later expects it on one line, with a space in its
    // place.
    ASSERT_EQ(QProcess::execute("mosquitto_pub", to + QStringList{"-m", "door was open\tclosed"}),
              0);
    const QString acknowledged = QStringLiteral("%1 acknowledged").arg(QLatin1String(alarm));
    ASSERT_TRUE(WaitUntil([&] { return mover.events.contains(acknowledged); }))
        << mover.events.join(", ").toStdString();
}

// All cases share one broker and one subscriber on "#", so each case's topics are told apart only
// by the logger's name. Each case still gets its own settings file, state folder, USB port and
// service.
TEST(ServeAlarms, RecordedSequencesGiveTheirTransitionsOnABrokerInTheMetricsAndOnThePage) {
    if (!MosquittoInstalled())
        GTEST_SKIP() << "mosquitto is not installed (scripts/deps.sh installs it)";
    TMqttBroker broker;
    ASSERT_TRUE(broker.Start());
    TMqttSubscriber sub(broker, "#");
    ASSERT_TRUE(sub.Ready());
    QTemporaryDir dir;
    int port = 0;
    for (const TServeAlarmCase& c : kServeAlarmCases) {
        SCOPED_TRACE(c.name);
        // A new port per case, so usb-1-1.N names a fresh cable and no earlier case's state is
        // picked up.
        ++port;
        const QString name = QLatin1String(c.name);
        const QString config = dir.filePath(name + ".conf");
        {
            QFile file(config);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // port = usb-1-1.N in the [NAME] section ties the logger to the simulated cable, whose
            // options.usbPort below is set to the same 1-1.N.
            file.write("[service]\nstate-folder = " + dir.filePath(name).toUtf8() +
                       "\nmqtt = " + broker.Url().toUtf8() + "\n[" + c.name + "]\nport = usb-1-1." +
                       QByteArray::number(port) + "\n[" + c.name + ".alarm]\n" + c.rules);
            // A shell the command names itself: the service runs none.
            if (c.command)
                file.write("command = /bin/sh -c \"echo $RX47_LOGGER $RX47_ALARM $RX47_ALARM_STATE "
                           ">> " +
                           dir.filePath(name + ".commands").toUtf8() + "\"\n");
        }
        const TServeSettingsRead read = ReadServeSettings(config);
        ASSERT_TRUE(read.problems.isEmpty()) << read.problems.join('\n').toStdString();
        const TSimReplay replay = LoadReplayFile(WriteReplay(dir, name, c.tenths));
        ASSERT_TRUE(replay.error.isEmpty()) << replay.error.toStdString();

        // The mover only ever adds to the shared clock, so each case must restart it at the start
        // time.
        alarmClockMs = kAlarmTestStartMs;
        TSimHidBus bus;
        // Instant pacing sends frames without waiting, so simulated time advances only through the
        // mover.
        auto model = std::make_shared<TSimSerialCable>(TSimCablePacing::Instant());
        model->SetReplayFrames(replay.frames);
        TSimCableOptions options;
        options.usbPort = "1-1." + QByteArray::number(port);
        TSimPluggedCable cable(bus, model, SimCableInterface(model, options));
        // The replay's unplug lines take the cable off the bus for their seconds; "ack"
        // acknowledges during that absence.
        cable.FollowUnplugs(replay.unplugs);
        cable.Plug();
        TBufferOutput output;
        TCliEnvironment environment;
        environment.output = &output;
        environment.hidPlatform = &bus;
        environment.decimalSepQuery = ServeAlarmPointSep;
        environment.clock = AlarmTestClock;
        TAlarmClockMover mover;
        mover.minutes = c.minutesPerReading;
        mover.silenceAfter = c.silenceAfter;
        mover.silence = c.silenceMinutes;
        TWebLive live;
        QByteArray metrics, liveJson;
        {
            // The service lives only inside this block; leaving it stops the service, which
            // publishes the "offline" status awaited below.
            TServeService service(environment, read.settings);
            service.AddObserver(&mover);
            service.AddObserver(&live);
            QString error;
            ASSERT_TRUE(service.Start(error)) << error.toStdString();
            // Acknowledging starts before the readings are awaited: in "ack" the alarm comes on at
            // 25.0, the cable goes away after 25.5, and the acknowledgement must land before 26.0
            // arrives.
            if (c.acknowledge)
                Acknowledge(broker, c.name, c.acknowledge, mover, output);
            // Unplug entries are not readings, so only non-negative entries are counted.
            const int readings =
                int(std::count_if(c.tenths.begin(), c.tenths.end(), [](int t) { return t >= 0; }));
            ASSERT_TRUE(
                WaitUntil([&] { return mover.readings == readings; }, std::chrono::seconds(15)));
            // At least as many events as expected; the exact lists are compared only after the
            // service has stopped.
            ASSERT_TRUE(WaitUntil([&] { return mover.events.size() >= c.transitions.size(); },
                                  std::chrono::seconds(5)))
                << mover.events.join(", ").toStdString();
            // Taken while the service runs, after the last reading and transition.
            metrics = service.MetricsText();
            if (c.command) {
                // The commands run beside the readings, and may end in any order.
                QStringList ran;
                ASSERT_TRUE(WaitUntil([&] {
                    QFile file(dir.filePath(name + ".commands"));
                    ran = file.open(QIODevice::ReadOnly)
                              ? QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)
                              : QStringList();
                    return ran.size() >= c.transitions.size();
                }));
                QStringList expected;
                for (const QString& transition : c.transitions)
                    expected << name + ' ' + transition;
                // The lines are "NAME ALARM STATE" from RX47_LOGGER, RX47_ALARM and
                // RX47_ALARM_STATE. Both lists are sorted because the commands may finish in any
                // order.
                ran.sort();
                expected.sort();
                EXPECT_EQ(ran, expected);
            }
            // Read from the TWebLive observer before the service ends.
            liveJson = LoggerStateJson(live.Loggers().at(name), 0);
        }
        // The service has ended: its "offline" came after every alarm message.
        const QByteArray prefix = "rx47/" + QByteArray(c.name);
        ASSERT_TRUE(sub.WaitFor(prefix + "/status", 2));
        QStringList transitions;
        int64_t firstAlarmAt = -1;
        // Each payload is JSON with name, alarm, state and time. Time comes from the test clock,
        // so the first "alarm" can be checked against minutes from the start.
        for (const QByteArray& payload : sub.On(prefix + "/alarm")) {
            const QJsonObject event = QJsonDocument::fromJson(payload).object();
            EXPECT_EQ(event["name"].toString(), name);
            transitions << event["alarm"].toString() + ' ' + event["state"].toString();
            if (event["state"] == QStringLiteral("alarm") && firstAlarmAt < 0)
                firstAlarmAt = QDateTime::fromString(event["time"].toString(), Qt::ISODate)
                                   .toMSecsSinceEpoch();
        }
        EXPECT_EQ(transitions, c.transitions);
        // The observers and the broker must agree on the same transitions in the same order.
        EXPECT_EQ(mover.events, c.transitions) << "the observers saw what the broker got";
        if (c.alarmAtMinute >= 0) {
            EXPECT_EQ(firstAlarmAt, kAlarmTestStartMs + c.alarmAtMinute * kAlarmMinuteMs);
        }
        for (const auto& [alarm, payloads] : c.sensors)
            EXPECT_EQ(sub.On(prefix + "/alarm/" + alarm), payloads) << alarm.constData();
        // Each alarm with a sensor must have a Home Assistant discovery config with device_class
        // "problem"; only the first config message on the topic is checked.
        for (const auto& [alarm, payloads] : c.sensors) {
            const QList<QByteArray> configs =
                sub.On("homeassistant/binary_sensor/rx47_" + QByteArray(c.name) + "_alarm_" +
                       alarm + "/config");
            ASSERT_FALSE(configs.isEmpty()) << alarm.constData();
            EXPECT_EQ(QJsonDocument::fromJson(configs[0]).object()["device_class"].toString(),
                      "problem");
        }
        // Only rx47_alarm_active lines are kept, in the service's order: in "silent-end", humidity
        // comes before no_reading.
        QByteArray samples;
        for (const QByteArray& line : metrics.split('\n')) {
            if (line.startsWith("rx47_alarm_active{"))
                samples += line + '\n';
        }
        EXPECT_EQ(samples, c.metrics);
        QStringList shown;
        // The live JSON holds an "alarm" array; each entry gives its alarm, state and cause.
        for (const QJsonValue alarm : QJsonDocument::fromJson(liveJson)["alarm"].toArray())
            shown << alarm["alarm"].toString() + ' ' + alarm["state"].toString() + ' ' +
                         alarm["cause"].toString();
        EXPECT_EQ(shown, c.live) << liveJson.constData();
        // The audit log sits in the case's state folder and must hold exactly one entry, so the
        // refused empty message leaves none.
        if (c.acknowledge) {
            QString auditError;
            const std::vector<TAuditEntry> audit =
                ReadAuditLog(TAuditLog(dir.filePath(name)).Path(), auditError);
            ASSERT_EQ(audit.size(), 1u) << auditError.toStdString();
            EXPECT_EQ(audit[0].what, QStringLiteral("acknowledge %1 alarm of %2")
                                         .arg(QLatin1String(c.acknowledge), name));
            EXPECT_EQ(audit[0].why, "door was open closed") << "one line, whatever was sent";
        }
        // The service's log says each alarm as a warning.
        for (const char* alarm : {"temperature alarm", "no reading alarm"}) {
            // The log says "no reading" where the MQTT state names "no_reading"; the replace maps
            // one to the other. A warning (the "<4>" prefix) is expected exactly when that alarm
            // reached "alarm" in this case.
            const bool raised = transitions.contains(QString::fromLatin1(alarm).replace(
                QStringLiteral("no reading"), QStringLiteral("no_reading")));
            EXPECT_EQ(output.err.contains("<4>" + QByteArray(c.name) + ": " + alarm), raised)
                << alarm << "\n"
                << output.err.constData();
        }
    }
}

// What the service told about its alarms, by logger: "ALARM STATE VALUE".
struct TAlarmsSeen : IServeObserver {
    void LoggerAlarm(const QString& logger, const TAlarmEvent& event,
                     std::optional<double>) override {
        // A value of -1 is written when the event carries none.
        events[logger] << QStringLiteral("%1 %2 %3")
                              .arg(AlarmKey(event.alarm), AlarmStateText(event.to))
                              .arg(event.value.value_or(-1));
    }
    std::map<QString, QStringList> events;
};

TEST(ServeAlarms, AReloadChangesTheRulesKeepsAnAlarmOnUnderItsNewLimitAndAuditsTheChange) {
    QTemporaryDir dir;
    // Writes the whole file with both loggers and the given alarm sections, then reads it back
    // expecting no problems; used for the starting settings and for the reload.
    const auto settingsFrom = [&](const QByteArray& fridge, const QByteArray& freezer) {
        const QString path = dir.filePath("rx47.conf");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[service]\nstate-folder = " + dir.filePath("state").toUtf8() +
                   "\n[fridge]\nport = usb-1-1.1\n[freezer]\nport = usb-1-1.2\n" + fridge +
                   freezer);
        file.close();
        const TServeSettingsRead read = ReadServeSettings(path);
        EXPECT_TRUE(read.problems.isEmpty()) << read.problems.join('\n').toStdString();
        return read.settings;
    };
    const TServeSettings first = settingsFrom("[fridge.alarm]\ntemperature-high = 23\n",
                                              "[freezer.alarm]\ntemperature-high = 23\n");
    // The alarm fires at 25.0; the cable is away a second, meanwhile the settings are reloaded.
    const TSimReplay replay =
        LoadReplayFile(WriteReplay(dir, "reload", {200, 250, -1, 240, 200, 200}));
    ASSERT_TRUE(replay.error.isEmpty()) << replay.error.toStdString();
    TSimHidBus bus;
    std::vector<std::unique_ptr<TSimPluggedCable>> cables;
    // Both cables replay the same frames, so the fridge and the freezer cross 23 together at 25.0.
    for (int port = 1; port <= 2; ++port) {
        auto model = std::make_shared<TSimSerialCable>(TSimCablePacing::Instant());
        model->SetReplayFrames(replay.frames);
        TSimCableOptions options;
        options.usbPort = "1-1." + QByteArray::number(port);
        cables.push_back(
            std::make_unique<TSimPluggedCable>(bus, model, SimCableInterface(model, options)));
        cables.back()->FollowUnplugs(replay.unplugs);
        cables.back()->Plug();
    }
    TBufferOutput output;
    TCliEnvironment environment;
    environment.output = &output;
    environment.hidPlatform = &bus;
    environment.decimalSepQuery = ServeAlarmPointSep;
    TAlarmsSeen seen;
    TServeService service(environment, first);
    service.AddObserver(&seen);
    QString error;
    ASSERT_TRUE(service.Start(error)) << error.toStdString();
    // The first event of each logger is its alarm at 25.0.
    ASSERT_TRUE(WaitUntil(
        [&] { return seen.events["fridge"].size() == 1 && seen.events["freezer"].size() == 1; }));
    // Both loggers' alarms under one family, as Prometheus wants it.
    const QByteArray both = service.MetricsText();
    // The TYPE line appears once for the family whatever the number of loggers. Samples are sorted
    // by name, freezer before fridge, in one block.
    EXPECT_EQ(both.count("# TYPE rx47_alarm_active gauge\n"), 1) << both.constData();
    EXPECT_TRUE(both.contains("rx47_alarm_active{name=\"freezer\",alarm=\"temperature\"} 1\n"
                              "rx47_alarm_active{name=\"fridge\",alarm=\"temperature\"} 1\n"))
        << both.constData();
    // promtool is used only when it is found on PATH; otherwise this check is skipped.
    const QString promtool = QStandardPaths::findExecutable(QStringLiteral("promtool"));
    if (!promtool.isEmpty()) { // Prometheus's own checker, where it is installed
        QProcess check;
        check.start(promtool, {"check", "metrics"});
        check.write(both);
        check.closeWriteChannel();
        ASSERT_TRUE(check.waitForFinished(30000));
        EXPECT_EQ(check.exitCode(), 0) << check.readAll().constData() << both.constData();
    }
    // The fridge's limit goes up, with a band that 24.0 does not clear; the freezer's rule goes.
    service.Reload(settingsFrom("[fridge.alarm]\ntemperature-high = 25\nhysteresis = 2\n", ""));
    ASSERT_TRUE(WaitUntil(
        [&] { return seen.events["fridge"].size() == 3 && seen.events["freezer"].size() == 3; }));
    // Each "back to normal" is followed by "normal" at the next reading: 20 then 20 for the
    // fridge, and 24 then 20 for the freezer.
    EXPECT_EQ(seen.events["fridge"],
              (QStringList{"temperature alarm 25", "temperature back to normal 20",
                           "temperature normal 20"}))
        << "24.0 is not 2 below the new limit: the alarm stays on until 20.0";
    EXPECT_EQ(seen.events["freezer"],
              (QStringList{"temperature alarm 25", "temperature back to normal 24",
                           "temperature normal 20"}))
        << "without its rule the alarm ends at the next reading";
    const QByteArray metrics = service.MetricsText();
    EXPECT_TRUE(metrics.contains("rx47_alarm_active{name=\"fridge\",alarm=\"temperature\"} 0\n"))
        << metrics.constData();
    // A logger without a rule has no sample at all, not a 0.
    EXPECT_FALSE(metrics.contains("rx47_alarm_active{name=\"freezer\"")) << "no rule, no sample";

    QString auditError;
    const std::vector<TAuditEntry> audit =
        ReadAuditLog(TAuditLog(dir.filePath("state")).Path(), auditError);
    ASSERT_TRUE(auditError.isEmpty()) << auditError.toStdString();
    // Keyed by "what", one per logger whose rules changed; every entry's reason must be "settings
    // reloaded".
    std::map<QString, std::pair<QString, QString>> changes;
    for (const TAuditEntry& entry : audit) {
        EXPECT_EQ(entry.why, "settings reloaded");
        changes[entry.what] = {entry.oldValue, entry.newValue};
    }
    EXPECT_EQ(changes.size(), 2u);
    // Rules are written as "key = value" joined by "; ", and a logger left with no rules reads
    // "none".
    EXPECT_EQ(changes["alarm rules of fridge"],
              (std::pair<QString, QString>{"temperature-high = 23",
                                           "temperature-high = 25; hysteresis = 2"}));
    EXPECT_EQ(changes["alarm rules of freezer"],
              (std::pair<QString, QString>{"temperature-high = 23", "none"}));
}

} // namespace
