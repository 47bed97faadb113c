#include "app/RecentRecordingsDialog.h"

#include "records/JournalStore.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

enum TColumn { kStarted, kEnded, kRecords, kQuantity, kHow, kColumns };

} // namespace

TRecentRecordingsDialog::TRecentRecordingsDialog(QWidget* parent,
                                                 std::vector<TRecordingListItem> recordings)
    : QDialog(parent), recordings_(std::move(recordings)) {
    setObjectName(QStringLiteral("RecentRecordings"));
    setWindowTitle(QStringLiteral("Recent Recordings"));
    auto* layout = new QVBoxLayout(this);
    list_ = new QTableWidget(int(recordings_.size()), kColumns, this);
    list_->setObjectName(QStringLiteral("RecordingList"));
    list_->setHorizontalHeaderLabels({QStringLiteral("Started"), QStringLiteral("Ended"),
                                      QStringLiteral("Records"), QStringLiteral("Quantity"),
                                      QStringLiteral("Ended by")});
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->verticalHeader()->hide();
    std::vector<std::pair<int, QString>> toRead;
    for (int row = 0; row < int(recordings_.size()); ++row) {
        const TRecordingListItem& item = recordings_[size_t(row)];
        const bool known = !item.records.isEmpty();
        const QString cells[] = {item.started, known ? item.ended : QStringLiteral("..."),
                                 known ? item.records : QStringLiteral("..."), item.quantity,
                                 item.how};
        for (int column = 0; column < kColumns; ++column)
            list_->setItem(row, column, new QTableWidgetItem(cells[column]));
        if (known)
            ++summarized_;
        else
            toRead.emplace_back(row, item.path);
    }
    // Wide enough for a date and time and for the longest other cell, without measuring rows.
    const int dateWidth = fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00 00:00:00"));
    list_->setColumnWidth(kStarted, dateWidth + 16);
    list_->setColumnWidth(kEnded, dateWidth + 16);
    list_->horizontalHeader()->setStretchLastSection(true);
    if (!recordings_.empty())
        list_->selectRow(0);
    layout->addWidget(list_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Open | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Open)->setEnabled(!recordings_.empty());
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list_, &QTableWidget::cellDoubleClicked, this, &QDialog::accept);
    layout->addWidget(buttons);
    resize(620, 360);

    if (toRead.empty())
        return;
    reader_ = std::thread([this, toRead = std::move(toRead)] {
        for (const auto& [row, path] : toRead) {
            if (stop_)
                return;
            const TJournalSummary summary = SummarizeJournal(path);
            const QDateTime last = ReceivedLocalTime(summary.last);
            const QString ended =
                last.isValid() ? last.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
            const QString records = QString::number(summary.records);
            QMetaObject::invokeMethod(
                this, [this, at = row, records, ended] { Summary(at, records, ended); },
                Qt::QueuedConnection);
        }
    });
}

TRecentRecordingsDialog::~TRecentRecordingsDialog() {
    stop_ = true;
    if (reader_.joinable())
        reader_.join();
}

void TRecentRecordingsDialog::Summary(int row, const QString& records, const QString& ended) {
    list_->item(row, kRecords)->setText(records);
    list_->item(row, kEnded)->setText(ended);
    ++summarized_;
}

std::optional<QString> TRecentRecordingsDialog::Chosen() const {
    if (list_->currentRow() < 0 || recordings_.empty())
        return std::nullopt;
    return recordings_[size_t(list_->currentRow())].path;
}

std::optional<QString> ChooseRecordingDialog(QWidget* parent,
                                             const std::vector<TRecordingListItem>& recordings) {
    TRecentRecordingsDialog dialog(parent, recordings);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.Chosen();
}
