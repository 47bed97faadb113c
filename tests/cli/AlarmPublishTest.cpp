// Alarms under rx47-cli publish: transitions on a real mosquitto broker, a Home Assistant binary
// sensor per alarm, the metric, and the alarm command run without a shell, with a timeout,
// never holding the run up.

#include "CliTestSupport.h"
#include "MqttBroker.h"
#include "cli/AlarmRun.h"
#include "cli/ExitCodes.h"
#include "cli/MetricsServer.h"
#include "support/WaitUntil.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Temperatures in tenths, humidity 40.0: one frame each.
QString TemperatureReplay(const QTemporaryDir& dir, const std::vector<int>& tenths) {
    const QString path = dir.filePath("alarm-frames.txt");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    for (size_t i = 0; i < tenths.size(); ++i) {
        const int t = tenths[i];
        file.write(FrameHex(4, 0, 0, t / 100, t / 10 % 10, t % 10, 0, 0, 0, int(i)) + '\n');
    }
    return path;
}

TEST(AlarmPublish, TransitionsBinarySensorsAndStatesReachARealBroker) {
    if (!MosquittoInstalled())
        GTEST_SKIP() << "mosquitto is not installed (scripts/deps.sh installs it)";
    TMqttBroker broker;
    ASSERT_TRUE(broker.Start());
    TMqttSubscriber sub(broker, "#");
    ASSERT_TRUE(sub.Ready());
    QTemporaryDir dir;
    // A spike of one reading (no alarm), an excursion of three (an alarm at its third reading),
    // a value inside the hysteresis band (still on), then back to normal.
    const QString replay =
        TemperatureReplay(dir, {200, 250, 200, 250, 255, 260, 225, 235, 220, 210});
    const TCliRun run = RunCliSimulated({"publish", "--mqtt", broker.Url(), "--name", "fridge",
                                         "--simulate=" + replay, "--alarm-temp-high", "23",
                                         "--alarm-delay", "3", "--alarm-hysteresis", "1"});
    ASSERT_EQ(run.exitCode, kExitOk) << run.err.constData();

    ASSERT_TRUE(sub.WaitFor("rx47/fridge/alarm", 6));
    QStringList states;
    for (const QByteArray& payload : sub.On("rx47/fridge/alarm")) {
        const QJsonObject event = QJsonDocument::fromJson(payload).object();
        EXPECT_EQ(event["alarm"].toString(), "temperature");
        EXPECT_EQ(event["name"].toString(), "fridge");
        states << event["state"].toString();
        if (event["state"] == QStringLiteral("alarm")) {
            EXPECT_EQ(event["value"].toDouble(), 26.0);
            EXPECT_EQ(event["cause"].toString(), "high");
            EXPECT_TRUE(event["active"].toBool());
        }
    }
    EXPECT_EQ(states,
              (QStringList{"pending", "normal", "pending", "alarm", "back to normal", "normal"}));
    ASSERT_TRUE(sub.WaitFor("rx47/fridge/alarm/temperature", 3));
    EXPECT_EQ(sub.On("rx47/fridge/alarm/temperature"), (QList<QByteArray>{"OFF", "ON", "OFF"}));
    EXPECT_TRUE(sub.On("rx47/fridge/alarm/humidity").isEmpty()) << "no humidity limits: no alarm";

    const QList<QByteArray> configs =
        sub.On("homeassistant/binary_sensor/rx47_fridge_alarm_temperature/config");
    ASSERT_EQ(configs.size(), 1);
    const QJsonObject config = QJsonDocument::fromJson(configs[0]).object();
    EXPECT_EQ(config["device_class"].toString(), "problem");
    EXPECT_EQ(config["state_topic"].toString(), "rx47/fridge/alarm/temperature");
    EXPECT_EQ(config["payload_on"].toString(), "ON");
    EXPECT_EQ(config["availability"][0]["topic"].toString(), "rx47/fridge/status");
    EXPECT_EQ(config["device"]["identifiers"][0].toString(), "rx47_fridge");
}

TEST(AlarmPublish, MetricsShowEachAlarmActiveOrNot) {
    TMetricsState state;
    state.name = "fridge";
    state.version = "1";
    state.alarms = {{"temperature", true}, {"no_reading", false}};
    const QByteArray text = MetricsText(state);
    EXPECT_TRUE(text.contains("# TYPE rx47_alarm_active gauge\n"));
    EXPECT_TRUE(text.contains("rx47_alarm_active{name=\"fridge\",alarm=\"temperature\"} 1\n"));
    EXPECT_TRUE(text.contains("rx47_alarm_active{name=\"fridge\",alarm=\"no_reading\"} 0\n"));
    EXPECT_EQ(text.count("# HELP rx47_alarm_active"), 1);
    state.alarms.clear();
    EXPECT_FALSE(MetricsText(state).contains("rx47_alarm_active")) << "no alarms, no family";
}

