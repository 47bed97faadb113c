// The recording journal: each record the window appends also goes to the journal of the table's
// current life; at start-up a recording that did not end cleanly is offered back; the "Record"
// menu's "Recent Recordings..." and "View File..." open a recording in a viewer of its own.

#include "app/TFCOMM.h"

#include "app/LabWindowTools.h"
#include "app/RecordingViewer.h"
#include "display/TChartControl.h"
#include "records/DataFiles.h"
#include "records/RecordJournal.h"
#include "records/RecordTable.h"

#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QTimer>
#include <QToolButton>

namespace {

TJournalQuantity QuantityOf(const QCheckBox* rhOrTemp) {
    return rhOrTemp->isChecked() ? TJournalQuantity::Temperature : TJournalQuantity::Humidity;
}

QString LocalText(const QDateTime& time) {
    return time.isValid() ? time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

// Shown after the handler that met the failure has returned, so recording is never held up.
void SayLater(TFCOMM& window, const std::optional<QString>& message) {
    if (!message)
        return;
    QTimer::singleShot(0, &window, [&window, text = *message] {
        window.Dialogs().ShowMessage(text, TMessageIcon::Information);
    });
}

} // namespace

void TFCOMM::JournalStartup() {
    TJournalStore store = environment_.journalFolder.isEmpty()
                              ? TJournalStore()
                              : TJournalStore(environment_.journalFolder);
    Journal = std::make_unique<TRecordJournal>(store);
    Journal->OnKeyMade([this](const QString& why) {
        AuditChange(QStringLiteral("chain key"), why.isEmpty() ? QStringLiteral("missing") : why,
                    QStringLiteral("made anew: files chained before cannot be verified"));
    });
    // The event thread never waits for the disk: syncs at New, the switch and a journal's start
    // run on threads of the journal's own; a failure there is said like any other.
    Journal->SyncInBackground([this](const QString& message) { SayLater(*this, message); });
    Journal->Begin(QuantityOf(RHORTEMP));
    std::vector<TJournalEntry> left = store.LeftBehind();
    // The newest one left behind with records is offered; the user's answer ends it (declined:
    // kept as a crashed recording). Older ones stay left behind and are offered at later starts,
    // one at a time, until each is restored or declined.
    for (const TJournalEntry& entry : left) {
        const TJournalSummary summary = SummarizeJournal(entry.path);
        if (summary.records == 0) {
            QString ignored;
            TJournalStore::MarkEnded(entry.path, TJournalEnd::Crash, ignored);
            continue;
        }
        const QString question =
            QStringLiteral("The recording started %1 did not end properly. Restore its %2 "
                           "records?")
                .arg(LocalText(entry.started))
                .arg(summary.records);
        if (Dialogs().AskYesNo(question)) {
            RestoreRecording(entry);
        } else {
            QString ignored;
            TJournalStore::MarkEnded(entry.path, TJournalEnd::Crash, ignored);
        }
        break;
    }
    store.Prune(QDateTime::currentDateTime());
}

void TFCOMM::JournalRecord(const TRecord& record) {
    if (Journal)
        SayLater(*this, Journal->Record(record));
}

void TFCOMM::JournalNextLife(TJournalEnd how) {
    if (!Journal)
        return;
    SayLater(*this, Journal->End(how));
    Journal->Begin(QuantityOf(RHORTEMP));
}

void TFCOMM::JournalEndLife(TJournalEnd how) {
    if (Journal)
        SayLater(*this, Journal->End(how));
}

void TFCOMM::RestoreRecording(const TJournalEntry& entry) {
    // The records come back as if they had just been recorded: the quantity they were plotted
    // as, the table, the chart and its page label, and the numbering that goes on after them.
    const bool temperature = entry.quantity == TJournalQuantity::Temperature;
    if (RHORTEMP->isChecked() != temperature) {
        RHORTEMP->setChecked(temperature);
        RHORTEMPClick(); // empties the table and sets the range; the table is empty still
    }
    const TJournalSummary summary = SummarizeJournal(entry.path);
    const int64_t first = cds1->Count();
    TLoadOutcome outcome;
    {
        TRecordTable::TUpdatesSuspended suspended(*cds1);
        outcome = LoadTableFromFile(entry.path, *cds1);
    }
    if (!outcome.ok) {
        // Whatever was read stays; the journal stays left behind and is offered again.
        Dialogs().ShowMessage(QString::fromLatin1(kLoadFailedMessage), TMessageIcon::Error,
                              QStringLiteral("Error"));
    } else if (const QString loss = LoadLossText(outcome, false); !loss.isEmpty()) {
        SayLater(*this, QStringLiteral("%1: %2.").arg(entry.path, loss));
    }
    float value = State.ChartValue;
    for (int64_t row = first; row < cds1->Count(); ++row) {
        const TRecord record = cds1->At(row);
        value = RecordChartValue(record, temperature, value);
        Bt10->setText(QString::number(Chart->AddPoint(value)));
        if (record.No)
            State.RecordNo = *record.No + 1;
        ++State.RecordCount;
        LastRecordKey = record.TextOf(TField::Value).value_or(QByteArray()) +
                        record.TextOf(TField::Range).value_or(QByteArray()) +
                        record.TextOf(TField::Unit).value_or(QByteArray());
    }
    State.ChartValue = value;
    // Their derived quantities, from the texts, as for a file opened (this restore reads on the
    // event thread as a whole).
    if (TLabWindowTools* lab = LabTools()) {
        TDerivedTrack restored;
        restored.AddRows(*cds1, first, cds1->Count() - first);
        lab->RecordsOpened(restored, -1, false);
    }
    AuditChange(QStringLiteral("restore"), QFileInfo(entry.path).fileName(),
                QStringLiteral("%1 records").arg(cds1->Count() - first));
    if (outcome.ok)
        SayLater(*this, Journal->Continue(entry, summary));
}

void TFCOMM::RecentRecordingsClick() {
    // Listed from the names alone: how many records each holds and when it ended are read by the
    // list itself off the event thread, so it shows at once whatever the journals weigh.
    std::vector<TRecordingListItem> items;
    std::vector<TJournalQuantity> quantities;
    const QString current = Journal ? Journal->CurrentPath() : QString();
    const TJournalStore store = Journal ? Journal->Store() : TJournalStore();
    for (const TJournalEntry& entry : store.List()) {
        if (entry.path == current)
            continue;
        TRecordingListItem item;
        item.path = entry.path;
        item.started = LocalText(entry.started);
        item.quantity = QuantityText(entry.quantity);
        item.how =
            entry.end == TJournalEnd::None ? EndText(TJournalEnd::Crash) : EndText(entry.end);
        items.push_back(item);
        quantities.push_back(entry.quantity);
    }
    const std::optional<QString> chosen = Dialogs().ChooseRecording(items);
    if (!chosen)
        return;
    // A recording is looked at, not added to the live one: it opens in a viewer of its own.
    TJournalQuantity quantity = TJournalQuantity::Humidity;
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].path == *chosen)
            quantity = quantities[i];
    }
    OpenViewer(*chosen, quantity == TJournalQuantity::Temperature ? TQuantity::Temperature
                                                                  : TQuantity::Humidity);
}

void TFCOMM::ViewFile1Click() {
    TFileDialogRequest request = OpenDialog1;
    request.caption = QStringLiteral("View File");
    request.initialName = ViewFileName;
    const std::optional<QString> fileName = Dialogs().AskOpenFileName(request);
    if (!fileName)
        return;
    ViewFileName = *fileName;
    OpenViewer(*fileName, PlottedQuantity());
}

TRecordingViewer* TFCOMM::OpenViewer(const QString& path, TQuantity quantity) {
    auto* viewer = new TRecordingViewer(path, quantity, environment_.dialogs, DecimalSep, this);
    viewer->show();
    return viewer;
}
