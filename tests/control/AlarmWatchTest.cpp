// The recording's alarms without a window: the limits judge the plotted quantity (humidity, or
// the second figure), fire once per excursion and say what fired; the rules follow the limits and
// their own settings; the statistics follow the quantity switch.

#include "control/ControlTestSupport.h"
#include "records/ReadingStatistics.h"
#include "support/CaseName.h"

namespace {

TMeasurement Measured(int humidityTenths, int secondTenths, TReceivedTime at = 1'000'000) {
    TMeasurement measurement;
    measurement.HumidityTenths = humidityTenths;
    measurement.SecondTenths = secondTenths;
    measurement.Second = TSecondQuantity::Temperature;
    measurement.Received = at;
    return measurement;
}

struct JudgeCase {
    const char* name;
    TQuantity plotted;
    TAlarmLimits limits;
    std::vector<std::pair<int, int>> readings; // humidity and temperature tenths
    std::vector<bool> fired;
    QString told; // what the last firing says
};

class AlarmJudging : public ::testing::TestWithParam<JudgeCase> {};

TEST_P(AlarmJudging, FiresOncePerExcursionOfThePlottedQuantity) {
    const JudgeCase& c = GetParam();
    TAlarmWatch watch;
    watch.Monitor().SetLimits(c.limits);
    std::vector<bool> fired;
    for (const auto& [humidity, temperature] : c.readings)
        fired.push_back(watch.Judge(Measured(humidity, temperature), c.plotted));
    EXPECT_EQ(fired, c.fired);
    if (!c.told.isEmpty()) {
        EXPECT_EQ(watch.FiredText(c.plotted), c.told);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AlarmJudging,
    ::testing::Values(JudgeCase{"humidity above, once, again after back in range",
                                TQuantity::Humidity,
                                {true, 55.0, false, 0},
                                {{500, 900}, {560, 900}, {570, 900}, {540, 900}, {551, 900}},
                                {false, true, false, false, true},
                                "55.1 %RH above the maximum 55.0 %RH"},
                      // The humidity is far out, but the temperature is plotted: only it counts.
                      JudgeCase{"temperature below, humidity ignored",
                                TQuantity::Temperature,
                                {true, 60.0, true, 10.0},
                                {{990, 200}, {990, 95}},
                                {false, true},
                                "9.5 below the minimum 10.0"},
                      JudgeCase{"a value on the limit is in range",
                                TQuantity::Humidity,
                                {true, 55.0, true, 40.0},
                                {{550, 0}, {400, 0}},
                                {false, false},
                                {}}),
    [](const auto& c) { return CaseName(c.index, c.param.name); });

TEST(AlarmWatch, AReadingWithoutAMeasurementChangesNothing) {
    TAlarmWatch watch;
    watch.Monitor().SetLimits({true, 55.0, false, 0});
    EXPECT_TRUE(watch.Judge(Measured(600, 0), TQuantity::Humidity));
    EXPECT_FALSE(watch.Judge(std::nullopt, TQuantity::Humidity));
    EXPECT_TRUE(watch.Monitor().LatestOutOfRange()) << "the last value still counts";
    EXPECT_TRUE(watch.RulesReading(std::nullopt, TQuantity::Humidity, 5'000).empty());
}

TEST(AlarmWatch, TheRulesFollowTheLimitsAndTheirDelay) {
    TAlarmWatch watch;
    watch.Monitor().SetLimits({true, 55.0, false, 0});
    watch.RuleSettings().delayReadings = 3;
    // No ticks count before the first reading: nothing can be silent yet.
    EXPECT_TRUE(watch.RulesTick(10'000'000).empty());
    const TReceivedTime start = 1'000'000;
    for (int i = 0; i < 2; ++i)
        watch.RulesReading(Measured(600, 0, start + i * 1000), TQuantity::Humidity, 0);
    EXPECT_EQ(watch.Rules().State(TAlarmId::Humidity), TAlarmState::Pending) << "2 of 3 readings";
    watch.RulesReading(Measured(600, 0, start + 2000), TQuantity::Humidity, 0);
    EXPECT_EQ(watch.Rules().State(TAlarmId::Humidity), TAlarmState::Alarm);
    EXPECT_EQ(watch.Rules().State(TAlarmId::Temperature), TAlarmState::Normal);
    // A reading without its own time is taken as received now.
    watch.RuleSettings().noReadingMinutes = 1;
    watch.RulesReading(Measured(500, 0, kNoReceivedTime), TQuantity::Humidity, start + 3000);
    const std::vector<TAlarmEvent> events = watch.RulesTick(start + 3000 + 61'000);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().alarm, TAlarmId::NoReading);
}

using RecordingStatistics = ControlTest;

TEST_F(RecordingStatistics, CountEveryRecordOfThePlottedQuantityAndFollowTheSwitch) {
    state.RecordLimit = 100;
    for (int n = 1; n <= 5; ++n)
        Offer(n * 100); // humidity 10.0 ... 50.0
    ASSERT_EQ(recording->Table().Count(), 5);
    // The readings carry no measurement: the statistics read the values from the table's texts.
    EXPECT_EQ(recording->Statistics().Current().count, 5);
    EXPECT_EQ(recording->Statistics().Quantity(), TQuantity::Humidity);
    recording->SwitchQuantity(TJournalQuantity::Temperature);
    EXPECT_EQ(recording->Statistics().Quantity(), TQuantity::Temperature);
    EXPECT_EQ(recording->Statistics().Current().count, 0);
    Offer(7);
    EXPECT_EQ(recording->Statistics().Current().count, 1);
}

} // namespace
