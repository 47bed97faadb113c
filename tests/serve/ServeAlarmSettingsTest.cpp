// The alarm sections of serve's settings file: [service.alarm] for every logger, [NAME.alarm]
// merged over it key by key, and every bad value said with its line.

#include "CliTestSupport.h"

#include "cli/ExitCodes.h"
#include "cli/ServeConfig.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class ServeAlarmSettingsTest : public ::testing::Test {
protected:
    // Writes the settings file and returns its path for ReadServeSettings or --config. A [service]
    // section is written first, with state-folder set to the temporary folder, and the given
    // sections follow it. Truncate lets a test call this again over the same path and replace the
    // earlier contents, as the last check of the first test does.
    QString WriteSettings(const QByteArray& sections) {
        const QString path = dir.filePath("rx47.conf");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[service]\nstate-folder = " + dir.path().toUtf8() + "\n" + sections);
        return path;
    }
    // Each test gets a fresh folder, removed with the fixture, so no settings file outlives its
    // test.
    QTemporaryDir dir;
};

// [service.alarm] is written after [fridge.alarm] and [0042.alarm] comes last, so the merge cannot
// depend on the order of sections.
TEST_F(ServeAlarmSettingsTest, LoggerSectionsAreMergedOverTheDefaultsKeyByKey) {
    const QString path =
        WriteSettings("[fridge]\nserial = 0001\n"
                      "[fridge.alarm]\n"
                      "temperature-high = 8 ; the cold room's\ntemperature-low = 2\n"
                      "delay = 10m\nhysteresis = 0.5\n"
                      "[service.alarm]\n" // after a logger's: still the defaults
                      "humidity-high = 80\ndelay = 3\nno-reading = 15\n"
                      "command = /usr/local/bin/notify \"cold room\" a,b ; --not-an-argument\n"
                      "command-timeout = 10\n"
                      "[0042.alarm]\n" // a logger named by its serial number
                      "humidity-high = off\nno-reading = off\ncommand = off\n"
                      "temperature-low = -18.5\n");
    // read.problems holds one message per bad line; any message here fails the test and is
    // printed.
    const TServeSettingsRead read = ReadServeSettings(path);
    ASSERT_TRUE(read.problems.isEmpty()) << read.problems.join('\n').toStdString();
    const TServeSettings& settings = read.settings;
    // Only [fridge] is a logger; the three .alarm sections must not add loggers, which the size of
    // 1 checks.
    ASSERT_EQ(settings.loggers.size(), 1u) << "an alarm section is not a logger";

    // "cellar" has no section of its own, so AlarmsFor gives it the [service.alarm] values alone,
    // though that section came after [fridge.alarm].
    const TAlarmSettings& defaults = settings.AlarmsFor("cellar");
    EXPECT_EQ(defaults.rules.humidity.high, 80.0);
    // delay = 3 fills the first field of TAlarmDelay and delay = 10m the second, matching the
    // error text "readings (3) or minutes (10m)" in the next test.
    EXPECT_EQ(defaults.rules.humidity.delay, (TAlarmDelay{3, 0}));
    EXPECT_EQ(defaults.rules.noReadingMinutes, 15);
    EXPECT_EQ(defaults.command, (QStringList{"/usr/local/bin/notify", "cold room", "a,b"}))
        << "quotes group words, commas stay, a ';' comment ends the value";
    EXPECT_EQ(defaults.commandTimeoutSeconds, 10);
    // Alarms() lists only the alarms that have a rule: humidity from humidity-high and no-reading
    // from no-reading = 15. The defaults set no temperature limit.
    EXPECT_EQ(defaults.Alarms(), (std::vector<TAlarmId>{TAlarmId::Humidity, TAlarmId::NoReading}));

    const TAlarmSettings& fridge = settings.AlarmsFor("fridge");
    EXPECT_EQ(fridge.rules.humidity.high, 80.0) << "from the defaults";
    EXPECT_EQ(fridge.rules.temperature.high, 8.0);
    EXPECT_EQ(fridge.rules.temperature.low, 2.0);
    EXPECT_EQ(fridge.rules.temperature.delay, (TAlarmDelay{0, 10}));
    // The single delay key of [fridge.alarm] replaces the default 3-reading delay for humidity as
    // well as temperature.
    EXPECT_EQ(fridge.rules.humidity.delay, (TAlarmDelay{0, 10})) << "one delay for both";
    EXPECT_EQ(fridge.rules.temperature.hysteresis, 0.5);
    EXPECT_EQ(fridge.rules.noReadingMinutes, 15);
    EXPECT_EQ(fridge.command, defaults.command);

    // [0042.alarm] is honoured though no [0042] logger section exists.
    const TAlarmSettings& freezer = settings.AlarmsFor("0042");
    // humidity.high is tested as a truth value: 'off' leaves it empty rather than zero, so the
    // default's 80 is gone.
    EXPECT_FALSE(freezer.rules.humidity.high) << "'off' drops the default's limit";
    EXPECT_EQ(freezer.rules.noReadingMinutes, 0);
    EXPECT_TRUE(freezer.command.isEmpty());
    // After the three 'off' keys, only temperature-low = -18.5 is left with a rule.
    EXPECT_EQ(freezer.Alarms(), (std::vector<TAlarmId>{TAlarmId::Temperature}));

    // A second file over the same path, holding only [service].
    const TServeSettingsRead none = ReadServeSettings(WriteSettings(""));
    ASSERT_TRUE(none.problems.isEmpty());
    EXPECT_FALSE(none.settings.AlarmsFor("fridge").Any()) << "no alarm unless one is set";
}

