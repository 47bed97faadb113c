// The audit trail in the window: every change of a setting that decides what is recorded or
// alarmed (the limits, the sampling interval, the repeat filter, the record limit), New, a
// restored recording and a new chain key go to the audit log beside the journals
// (records/AuditLog.h), written and synced on a thread of its own (records/AuditWriter.h) so the
// event thread never waits for the disk. "Record" > "Audit Trail..." shows it, printable. A log
// that cannot be written is said once; recording goes on.

#include "app/TFCOMM.h"

#include "records/AlarmLimits.h"
#include "records/AuditLog.h"
#include "records/AuditWriter.h"
#include "records/JournalStore.h"
#include "records/RecordJournal.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QFontDatabase>
#include <QLineEdit>
#include <QMenu>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString LimitText(bool on, double value) {
    return on ? QString::number(value) : QStringLiteral("off");
}

} // namespace

std::map<QString, QString> TFCOMM::AuditedSettings() const {
    std::map<QString, QString> settings;
    settings[QStringLiteral("high limit")] = LimitText(Alarm->Limits().maxOn, Alarm->Limits().max);
    settings[QStringLiteral("low limit")] = LimitText(Alarm->Limits().minOn, Alarm->Limits().min);
    settings[QStringLiteral("repeat filter")] =
        RepeatSet->isChecked() ? QStringLiteral("on") : QStringLiteral("off");
    settings[QStringLiteral("sampling interval")] =
        RecordSI->isChecked()
            ? QString::fromLatin1(Recording->Counters().IntervalInUse) + QStringLiteral(" s")
            : QStringLiteral("off");
    for (QAction* limit : {N10001, N50001, N100001, N500001, N1000001, limitess}) {
        if (limit->isChecked())
            settings[QStringLiteral("record limit")] = limit->text();
    }
    return settings;
}

void TFCOMM::CreateAuditTrail() {
    Audit = std::make_unique<TAuditWriter>(
        environment_.journalFolder.isEmpty() ? DefaultJournalFolder() : environment_.journalFolder,
        [this](const QString& message) {
            // From the writer's thread; shown by the event loop, recording goes on meanwhile.
            QMetaObject::invokeMethod(
                this,
                [this, message] { Dialogs().ShowMessage(message, TMessageIcon::Information); },
                Qt::QueuedConnection);
        });
    AuditedNow = AuditedSettings();
    AuditTrail1 = RecordMenu->addAction(QStringLiteral("Audit Trail..."));
    AuditTrail1->setObjectName(QStringLiteral("AuditTrail1"));
    connect(AuditTrail1, &QAction::triggered, this,
            [this] { Guard([this] { AuditTrail1Click(); }); });
    // Queued: judged once the controls' own handlers have taken the change, whatever order
    // their connections run in.
    const auto audit = [this] { AuditSettingsChanged(); };
    for (QCheckBox* box : {RepeatSet, RecordSI, SetMaxB, SetMinB})
        connect(box, &QCheckBox::clicked, this, audit, Qt::QueuedConnection);
    for (QLineEdit* edit : {RecordSITime, Setmax, SetMin})
        connect(edit, &QLineEdit::textChanged, this, audit, Qt::QueuedConnection);
    for (QAction* limit : {N10001, N50001, N100001, N500001, N1000001, limitess})
        connect(limit, &QAction::triggered, this, audit, Qt::QueuedConnection);
}

void TFCOMM::AuditChange(const QString& what, const QString& oldValue, const QString& newValue,
                         const QString& why) {
    if (Audit)
        Audit->Append(what, oldValue, newValue, why);
}

void TFCOMM::AuditSettingsChanged() {
    std::map<QString, QString> now = AuditedSettings();
    for (const auto& [what, value] : now) {
        const QString old = AuditedNow[what];
        if (old != value)
            AuditChange(what, old, value);
    }
    AuditedNow = std::move(now);
}

void TFCOMM::AuditTrail1Click() {
    QString error;
    const std::vector<TAuditEntry> entries = ReadAuditLog(Audit->Path(), error);
    QString text = QStringLiteral("Audit trail: %1\n\n").arg(Audit->Path());
    for (const TAuditEntry& e : entries) {
        text += QStringLiteral("%1  %2  %3: %4 -> %5")
                    .arg(e.when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), e.who, e.what,
                         e.oldValue.isEmpty() ? QStringLiteral("-") : e.oldValue,
                         e.newValue.isEmpty() ? QStringLiteral("-") : e.newValue);
        if (!e.why.isEmpty())
            text += QStringLiteral("  (%1)").arg(e.why);
        text += QLatin1Char('\n');
    }
    if (entries.empty() && error.isEmpty())
        text += QStringLiteral("No entries yet.\n");
    if (!error.isEmpty())
        text += QStringLiteral("\n%1\n").arg(error);

    if (!AuditDialog) {
        AuditDialog = new QDialog(this);
        AuditDialog->setObjectName(QStringLiteral("AuditDialog"));
        AuditDialog->setWindowTitle(QStringLiteral("Audit Trail"));
        AuditDialog->resize(720, 420);
        auto* layout = new QVBoxLayout(AuditDialog);
        auto* view = new QPlainTextEdit(AuditDialog);
        view->setObjectName(QStringLiteral("AuditText"));
        view->setReadOnly(true);
        view->setLineWrapMode(QPlainTextEdit::NoWrap);
        view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        layout->addWidget(view);
        auto* print = new QPushButton(QStringLiteral("Print..."), AuditDialog);
        print->setObjectName(QStringLiteral("AuditPrint"));
        layout->addWidget(print, 0, Qt::AlignRight);
        connect(print, &QPushButton::clicked, AuditDialog, [this, view] {
            QPrinter printer;
            QPrintDialog dialog(&printer, AuditDialog);
            if (dialog.exec() == QDialog::Accepted)
                view->print(&printer);
        });
    }
    AuditDialog->findChild<QPlainTextEdit*>(QStringLiteral("AuditText"))->setPlainText(text);
    AuditDialog->show();
    AuditDialog->raise();
}
