#include "app/RecordingViewer.h"

#include "app/QtUserDialogs.h"
#include "app/TPrintPreview.h"
#include "display/HistoryChart.h"
#include "display/RecordReport.h"
#include "display/RecordTableModel.h"
#include "display/TGlyphItemDelegate.h"
#include "records/CsvExport.h"
#include "records/DataFiles.h"
#include "records/RecordTable.h"
#include "records/RecordingView.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

TRecordingViewer::TRecordingViewer(const QString& path, TQuantity quantity, IUserDialogs* dialogs,
                                   const QByteArray& decimalSep, QWidget* parent)
    : QWidget(parent, Qt::Window), path_(path), decimalSep_(decimalSep),
      view_(std::make_unique<TRecordingView>(quantity)) {
    setObjectName(QStringLiteral("RecordingViewer"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("%1 (read-only)").arg(QFileInfo(path).fileName()));
    if (dialogs) {
        dialogs_ = dialogs;
    } else {
        ownDialogs_ = std::make_unique<TQtUserDialogs>(this);
        dialogs_ = ownDialogs_.get();
    }
    model_ = std::make_unique<TRecordTableModel>(view_->Table());

    auto* layout = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    grid_ = new QTableView(this);
    grid_->setObjectName(QStringLiteral("ViewerGrid"));
    grid_->setModel(model_.get());
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->verticalHeader()->hide();
    grid_->verticalHeader()->setDefaultSectionSize(18);
    grid_->setColumnHidden(TRecordTableModel::ReceivedColumn, false);
    grid_->setItemDelegateForColumn(
        int(TField::Unit), new TGlyphItemDelegate(TRecordTableModel::RawTextRole, 12, grid_));
    QHeaderView* columns = grid_->horizontalHeader();
    columns->resizeSection(int(TField::No), 60);
    for (TField f : {TField::Time, TField::Value, TField::Range})
        columns->resizeSection(int(f), 64);
    columns->resizeSection(int(TField::Unit), 42);
    columns->resizeSection(TRecordTableModel::ReceivedColumn, 140);
    grid_->setMinimumWidth(60 + 3 * 64 + 42 + 140 + 24);
    body->addWidget(grid_);
    auto* right = new QVBoxLayout;
    quantityBox_ = new QCheckBox(QStringLiteral("%RH / Temp"), this);
    quantityBox_->setObjectName(QStringLiteral("ViewerQuantity"));
    quantityBox_->setChecked(quantity == TQuantity::Temperature);
    right->addWidget(quantityBox_);
    chart_ = new THistoryChart(this);
    right->addWidget(chart_, 1);
    statistics_ = new QLabel(this);
    statistics_->setObjectName(QStringLiteral("ViewerStatistics"));
    statistics_->setWordWrap(true);
    right->addWidget(statistics_);
    derived_ = new QLabel(this);
    derived_->setObjectName(QStringLiteral("ViewerDerived"));
    derived_->setWordWrap(true);
    right->addWidget(derived_);
    body->addLayout(right, 1);
    layout->addLayout(body, 1);

    auto* buttons = new QHBoxLayout;
    export_ = new QPushButton(QStringLiteral("Export CSV..."), this);
    print_ = new QPushButton(QStringLiteral("Print..."), this);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    buttons->addStretch(1);
    for (QPushButton* b : {export_, print_, close})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    connect(export_, &QPushButton::clicked, this, &TRecordingViewer::ExportClick);
    connect(print_, &QPushButton::clicked, this, &TRecordingViewer::PrintClick);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    connect(quantityBox_, &QCheckBox::clicked, this, [this] {
        view_->SetQuantity(quantityBox_->isChecked() ? TQuantity::Temperature
                                                     : TQuantity::Humidity);
        ShowQuantity();
    });
    resize(1000, 520);

    export_->setEnabled(false);
    print_->setEnabled(false);
    statistics_->setText(QStringLiteral("Reading %1 ...").arg(path));
    setCursor(Qt::BusyCursor);
    view_->Load(path, [this](bool ok) { LoadDone(ok); });
}

TRecordingViewer::~TRecordingViewer() {
    if (preview_)
        delete preview_;
}

bool TRecordingViewer::Loading() const {
    return view_->Loading();
}

const TRecordTable& TRecordingViewer::Table() const {
    return view_->Table();
}

IUserDialogs& TRecordingViewer::Dialogs() {
    return *dialogs_;
}

void TRecordingViewer::LoadDone(bool ok) {
    unsetCursor();
    export_->setEnabled(true);
    print_->setEnabled(true);
    ShowQuantity();
    derived_->setText(view_->DerivedSummary());
    if (!ok)
        Dialogs().ShowMessage(QString::fromLatin1(kLoadFailedMessage), TMessageIcon::Error,
                              QStringLiteral("Error"));
    else if (!view_->Loss().isEmpty()) // lines skipped or a zero byte: said, the rest shown
        Dialogs().ShowMessage(QStringLiteral("%1: %2.").arg(path_, view_->Loss()),
                              TMessageIcon::Information);
    emit Loaded(ok);
}

void TRecordingViewer::ShowQuantity() {
    chart_->SetValues(view_->Values());
    statistics_->setText(view_->Summary());
}

void TRecordingViewer::ExportClick() {
    TFileDialogRequest request;
    request.caption = QStringLiteral("Export CSV");
    request.filter = QStringLiteral("CSV File(*.csv)|*.csv");
    request.defaultExtension = QStringLiteral("csv");
    request.confirmOverwrite = true;
    const std::optional<QString> fileName = Dialogs().AskSaveFileName(request);
    if (!fileName)
        return;
    const QString reason =
        ExportTableToCsv(Table(), *fileName, TCsvStyle::ForDecimalSeparator(decimalSep_));
    if (reason.isEmpty())
        Dialogs().ShowMessage(
            QStringLiteral("Exported %1 records to %2").arg(Table().Count()).arg(*fileName),
            TMessageIcon::Information);
    else
        Dialogs().ShowMessage(QStringLiteral("Could not export to %1: %2").arg(*fileName, reason),
                              TMessageIcon::Error, QStringLiteral("Error"));
}

void TRecordingViewer::PrintClick() {
    if (preview_) {
        preview_->raise();
        preview_->activateWindow();
        return;
    }
    // The viewer's table never changes after it was read, so the report can walk it freely.
    preview_ = new TPrintPreview(std::make_unique<TRecordReport>(Table()),
                                 ownDialogs_ ? nullptr : dialogs_, this);
    connect(preview_, &TPrintPreview::Closed, this, [this] {
        if (preview_)
            preview_->deleteLater();
        preview_ = nullptr;
    });
    preview_->show();
}
