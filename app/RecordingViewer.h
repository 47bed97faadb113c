#pragma once
// A recording opened to look at, in a window of its own: its records in a read-only grid, all of
// them on one chart (minimum and maximum per pixel column), its statistics, and export, print and
// report of it. The recording (records/RecordingView) has a table of its own, so the live
// recording is never touched; the file is read off the event thread, and until then the window
// says it is reading.

#include "app/UserDialogs.h"
#include "records/ReadingValues.h"

#include <QWidget>
#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableView;
class THistoryChart;
class TRecordTable;
class TRecordTableModel;
class TRecordingView;
class TPrintPreview;

class TRecordingViewer : public QWidget {
    Q_OBJECT
public:
    // dialogs null: the viewer's own message boxes and file dialogs. decimalSep: for the export.
    TRecordingViewer(const QString& path, TQuantity quantity, IUserDialogs* dialogs,
                     const QByteArray& decimalSep, QWidget* parent = nullptr);
    ~TRecordingViewer() override;

    const QString& Path() const { return path_; }
    const TRecordTable& Table() const;
    bool Loading() const;
    THistoryChart* Chart() const { return chart_; }
    QLabel* StatisticsLabel() const { return statistics_; }
    QLabel* DerivedLabel() const { return derived_; }
    QTableView* Grid() const { return grid_; }
    QCheckBox* QuantityBox() const { return quantityBox_; }

    void ExportClick();
    void PrintClick();

signals:
    void Loaded(bool ok);

private:
    IUserDialogs& Dialogs();
    void LoadDone(bool ok);
    void ShowQuantity();

    QString path_;
    QByteArray decimalSep_;
    std::unique_ptr<IUserDialogs> ownDialogs_;
    IUserDialogs* dialogs_ = nullptr;
    std::unique_ptr<TRecordingView> view_; // the recording itself, without widgets
    std::unique_ptr<TRecordTableModel> model_;
    QTableView* grid_ = nullptr;
    THistoryChart* chart_ = nullptr;
    QLabel* statistics_ = nullptr;
    QLabel* derived_ = nullptr; // the derived quantities' figures
    QCheckBox* quantityBox_ = nullptr;
    QPushButton *export_ = nullptr, *print_ = nullptr;
    TPrintPreview* preview_ = nullptr;
};
