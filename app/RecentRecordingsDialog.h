#pragma once
// The "Recent Recordings..." dialog: the kept recording journals in a list (start and end, number
// of records, %RH or Temp, how the recording ended); Open takes the selected one. The list shows
// at once from what the journals' names tell; how many records each holds and when it ended are
// read by a thread of the dialog's own and filled in as they come.

#include "app/UserDialogs.h"

#include <QDialog>
#include <QString>
#include <atomic>
#include <optional>
#include <thread>
#include <vector>

class QTableWidget;
class QWidget;

class TRecentRecordingsDialog : public QDialog {
public:
    TRecentRecordingsDialog(QWidget* parent, std::vector<TRecordingListItem> recordings);
    ~TRecentRecordingsDialog() override; // stops the reading thread and waits for it

    QTableWidget* List() const { return list_; }
    // Rows whose records and end are filled in.
    int Summarized() const { return summarized_; }
    std::optional<QString> Chosen() const;

private:
    void Summary(int row, const QString& records, const QString& ended);

    std::vector<TRecordingListItem> recordings_;
    QTableWidget* list_ = nullptr;
    int summarized_ = 0;
    std::atomic<bool> stop_{false};
    std::thread reader_;
};

std::optional<QString> ChooseRecordingDialog(QWidget* parent,
                                             const std::vector<TRecordingListItem>& recordings);
