// The grid header's context menu: the "Received" column (when the program received each record),
// hidden at start so the grid shows its five columns as always, shown on request.

#include "app/TFCOMM.h"

#include "display/RecordTableModel.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QTableView>
#include <QWidget>

namespace {

constexpr int kReceivedWidth = 130; // "2026-12-10 11:20:05" in the grid's font

} // namespace

void TFCOMM::CreateGridColumnsMenu() {
    QHeaderView* columns = DBGrid1->horizontalHeader();
    const int received = TRecordTableModel::ReceivedColumn;
    columns->resizeSection(received, kReceivedWidth);
    DBGrid1->setColumnHidden(received, true);

    GridColumnsMenu = new QMenu(DBGrid1);
    GridColumnsMenu->setObjectName(QStringLiteral("GridColumnsMenu"));
    ShowReceived1 = GridColumnsMenu->addAction(QStringLiteral("Received"));
    ShowReceived1->setObjectName(QStringLiteral("ShowReceived1"));
    ShowReceived1->setCheckable(true);
    connect(ShowReceived1, &QAction::toggled, this, [this](bool show) {
        Guard([&] {
            const int column = TRecordTableModel::ReceivedColumn;
            DBGrid1->setColumnHidden(column, !show);
            if (show) // a width of 0 left by hiding would keep it invisible
                DBGrid1->horizontalHeader()->resizeSection(column, kReceivedWidth);
            // The grid makes room for the column the user asked for, rather than squeezing it
            // into the described width where it would show one letter.
            WidenGrid(show ? kReceivedWidth : -kReceivedWidth);
        });
    });
    columns->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(columns, &QHeaderView::customContextMenuRequested, this, [this](const QPoint& at) {
        GridColumnsMenu->popup(DBGrid1->horizontalHeader()->mapToGlobal(at));
    });
}

void TFCOMM::WidenGrid(int by) {
    // Everything right of the grid moves with its right edge: the chart, Exit, and the controls
    // beyond the visible area; the window grows by as much.
    const int gridRight = DBGrid1->x() + DBGrid1->width() - 1;
    for (QWidget* child : Client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child != DBGrid1 && child->x() >= gridRight)
            child->move(child->x() + by, child->y());
    }
    DBGrid1->resize(DBGrid1->width() + by, DBGrid1->height());
    Client->setFixedSize(Client->width() + by, Client->height());
    setFixedSize(width() + by, height());
}
