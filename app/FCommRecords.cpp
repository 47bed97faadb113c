// The record table's handlers: the grid, the logging policy's controls (limit, sampling
// interval, repeat filter), New and the quantity switch. The recording itself is Recording's.

#include "app/TFCOMM.h"

#include "app/LabWindowTools.h"

#include "base/Ansi.h"
#include "base/Conversion.h"
#include "control/FileController.h"
#include "display/LcdGlyphs.h"
#include "display/PacedAction.h"
#include "display/RecordTableModel.h"
#include "display/TChartControl.h"
#include "display/TGlyphItemDelegate.h"
#include "records/JournalStore.h"
#include "records/LoggingPolicy.h"
#include "records/RecordTable.h"

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <utility>

namespace {

// Sets the record limit of one "Record" menu item and ticks it alone.
void SelectRecordLimit(TFCOMM& w, QAction* chosen) {
    QAction* const items[] = {w.N10001, w.N50001, w.N100001, w.N500001, w.N1000001, w.limitess};
    for (size_t i = 0; i < std::size(items); ++i) {
        if (items[i] == chosen)
            w.Recording->SetRecordLimit(kRecordLimitItems[i].limit);
        items[i]->setChecked(items[i] == chosen);
    }
}

TJournalQuantity TableQuantity(const QCheckBox* rhOrTemp) {
    return rhOrTemp->isChecked() ? TJournalQuantity::Temperature : TJournalQuantity::Humidity;
}

} // namespace

void TFCOMM::CreateRecordComponents() {
    Recording = std::make_unique<TRecordingController>(State);
    cds1 = &Recording->Table();
    Files = std::make_unique<TFileController>(*Recording);
    connect(&Recording->StateLine(), &TStateLine::changed, this, [this] { ShowStateLine(); });
    connect(Recording.get(), &TRecordingController::pointAdded, this,
            [this](float value) { Bt10->setText(QString::number(Chart->AddPoint(value))); });
    connect(Recording.get(), &TRecordingController::readingRecorded, this,
            [this](const TReading& reading) {
                if (TLabWindowTools* lab = LabTools())
                    lab->RecordAppended(reading);
            });
    connect(Recording.get(), &TRecordingController::recordsCleared, this, [this] {
        Chart->ClearPoints();
        if (TLabWindowTools* lab = LabTools())
            lab->RecordsCleared();
    });
    connect(Recording.get(), &TRecordingController::said, this, [this](const QString& text) {
        Dialogs().ShowMessage(text, TMessageIcon::Information);
    });
    connect(Files.get(), &TFileController::busyChanged, this, [this](bool busy) {
        if (busy)
            FileWorkBusy();
        else
            FileWorkDone();
    });
    RecordsModel = std::make_unique<TRecordTableModel>(*cds1);
    RecordsModel->setObjectName(QStringLiteral("Data1"));
    Data1 = RecordsModel.get();
    DBGrid1->setModel(Data1);

    QHeaderView* columns = DBGrid1->horizontalHeader();
    // DC/AC keeps the grid's default width: 64 pixels, which lets all five columns fit in the
    // grid (Qt's own default of 100 would push Unit out of sight).
    columns->setDefaultSectionSize(64);
    columns->resizeSection(int(TField::No), 51);
    columns->resizeSection(int(TField::Time), 60);
    columns->resizeSection(int(TField::Value), 59);
    columns->resizeSection(int(TField::Unit), 42);
    DBGrid1->setTextElideMode(Qt::ElideNone); // narrow columns clip as the grid did
    columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    DBGrid1->setItemDelegateForColumn(
        int(TField::Unit), new TGlyphItemDelegate(TRecordTableModel::RawTextRole, 12, DBGrid1));
    // Appends arrive as inserted rows; the grid lays out only those and then follows.
    FollowNewest =
        std::make_unique<TPacedAction>(kFollowPeriodMs, [this] { FollowNewestRecord(); });
    connect(Data1, &QAbstractItemModel::rowsInserted, this, [this] { FollowNewest->Request(); });
}

