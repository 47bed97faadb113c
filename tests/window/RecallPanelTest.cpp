// The recall start-time panel: the day start/end switch and the range test of the time boxes.

#include "support_gui/WindowFixture.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>

namespace {

// Every direct handler call in these tests goes through window->Guard.
class RecallPanelTest : public WindowTest {
protected:
    // The texts in hour, minute and second order.
    QStringList Times() const {
        return {window->TimeH->text(), window->TimeM->text(), window->TimeS->text()};
    }
    void SetTimes(const QString& h, const QString& m, const QString& s) {
        window->TimeH->setText(h);
        window->TimeM->setText(m);
        window->TimeS->setText(s);
    }
    // Runs the key-up handler for the given box as if a key had been released in it.
    void KeyUp(QLineEdit* box) {
        window->Guard([&] { window->TimeHKeyUp(box); });
    }
};

// The boxes start at day end. Ticking the box sets day start and unticking it sets day end again;
// the spy counts the two changes of the hour box (23→00 and 00→23). setChecked does not emit
// clicked, so the handler is called directly.
TEST_F(RecallPanelTest, TickingSwitchesBetweenDayStartAndDayEnd) {
    EXPECT_EQ(Times(), QStringList({"23", "59", "59"}));
    QSignalSpy changes(window->TimeH, &QLineEdit::textChanged);
    window->RecallCheck->setChecked(true);
    window->Guard([&] { window->RecallCheckClick(); });
    EXPECT_EQ(Times(), QStringList({"00", "00", "00"}));
    window->RecallCheck->setChecked(false);
    window->Guard([&] { window->RecallCheckClick(); });
    EXPECT_EQ(Times(), QStringList({"23", "59", "59"}));
    EXPECT_EQ(changes.count(), 2);
    EXPECT_TRUE(dialogs.messages.empty());
}

// Each change reloads the countdown from the interval box (7). click() emits clicked, so the
// handler runs.
TEST_F(RecallPanelTest, EachChangeReloadsTheSamplingCountdown) {
    window->RecordSITime->setText(QStringLiteral("7"));
    window->Recording->Counters().SampleCountdown = 0;
    window->RecallCheck->click();
    EXPECT_EQ(window->Recording->Counters().SampleCountdown, 7);
    window->Recording->Counters().SampleCountdown = 0;
    window->RecallCheck->click();
    EXPECT_EQ(window->Recording->Counters().SampleCountdown, 7);
    window->Recording->Counters().SampleCountdown = 0;
    window->TimeS->setText(QStringLiteral("75"));
    // Zeroed again after setText, so only the reset done by the key-up handler counts.
    window->Recording->Counters().SampleCountdown = 0;
    KeyUp(window->TimeS); // the reset to "00" is a change too
    EXPECT_EQ(window->Recording->Counters().SampleCountdown, 7);
}

TEST_F(RecallPanelTest, ClickingTheBoxRunsTheHandler) {
    window->RecallCheck->click();
    EXPECT_EQ(Times(), QStringList({"00", "00", "00"}));
}

// Only the hour box is reset, to "00"; the other boxes keep their texts.
TEST_F(RecallPanelTest, HourOfTwentyFourIsAnInputError) {
    window->TimeH->setText(QStringLiteral("24"));
    KeyUp(window->TimeH);
    EXPECT_EQ(dialogs.Texts(), QStringList({"Input error!"}));
    EXPECT_EQ(dialogs.messages[0].icon, TMessageIcon::Information);
    EXPECT_EQ(Times(), QStringList({"00", "59", "59"}));
}

// 23:59:59 passes, and single-digit texts such as "0" and "7" pass and keep their form.
TEST_F(RecallPanelTest, UpperBoundsAreAccepted) {
    SetTimes("23", "59", "59");
    KeyUp(window->TimeS);
    SetTimes("0", "00", "7");
    KeyUp(window->TimeM);
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(Times(), QStringList({"0", "00", "7"}));
}

// The minute and the second are both out of range, so two messages come in that order.
TEST_F(RecallPanelTest, TwoBadBoxesGiveTwoMessagesInOrder) {
    SetTimes("12", "60", "75");
    // Each box is reset only once its message is closed.
    QStringList seen;
    dialogs.onMessage = [&](const QString&) { seen << Times().join(':'); };
    KeyUp(window->TimeH); // whichever box fired, all three are tested
    EXPECT_EQ(dialogs.Texts(), QStringList({"Input error!", "Input error!"}));
    // At the first message nothing has been reset yet; at the second the minute already reads "00"
    // while the second still reads 75.
    EXPECT_EQ(seen, QStringList({"12:60:75", "12:00:75"}));
    EXPECT_EQ(Times(), QStringList({"12", "00", "00"}));
}

// The hour is tested first and reset; the empty second box then gives the conversion message and
// stays empty.
TEST_F(RecallPanelTest, EmptyBoxGivesTheConversionErrorAfterTheBoxesBeforeIt) {
    SetTimes("24", "30", "");
    KeyUp(window->TimeS);
    EXPECT_EQ(dialogs.Texts(), QStringList({"Input error!", "'' is not a valid integer value"}));
    EXPECT_EQ(Times(), QStringList({"00", "30", ""}));
}

// A text that does not convert ends the test, so the 99 boxes after it give no message.
TEST_F(RecallPanelTest, TextThatIsNoNumberStopsTheTest) {
    SetTimes("1x", "99", "99");
    KeyUp(window->TimeH);
    EXPECT_EQ(dialogs.Texts(), QStringList({"'1x' is not a valid integer value"}));
    EXPECT_EQ(Times(), QStringList({"1x", "99", "99"})); // the boxes after it are not tested
}

// "-5" gives no message.
TEST_F(RecallPanelTest, PastedNegativeValuePassesTheBoundTest) {
    SetTimes("-5", "00", "00");
    KeyUp(window->TimeH);
    EXPECT_TRUE(dialogs.messages.empty());
}

// A key going down and up in a box, as the keyboard delivers it.
void Type(QWidget* box, Qt::Key key, const QString& text = {}) {
    // Both events are sent synchronously to the box, press first.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(box, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(box, &release);
}

// A release in TimeS tests every box: TimeM's 61 gives the message and is reset to "00". Typing in
// TimeInt adds no message, so the count stays at 1.
TEST_F(RecallPanelTest, KeyReleaseInABoxRunsTheTest) {
    window->TimeM->setText(QStringLiteral("61"));
    Type(window->TimeS, Qt::Key_Right);
    EXPECT_EQ(dialogs.Texts(), QStringList({"Input error!"}));
    EXPECT_EQ(window->TimeM->text(), QStringLiteral("00"));
    // The interval box has no range test.
    window->TimeInt->setText(QStringLiteral("99999"));
    Type(window->TimeInt, Qt::Key_1, QStringLiteral("1"));
    EXPECT_EQ(dialogs.messages.size(), 1u);
}

TEST_F(RecallPanelTest, KeyThatClosedTheMessageBoxDoesNotRaiseItAgain) {
    // Backspace empties TimeS; the box is closed with Enter (or Escape, or Space on its button),
    // whose release then reaches TimeS as it gets the focus back.
    window->TimeS->setText(QStringLiteral("5"));
    Type(window->TimeS, Qt::Key_Backspace);
    ASSERT_EQ(dialogs.Texts(), QStringList({"'' is not a valid integer value"}));
    // Releases of the keys that close a message box, arriving with no press in the box, run no
    // test.
    for (Qt::Key closing : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape, Qt::Key_Space}) {
        QKeyEvent release(QEvent::KeyRelease, closing, Qt::NoModifier);
        QCoreApplication::sendEvent(window->TimeS, &release);
    }
    EXPECT_EQ(dialogs.messages.size(), 1u);
    // A key typed in the box afterwards is tested again.
    Type(window->TimeS, Qt::Key_Backspace);
    EXPECT_EQ(dialogs.messages.size(), 2u);
    // A key whose press reached the box before it lost the focus is released elsewhere.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QCoreApplication::sendEvent(window->TimeS, &press);
    QFocusEvent focusOut(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(window->TimeS, &focusOut);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier);
    QCoreApplication::sendEvent(window->TimeS, &release);
    EXPECT_EQ(dialogs.messages.size(), 2u);
}

