// Saving and opening data files: the dialogs and the messages around the file operations of
// the file controller, which runs them off the event thread behind a busy state.

#include "app/LabWindowTools.h"
#include "app/TFCOMM.h"
#include "base/Exceptions.h"
#include "control/FileController.h"
#include "display/PacedAction.h"
#include "records/DataFiles.h"
#include "records/RecordTable.h"
#include "records/TableLoad.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QToolButton>
#include <memory>

#include <QAbstractTableModel>
#include <QLabel>
#include <QTableView>

void TFCOMM::saveasClick() {
    if (FileWorkRunning())
        return; // its button is disabled meanwhile; the menu's shortcut may still come
    SaveDialog2.initialName.clear();
    const std::optional<QString> fileName = Dialogs().AskSaveFileName(SaveDialog2);
    if (!fileName)
        return;
    // Written off the event thread; readings that arrive meanwhile wait and are recorded after.
    Files->Save(*fileName, [this, name = *fileName](const TSaveOutcome& outcome) {
        Guard([&] { ShowSaveOutcome(name, outcome); });
    });
}

void TFCOMM::ShowSaveOutcome(const QString& fileName, const TSaveOutcome& outcome) {
    // Writing a text table walks the table and leaves it on its last record.
    if (FormatForFileName(fileName) == TDataFileFormat::TextTable && Data1 && DBGrid1 &&
        Data1->rowCount() > 0)
        DBGrid1->setCurrentIndex(Data1->index(Data1->rowCount() - 1, 0));
    // A packet that cannot be created ends the command with the general error box.
    if (outcome.kind == TSaveOutcome::TKind::PacketNotCreated)
        throw EFCreateError(outcome.message);
    Dialogs().ShowMessage(outcome.message, TMessageIcon::None);
}

void TFCOMM::SpeedButton2Click() {
    if (FileWorkRunning())
        return; // its button is disabled meanwhile; a shortcut may still come
    const std::optional<QString> fileName = Dialogs().AskOpenFileName(OpenDialog1);
    if (!fileName)
        return;
    OpenDialog1.initialName = *fileName; // the open dialog keeps the last chosen name
    // Read off the event thread; a text table appends after the records there, a packet replaces
    // them. Readings that arrive meanwhile are recorded after the file's records.
    Files->Open(*fileName, [this, name = *fileName](const TLoadOutcome& outcome,
                                                    int64_t firstOpened) {
        Guard([&] {
            if (TLabWindowTools* lab = LabTools())
                lab->RecordsOpened(Recording->Load().OpenedTrack(), Recording->Load().OpenedRows(),
                                   Recording->Load().OpenedReplaced());
            ShowOpenedRecords(outcome.ok, firstOpened);
            if (!outcome.ok) {
                Dialogs().ShowMessage(QString::fromLatin1(kLoadFailedMessage), TMessageIcon::Error,
                                      QStringLiteral("Error"));
            } else if (const QString loss = LoadLossText(outcome, false); !loss.isEmpty()) {
                // The reading stops at a zero byte as it always has, and now says what it left.
                Dialogs().ShowMessage(QStringLiteral("%1: %2.").arg(name, loss),
                                      TMessageIcon::Information);
            }
        });
    });
}

bool TFCOMM::FileWorkRunning() const {
    return Files && Files->Running();
}

void TFCOMM::FileWorkBusy() {
    QApplication::setOverrideCursor(Qt::BusyCursor);
    for (QWidget* command : std::initializer_list<QWidget*>{OpenDataFiles, saveas, RecordNew, BtNew,
                                                            BtPrint, RHORTEMP})
        command->setEnabled(false);
    for (QAction* command : {New1, Save1, ExportCsv1})
        command->setEnabled(false);
}

void TFCOMM::FileWorkDone() {
    QApplication::restoreOverrideCursor();
    for (QWidget* command : std::initializer_list<QWidget*>{OpenDataFiles, saveas, RecordNew, BtNew,
                                                            BtPrint, RHORTEMP})
        command->setEnabled(true);
    for (QAction* command : {New1, Save1, ExportCsv1})
        command->setEnabled(true);
}

void TFCOMM::ShowOpenedRecords(bool complete, int64_t firstOpened) {
    // Records a failed text table appended before its failing line stay: they are counted too.
    const int64_t opened = cds1->Count() - firstOpened;
    if (!complete && opened <= 0) {
        Recording->StateLine().Clear(); // the error box says it all
        return;
    }
    const QString count =
        opened == 1 ? QStringLiteral("1 record") : QStringLiteral("%1 records").arg(opened);
    Recording->StateLine().Say(complete ? count + QStringLiteral(" opened")
                                        : count + QStringLiteral(" opened before the file failed"),
                               TStateKind::Event);
    if (opened <= 0 || !Data1)
        return;
    // The opened records are shown from their first: a follow of the newest record still waiting
    // from earlier appends would scroll away from them.
    if (FollowNewest)
        FollowNewest->Cancel();
    const QModelIndex first = Data1->index(int(firstOpened), 0);
    DBGrid1->setCurrentIndex(first);
    DBGrid1->scrollTo(first, QAbstractItemView::PositionAtTop);
}