void TFCOMM::FollowNewestRecord() {
    const int last = Data1->rowCount() - 1;
    if (last < 0)
        return;
    const QModelIndex current = DBGrid1->currentIndex();
    const QModelIndex newest = Data1->index(last, current.isValid() ? current.column() : 0);
    // Follows downwards only: a grid scrolled sideways (to the Received column) stays there.
    QScrollBar* across = DBGrid1->horizontalScrollBar();
    const int left = across->value();
    DBGrid1->setCurrentIndex(newest);
    DBGrid1->scrollTo(newest);
    across->setValue(left);
}

void TFCOMM::RecordsStartup() {
    Recording->Counters().LastRecordKey.clear();
    Recording->Counters().SampleCountdown = 0;
}

void TFCOMM::INDataToTable() {
    const std::optional<TMeasurement> measurement =
        std::exchange(LastMeasurementOffered, true) ? std::nullopt : LastMeasurement;
    TReading reading{State.HumidityText, Readout.LCDTime, State.TemperatureText, State.UnitText};
    reading.Received = measurement ? measurement->Received : ReceivedNow();
    reading.Measurement = measurement;
    Recording->Offer(reading, State.ChartValue, {RecordSI->isChecked(), RepeatSet->isChecked()});
}

void TFCOMM::ShowStateLine() {
    const TStateLine& line = Recording->StateLine();
    StateLine->setText(line.Text());
    StateLine->setToolTip(line.Hint());
    QPalette palette = StateLine->palette();
    palette.setColor(QPalette::WindowText,
                     line.Kind() == TStateKind::Limit ? QColor(200, 0, 0) : QColor(Qt::black));
    StateLine->setPalette(palette);
}

void TFCOMM::RecordNewClick() {
    // No question: the message first, then the reset always follows.
    Dialogs().ShowMessage(QStringLiteral(" Record deleted "), TMessageIcon::Information);
    AuditChange(QStringLiteral("New"), QStringLiteral("%1 records").arg(cds1->Count()),
                QStringLiteral("0 records"));
    Recording->New(TableQuantity(RHORTEMP));
}

void TFCOMM::N10001Click() {
    SelectRecordLimit(*this, N10001);
}
void TFCOMM::N50001Click() {
    SelectRecordLimit(*this, N50001);
}
void TFCOMM::N100001Click() {
    SelectRecordLimit(*this, N100001);
}
void TFCOMM::N500001Click() {
    SelectRecordLimit(*this, N500001);
}
void TFCOMM::N1000001Click() {
    SelectRecordLimit(*this, N1000001);
}
void TFCOMM::limitessClick() {
    SelectRecordLimit(*this, limitess);
}

void TFCOMM::TrecordTimer() {
    Recording->Tick(RecordSI->isChecked());
}

void TFCOMM::RecordSITimeChange() {
    // Whichever edit changed (the recall edits share this handler), the interval is RecordSITime.
    Recording->SetIntervalText(QStringToAnsi(RecordSITime->text()));
}

void TFCOMM::RecordSITimeKeyPress(QObject* /*sender*/, char& key) {
    if (!IntervalKeyAllowed(key))
        key = 0;
}

void TFCOMM::SetmaxKeyPress(QObject* /*sender*/, char& key) {
    if (!LimitKeyAllowed(key))
        key = 0;
}

void TFCOMM::ClearRecords() {
    Recording->Clear();
}

void TFCOMM::RHORTEMPClick() {
    Recording->SwitchQuantity(TableQuantity(RHORTEMP));
    // Maximum first, so the new range never trips the axis's own check.
    if (RHORTEMP->isChecked()) {
        Chart->SetMaxValue(10000);
        Chart->SetMinValue(-10000);
    } else {
        Chart->SetMaxValue(200);
        Chart->SetMinValue(-200);
    }
}
