// The recording journal: each record the window appends also goes to the journal of the table's
// current life; at start-up a recording that did not end cleanly is offered back; the "Record"
// menu's "Recent Recordings..." and "View File..." open a recording in a viewer of its own.

#include "app/TFCOMM.h"

#include "app/LabWindowTools.h"
#include "app/RecordingViewer.h"
#include "control/FileController.h"
#include "display/TChartControl.h"
#include "records/DataFiles.h"
#include "records/RecordJournal.h"
#include "records/RecordTable.h"
#include "records/TableLoad.h"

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

} // namespace

void TFCOMM::JournalStartup(std::function<void()> then) {
    connect(Recording.get(), &TRecordingController::keyMade, this, [this](const QString& why) {
        AuditChange(QStringLiteral("chain key"), why.isEmpty() ? QStringLiteral("missing") : why,
                    QStringLiteral("made anew: files chained before cannot be verified"));
    });
    Recording->StartJournal(environment_.journalFolder, QuantityOf(RHORTEMP));
    // The newest recording left behind with records is offered; the user's answer ends it
    // (declined: kept as a crashed recording). Older ones are offered at later starts.
    // Looked for off the event thread: each journal left behind is read to count its records.
    if (Files->Running())
        return then(); // nothing else runs this early; should it, the start-up goes on
    Files->FindLeftBehind(
        [this, then = std::move(then)](
            const std::optional<TRecordingController::TLeftBehind>& left) mutable {
            // A failure is said; the start-up goes on (then has not run, or was handed on).
            if (!Guard([&] { OfferLeftBehind(left, then); }) && then)
                then();
        });
}

void TFCOMM::OfferLeftBehind(const std::optional<TRecordingController::TLeftBehind>& left,
                             std::function<void()>& then) {
    if (!left)
        return then();
    const QString question =
        QStringLiteral("The recording started %1 did not end properly. Restore its %2 records?")
            .arg(LocalText(left->entry.started))
            .arg(left->summary.records);
    if (!Dialogs().AskYesNo(question)) {
        TRecordingController::Decline(left->entry);
        return then();
    }
    RestoreRecording(*left, std::move(then));
}

void TFCOMM::RestoreRecording(const TRecordingController::TLeftBehind& left,
                              std::function<void()> then) {
    // The records come back plotted as the quantity they were recorded as.
    const bool temperature = left.entry.quantity == TJournalQuantity::Temperature;
    if (RHORTEMP->isChecked() != temperature) {
        RHORTEMP->setChecked(temperature);
        RHORTEMPClick(); // empties the table and sets the range; the table is empty still
    }
    // Read off the event thread; readings that come meanwhile wait and follow the restored ones.
    if (Files->Running())
        return then(); // left behind still: offered again at the next start
    Files->Restore(left, temperature,
                   [this, path = left.entry.path,
                    then = std::move(then)](const TLoadOutcome& outcome, int64_t restored) {
                       Guard([&] {
                           // The restored records' derived quantities, read from their texts by
                           // the worker as for a file opened.
                           if (TLabWindowTools* lab = LabTools())
                               lab->RecordsOpened(Recording->Load().OpenedTrack(),
                                                  Recording->Load().OpenedRows(), false);
                           AuditChange(QStringLiteral("restore"), QFileInfo(path).fileName(),
                                       QStringLiteral("%1 records").arg(restored));
                           if (!outcome.ok) {
                               // Whatever was read stays; the journal stays left behind and is
                               // offered again.
                               Dialogs().ShowMessage(QString::fromLatin1(kLoadFailedMessage),
                                                     TMessageIcon::Error, QStringLiteral("Error"));
                           } else if (const QString loss = LoadLossText(outcome, false);
                                      !loss.isEmpty()) {
                               Dialogs().ShowMessage(QStringLiteral("%1: %2.").arg(path, loss),
                                                     TMessageIcon::Information);
                           }
                       });
                       then();
                   });
}

void TFCOMM::RecentRecordingsClick() {
    // Listed from the names alone: how many records each holds and when it ended are read by the
    // list itself off the event thread, so it shows at once whatever the journals weigh.
    std::vector<TRecordingListItem> items;
    std::vector<TJournalQuantity> quantities;
    for (const TJournalEntry& entry : Files->RecentRecordings()) {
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
