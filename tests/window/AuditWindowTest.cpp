// The audit trail in the window: changes of the limits, the interval, the repeat filter, the
// record limit and New are logged with the old and the new value; "Record" > "Audit Trail..."
// shows them.

#include "records/AuditLog.h"
#include "records/AuditWriter.h"
#include "records/ChainKey.h"
#include "records/JournalStore.h"
#include "support/TestFiles.h"
#include "support_gui/WindowFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>

namespace {

class AuditWindow : public WindowTest {
protected:
    void SetUp() override {
        TFCOMMEnvironment environment;
        environment.journalFolder = state.filePath(QStringLiteral("rx47"));
        // The installation's key exists (its making would be the log's first entry).
        LoadOrMakeChainKey(environment.journalFolder);
        MakeWindow(environment);
    }
    std::vector<TAuditEntry> Entries() {
        QCoreApplication::processEvents(); // changes are judged after their handlers
        window->Audit->Flush();            // written on the audit's own thread
        QString error;
        auto entries = ReadAuditLog(window->Audit->Path(), error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        return entries;
    }
    QTemporaryDir state;
};

TEST_F(AuditWindow, EveryChangeOfWhatIsRecordedOrAlarmedIsLoggedWithOldAndNewValue) {
    const auto settle = [] { QCoreApplication::processEvents(); };
    window->Setmax->setText(QStringLiteral("60"));
    window->SetMaxB->click();
    settle();
    window->Setmax->setText(QStringLiteral("6x")); // refused by its handler: no change logged
    settle();
    window->RepeatSet->click();
    window->RecordSI->click();
    settle();
    window->RecordSITime->setText(QStringLiteral("5"));
    settle();
    window->N50001->trigger();
    settle();
    window->RecordNewClick();

    struct TExpected {
        const char *what, *oldValue, *newValue;
    };
    const TExpected expected[] = {
        {"high limit", "off", "60"},          {"repeat filter", "off", "on"},
        {"sampling interval", "off", "10 s"}, {"sampling interval", "10 s", "5 s"},
        {"record limit", "10000", "5000"},    {"New", "0 records", "0 records"},
    };
    const std::vector<TAuditEntry> entries = Entries();
    ASSERT_EQ(entries.size(), std::size(expected));
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i].what, QLatin1String(expected[i].what));
        EXPECT_EQ(entries[i].oldValue, QLatin1String(expected[i].oldValue));
        EXPECT_EQ(entries[i].newValue, QLatin1String(expected[i].newValue));
        EXPECT_EQ(entries[i].who, AuditLoginName());
    }

    window->AuditTrail1->trigger();
    ASSERT_TRUE(window->AuditDialog);
    EXPECT_TRUE(window->AuditDialog->isVisible());
    const QString shown =
        window->AuditDialog->findChild<QPlainTextEdit*>(QStringLiteral("AuditText"))->toPlainText();
    EXPECT_TRUE(shown.contains("high limit: off -> 60")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("record limit: 10000 -> 5000")) << shown.toStdString();
}

// The state folder's parent is a file: neither the audit log nor a journal can be made.
class AuditWindowBlocked : public WindowTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(WriteAll(state.filePath(QStringLiteral("blocked")), "a file"));
        TFCOMMEnvironment environment;
        environment.journalFolder = state.filePath(QStringLiteral("blocked/rx47"));
        MakeWindow(environment);
    }
    QTemporaryDir state;
};

TEST_F(AuditWindowBlocked, AnAuditLogThatCannotBeWrittenIsToldOnceAndTheWindowGoesOn) {
    for (int change = 0; change < 3; ++change) { // three entries, none written
        window->RepeatSet->click();
        QCoreApplication::processEvents();
    }
    window->Audit->Flush();
    QCoreApplication::processEvents(); // the writer's message reaches the event loop
    const QStringList audit =
        dialogs.Texts().filter(QStringLiteral("audit trail cannot be written"));
    ASSERT_EQ(audit.size(), 1) << dialogs.Texts().join('\n').toStdString();
    EXPECT_TRUE(audit.front().contains("Recording goes on")) << audit.front().toStdString();
    EXPECT_TRUE(window->RepeatSet->isChecked()) << "the change itself stands";
}

} // namespace