// Focus-outs with these two reasons do not run the exit handler; otherwise the "x" would give a
// message, as the last test shows.
TEST_F(RecallPanelTest, MessageBoxTakingTheFocusIsNotLeavingTheCheckBox) {
    window->TimeS->setText(QStringLiteral("x"));
    for (Qt::FocusReason reason : {Qt::ActiveWindowFocusReason, Qt::PopupFocusReason}) {
        QFocusEvent focusOut(QEvent::FocusOut, reason);
        QCoreApplication::sendEvent(window->RecallCheck, &focusOut);
    }
    EXPECT_TRUE(dialogs.messages.empty());
}

// On leaving the box, the texts are converted but have no range test, so an empty minute fails
// while "75" passes.
TEST_F(RecallPanelTest, LeavingTheCheckBoxWithAnEmptyMinuteGivesTheConversionError) {
    window->TimeM->setText(QString());
    window->Guard([&] { window->RecallCheckExit(); });
    EXPECT_EQ(dialogs.Texts(), QStringList({"'' is not a valid integer value"}));
    dialogs.messages.clear();
    window->TimeM->setText(QStringLiteral("75")); // no range test on leaving
    window->Guard([&] { window->RecallCheckExit(); });
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(RecallPanelTest, FocusLeavingTheCheckBoxRunsTheExitHandler) {
    window->TimeS->setText(QStringLiteral("x"));
    // A focus-out with no reason given runs the exit handler, which reports the "x".
    QFocusEvent focusOut(QEvent::FocusOut);
    QCoreApplication::sendEvent(window->RecallCheck, &focusOut);
    EXPECT_EQ(dialogs.Texts(), QStringList({"'x' is not a valid integer value"}));
}

} // namespace