TEST(AlarmPublish, BadAlarmOptionsAreRefusedWithAClearMessage) {
    const struct {
        QStringList arguments;
        const char* says;
    } cases[] = {
        {{"--alarm-temp-high", "warm"}, "--alarm-temp-high 'warm'"},
        {{"--alarm-temp-high", "2", "--alarm-temp-low", "5"}, "below its high limit"},
        {{"--alarm-temp-high", "8", "--alarm-delay", "3x"}, "--alarm-delay '3x'"},
        {{"--alarm-temp-high", "8", "--alarm-hysteresis=-1"}, "not below 0"},
        {{"--alarm-command", "true"}, "needs an alarm"},
        {{"--alarm-temp-high", "8", "--alarm-command", "\"\""}, "names no program"},
    };
    for (const auto& c : cases) {
        TAlarmSettings settings;
        QString error;
        const TParsedArgs args = ParseArgs(c.arguments, AlarmOptionDefs());
        ASSERT_TRUE(args.error.isEmpty()) << args.error.toStdString();
        EXPECT_FALSE(ParseAlarmOptions(args, settings, error)) << c.says;
        EXPECT_TRUE(error.contains(QLatin1String(c.says))) << error.toStdString();
    }
}

TAlarmEvent AlarmEvent() {
    TAlarmEvent event;
    event.alarm = TAlarmId::Temperature;
    event.from = TAlarmState::Pending;
    event.to = TAlarmState::Alarm;
    event.cause = TAlarmCause::High;
    event.value = 26.5;
    event.at = 1'765'470'336'123;
    return event;
}

TEST(AlarmCommand, RunsWithoutAShellWithTheAlarmInItsEnvironment) {
    QTemporaryDir dir;
    const QString script = dir.filePath("notify.sh");
    {
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n"
                   "{ echo \"$RX47_LOGGER|$RX47_ALARM|$RX47_ALARM_STATE|$RX47_ALARM_FROM|"
                   "$RX47_ALARM_CAUSE|$RX47_ALARM_VALUE|$RX47_ALARM_ACTIVE|$RX47_ALARM_TIME\"\n"
                   "  for a in \"$@\"; do echo \"arg:$a\"; done; } > \"$0.out\"\n");
    }
    QFile::setPermissions(script,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Hostile words stay words: nothing expands, nothing runs after a ';'.
    TAlarmSettings settings;
    QString error;
    const TParsedArgs args =
        ParseArgs({"--alarm-temp-high", "8", "--alarm-command",
                   script + " \"$(touch " + dir.filePath("pwned") + ")\" \"; touch " +
                       dir.filePath("pwned2") + "\" \"two words\" 'single'"},
                  AlarmOptionDefs());
    ASSERT_TRUE(ParseAlarmOptions(args, settings, error)) << error.toStdString();
    TAlarmCommand command(settings.command, 5);
    QStringList messages;
    command.OnMessage = [&](const QString& m) { messages << m; };
    command.Run(AlarmEvent(), "fridge");
    ASSERT_TRUE(WaitUntil([&] { return command.Running() == 0; }, std::chrono::seconds(5)));
    const QList<QByteArray> lines = [&] {
        QFile file(script + ".out");
        return file.open(QIODevice::ReadOnly) ? file.readAll().split('\n') : QList<QByteArray>();
    }();
    ASSERT_GE(lines.size(), 5);
    EXPECT_TRUE(lines[0].startsWith("fridge|temperature|alarm|pending|high|26.5|1|2025-12-11T"))
        << lines[0].constData();
    EXPECT_EQ(lines[1], "arg:$(touch " + dir.filePath("pwned").toUtf8() + ")");
    EXPECT_EQ(lines[2], "arg:; touch " + dir.filePath("pwned2").toUtf8());
    EXPECT_EQ(lines[3], "arg:two words");
    EXPECT_EQ(lines[4], "arg:'single'") << "only double quotes group words";
    EXPECT_FALSE(QFile::exists(dir.filePath("pwned")));
    EXPECT_FALSE(QFile::exists(dir.filePath("pwned2")));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

TEST(AlarmCommand, AHangingCommandIsKilledAtItsTimeoutAndNeverHoldsTheCallerUp) {
    TAlarmCommand command({"sleep", "30"}, 1);
    QStringList messages;
    command.OnMessage = [&](const QString& m) { messages << m; };
    QElapsedTimer started;
    started.start();
    for (int i = 0; i < TAlarmCommand::kMaxRunning + 2; ++i)
        command.Run(AlarmEvent(), "fridge");
    EXPECT_LT(started.elapsed(), 1000) << "starting commands does not wait for them";
    EXPECT_EQ(command.Running(), TAlarmCommand::kMaxRunning);
    ASSERT_TRUE(WaitUntil([&] { return command.Running() == 0; }, std::chrono::seconds(10)));
    EXPECT_LT(started.elapsed(), 8000);
    EXPECT_EQ(messages.filter("still running").size(), 1) << "said once";
    EXPECT_EQ(messages.filter("did not end within 1 s and was killed").size(),
              TAlarmCommand::kMaxRunning);

    TAlarmCommand missing({"/nonexistent/notify"}, 1);
    QStringList said;
    missing.OnMessage = [&](const QString& m) { said << m; };
    missing.Run(AlarmEvent(), "fridge");
    ASSERT_TRUE(WaitUntil([&] { return missing.Running() == 0; }, std::chrono::seconds(5)));
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0].contains("cannot be run")) << said[0].toStdString();
}

} // namespace
