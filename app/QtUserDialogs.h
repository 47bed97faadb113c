#pragma once
// The real dialogs: QMessageBox and QFileDialog, modal to the given parent.

#include "app/UserDialogs.h"

#include <functional>

class QWidget;

class TQtUserDialogs : public IUserDialogs {
public:
    // title: the caption of a box given none (default: the parent's own caption); a window whose
    // caption tells an alarm passes its caption without it.
    explicit TQtUserDialogs(QWidget* parent, std::function<QString()> title = {})
        : parent_(parent), title_(std::move(title)) {}
    void ShowMessage(const QString& text, TMessageIcon icon, const QString& caption) override;
    std::optional<QString> AskSaveFileName(const TFileDialogRequest& request) override;
    std::optional<QString> AskOpenFileName(const TFileDialogRequest& request) override;
    bool AskYesNo(const QString& text, const QString& caption) override;
    std::optional<QString> AskText(const QString& text, const QString& caption) override;
    std::optional<TAlarmRuleSettings> AskAlarmRules(const TAlarmRuleSettings& current) override;
    std::optional<QString>
    ChooseRecording(const std::vector<TRecordingListItem>& recordings) override;

private:
    QString DefaultTitle() const;
    QWidget* parent_;
    std::function<QString()> title_;
    QString lastOpenName_;
};

// The extension a save dialog gives a name without one: the chosen filter's ("XML(*.xml)" gives
// "xml"), else the default extension (without its dot or star).
QString ChosenFilterSuffix(const QString& selectedFilter, const QString& defaultExtension);
// Places a dialog over the middle of its parent's window (when the parent is shown).
void CentreOver(QWidget& dialog, const QWidget* parent);
