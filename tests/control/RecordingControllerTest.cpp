// The recording without a window: the logging policy (sampling interval, repeat filter, record
// limit), the state line's news and states, the journal's lives, and errors said once.

#include "base/Exceptions.h"
#include "control/ControlTestSupport.h"
#include "records/JournalStore.h"
#include "support/CaseName.h"

#include <QFile>
#include <QTest>
#include <map>

namespace {

using RecordingControl = ControlTest;

// How many of a run of offered readings become records under each choice of the policy.
struct PolicyCase {
    const char* name;
    TLoggingChoice choice;
    QByteArray interval;
    std::vector<int> readings; // offered one a second (a tick between two)
    std::vector<int32_t> numbers;
};

class LoggingPolicy : public ControlTest, public ::testing::WithParamInterface<PolicyCase> {};

TEST_P(LoggingPolicy, RecordsWhatThePolicyLetsThrough) {
    const PolicyCase& c = GetParam();
    recording->SetIntervalText(c.interval);
    for (const int n : c.readings) {
        Offer(n, c.choice);
        recording->Tick(c.choice.SamplingInterval);
    }
    std::vector<int32_t> numbers;
    for (int64_t row = 0; row < recording->Table().Count(); ++row)
        numbers.push_back(*recording->Table().At(row).No);
    EXPECT_EQ(numbers, c.numbers);
    EXPECT_EQ(state.RecordCount, int32_t(c.numbers.size()));
    EXPECT_EQ(points.size(), c.numbers.size()) << "one chart point a record";
}

INSTANTIATE_TEST_SUITE_P(
    Choices, LoggingPolicy,
    ::testing::Values(
        PolicyCase{"every reading", {}, "10", {1, 2, 3, 4}, {1, 2, 3, 4}},
        // Interval 2: a record, then the countdown holds the next two ticks' readings.
        PolicyCase{"interval of 2 s", {true, false}, "2", {1, 2, 3, 4, 5, 6, 7}, {1, 2, 3}},
        PolicyCase{"interval 0 records all", {true, false}, "0", {1, 2, 3}, {1, 2, 3}},
        // A repeat uses up its number: the record after it skips one.
        PolicyCase{"repeats filtered", {false, true}, "10", {1, 1, 1, 2, 2, 3}, {1, 4, 6}},
        PolicyCase{"repeats kept when not filtered", {}, "10", {1, 1, 2}, {1, 2, 3}}),
    [](const auto& c) { return CaseName(c.index, c.param.name); });

TEST_F(RecordingControl, ABadIntervalTextIsSaidOnceAndCostsNoReading) {
    recording->SetIntervalText("3");
    EXPECT_EQ(recording->Counters().SampleCountdown, 3);
    EXPECT_THROW(recording->SetIntervalText("3x"), EConvertError);
    // The same text again (another box's change) is not said again.
    EXPECT_NO_THROW(recording->SetIntervalText("3x"));
    EXPECT_EQ(recording->Counters().IntervalInUse, "3") << "the last number stays in use";
    EXPECT_EQ(recording->Counters().SampleCountdown, 3);
    Offer(1, {true, false});
    EXPECT_EQ(recording->Table().Count(), 0) << "still counting down from 3";
    for (int i = 0; i < 3; ++i)
        recording->Tick(true);
    Offer(2, {true, false});
    EXPECT_EQ(recording->Table().Count(), 1);
    // Good again, then bad again: said again.
    recording->SetIntervalText("5");
    EXPECT_THROW(recording->SetIntervalText("3x"), EConvertError);
}

TEST_F(RecordingControl, TheLimitReachedIsSaidOnceAndAHigherLimitOrNewGoesOn) {
    StartJournal();
    recording->SetRecordLimit(3);
    int stateChanges = 0;
    QObject::connect(&recording->StateLine(), &TStateLine::changed, [&] { ++stateChanges; });
    for (int n = 1; n <= 6; ++n)
        Offer(n);
    EXPECT_EQ(recording->Table().Count(), 3);
    EXPECT_EQ(recording->StateLine().Text(), "Record limit 3 reached: recording has stopped");
    EXPECT_EQ(recording->StateLine().Kind(), TStateKind::Limit);
    EXPECT_FALSE(recording->StateLine().Hint().isEmpty()) << "says how to go on";
    EXPECT_EQ(stateChanges, 1) << "said once, not at every refused reading";
    recording->Journal()->WaitForClosing();
    ASSERT_EQ(Journals().size(), 1u);
    EXPECT_EQ(Journals()[0].end, TJournalEnd::Limit) << "the journal ends with the reason";

    // A higher limit: the state no longer holds, the line clears and recording goes on.
    recording->SetRecordLimit(5);
    EXPECT_TRUE(recording->StateLine().Text().isEmpty());
    Offer(7);
    Offer(8);
    EXPECT_EQ(recording->Table().Count(), 5);
    EXPECT_EQ(recording->StateLine().Text(), "Record limit 5 reached: recording has stopped");
    // A lower limit than the count holds at once.
    recording->SetRecordLimit(4);
    EXPECT_EQ(recording->StateLine().Kind(), TStateKind::Limit);

    recording->New(TJournalQuantity::Humidity);
    EXPECT_EQ(recording->StateLine().Kind(), TStateKind::None);
    Offer(9);
    EXPECT_EQ(recording->Table().Count(), 1);
    EXPECT_EQ(recording->Table().At(0).No, 1);
}

TEST_F(RecordingControl, NewsExpiresAndIsClearedWithTheRecordsItWasAbout) {
    recording->StateLine().SetNewsMs(20);
    recording->StateLine().Say(QStringLiteral("3 records opened"), TStateKind::Event);
    EXPECT_TRUE(WaitUntil([&] { return recording->StateLine().Text().isEmpty(); }));
    // A state does not expire.
    recording->StateLine().Say(QStringLiteral("Opening a.txt ..."), TStateKind::Busy);
    QTest::qWait(60);
    EXPECT_EQ(recording->StateLine().Text(), "Opening a.txt ...");
    recording->StateLine().ClearIf(TStateKind::Event);
    EXPECT_FALSE(recording->StateLine().Text().isEmpty()) << "only its own kind clears";
    recording->StateLine().SetNewsMs(TStateLine::kNewsMs);
    recording->StateLine().Say(QStringLiteral("3 records opened"), TStateKind::Event);
    recording->Clear();
    EXPECT_TRUE(recording->StateLine().Text().isEmpty());
}

TEST_F(RecordingControl, EachLifeOfTheTableHasItsJournalEndedWithItsReason) {
    StartJournal();
    Offer(1);
    Offer(2);
    recording->New(TJournalQuantity::Humidity);
    EXPECT_EQ(recording->Table().Count(), 0);
    EXPECT_TRUE(points.empty()) << "the chart is emptied with the table";
    Offer(3);
    recording->SwitchQuantity(TJournalQuantity::Temperature);
    Offer(4);
    Offer(5);
    recording.reset(); // the end of the program
    // Lives a millisecond apart may list in any order: each is found by its ending.
    std::map<TJournalEnd, TJournalEntry> byEnd;
    for (const TJournalEntry& entry : Journals())
        byEnd[entry.end] = entry;
    ASSERT_EQ(byEnd.size(), 3u);
    const struct {
        TJournalEnd end;
        TJournalQuantity quantity;
        int64_t records;
    } lives[] = {{TJournalEnd::New, TJournalQuantity::Humidity, 2},
                 {TJournalEnd::Switch, TJournalQuantity::Humidity, 1},
                 {TJournalEnd::Exit, TJournalQuantity::Temperature, 2}};
    for (const auto& life : lives) {
        const TJournalEntry& entry = byEnd[life.end];
        EXPECT_EQ(entry.quantity, life.quantity) << int(life.end);
        EXPECT_EQ(SummarizeJournal(entry.path).records, life.records) << int(life.end);
    }
    EXPECT_TRUE(said.isEmpty()) << said.join('\n').toStdString();
}

TEST_F(RecordingControl, AJournalThatCannotBeWrittenIsSaidOnceWhileRecordingGoesOn) {
    // A file where the journal folder should be: no journal can be made.
    ASSERT_TRUE(WriteAll(Folder(), "not a folder"));
    StartJournal();
    for (int n = 1; n <= 5; ++n)
        Offer(n);
    EXPECT_EQ(recording->Table().Count(), 5) << "recording goes on in memory";
    EXPECT_TRUE(said.isEmpty()) << "said after the handler, not inside it";
    EXPECT_TRUE(WaitUntil([&] { return !said.isEmpty(); }));
    QTest::qWait(50);
    ASSERT_EQ(said.size(), 1) << said.join('\n').toStdString();
    EXPECT_TRUE(said[0].contains(Folder())) << said[0].toStdString();
}

TEST_F(RecordingControl, AReadingThatFailsWhileWaitingIsSaidNotThrown) {
    const QString path = TextFile("a.txt", 50);
    ASSERT_TRUE(files.Open(path, [](const TLoadOutcome&, int64_t) {}));
    // An interval in use that is no number makes the policy raise when the reading is recorded,
    // after the open, from inside the event loop.
    recording->Counters().IntervalInUse = "x";
    Offer(1);
    EXPECT_TRUE(WaitUntil([&] { return !files.Running() && !said.isEmpty(); }));
    QTest::qWait(20);
    ASSERT_EQ(said.size(), 1) << "said once: " << said.join('\n').toStdString();
    EXPECT_EQ(recording->Table().Count(), 50) << "nothing half-recorded";
    recording->Counters().IntervalInUse = "10";
    Offer(2);
    EXPECT_EQ(recording->Table().Count(), 51) << "recording goes on";
}

} // namespace