TEST_F(ServeAlarmSettingsTest, EveryBadAlarmValueIsSaidWithItsLine) {
    const QString path = WriteSettings( // lines 1 and 2: [service], state-folder
        "[service.alarm]\n"             // 3
        "temperature-high = warm\n"     // 4
        "delay = 3 minutes\n"           // 5
        "[a.alarm]\n"                   // 6
        "hysteresis = -1\n"             // 7
        "no-reading = 0.5\n"            // 8
        "humidity-high = 40\n"          // 9
        "humidity-low = 60\n"           // 10
        "[b.alarm]\n"                   // 11
        "command = \"\"\n"              // 12
        "colour = red\n"                // 13
        "command-timeout = 0\n"         // 14
        "[c.alarm]\n"                   // 15
        "command = /bin/true\n"         // 16
        "[bad name.alarm]\n"            // 17
        "humidity-high = 80\n"          // 18
        "[a.alarm]\n"                   // 19
        "delay = 2\n"                   // 20
        "[d.alarm]\n"                   // 21
        "temperature-high = 1e9\n");    // 22
    // --check-config only reads the settings: it exits with kExitUsage, prints nothing on stdout
    // and writes each problem on stderr.
    const TCliRun run = RunCliInProcess({"serve", "--config", path, "--check-config"});
    EXPECT_EQ(run.exitCode, kExitUsage);
    EXPECT_TRUE(run.out.isEmpty());
    // The whole list must match, in file order, so no good line may be blamed and no bad one
    // missed.
    EXPECT_EQ(SettingsProblemLines(run.err, path),
              QStringList({"4", "5", "7", "8", "10", "12", "13", "14", "16", "17", "19", "22"}))
        << run.err.constData();
    // Each message quotes the key and the value as written and says what is wanted. The "colour"
    // text is only a prefix, because the list of known keys follows it.
    for (const char* text :
         {"temperature-high = 'warm': a number such as 8 or -2.5, or off",
          "delay = '3 minutes': readings (3) or minutes (10m)",
          "hysteresis = '-1': a number, 0 or more", "no-reading = '0.5': minutes without a reading",
          "[a.alarm]: humidity-low (60) must lie below humidity-high (40)",
          "command = '\"\"': names no program", "unknown key 'colour' (known here: humidity-high",
          "command-timeout = '0': seconds, 1 or more", "[c.alarm]: a command without an alarm",
          "[bad name.alarm]: an alarm section is [NAME.alarm]", "[a.alarm] again (first on line 6)",
          "temperature-high = '1e9'"})
        EXPECT_TRUE(run.err.contains(text)) << text << "\n" << run.err.constData();
}

} // namespace
