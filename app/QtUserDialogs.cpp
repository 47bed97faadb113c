#include "app/QtUserDialogs.h"

#include "app/RecentRecordingsDialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QInputDialog>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSpinBox>

QString ToQtFilter(const QString& pipeFilter) {
    const QStringList parts = pipeFilter.split('|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString name = parts[i];
        // Qt takes the patterns from the parentheses of the name; keep the name as written and
        // append the patterns when the name does not carry them.
        if (!name.contains('('))
            name += QStringLiteral(" (%1)").arg(parts[i + 1]);
        filters << name;
    }
    return filters.join(QStringLiteral(";;"));
}

QString TQtUserDialogs::DefaultTitle() const {
    if (title_)
        return title_();
    return parent_ ? parent_->windowTitle() : QString();
}

void CentreOver(QWidget& dialog, const QWidget* parent) {
    if (!parent || !parent->window()->isVisible())
        return;
    dialog.adjustSize();
    const QRect frame = parent->window()->frameGeometry();
    dialog.move(frame.center() - QPoint(dialog.width() / 2, dialog.height() / 2));
}

void TQtUserDialogs::ShowMessage(const QString& text, TMessageIcon icon, const QString& caption) {
    QMessageBox box(parent_);
    box.setWindowTitle(caption.isEmpty() ? DefaultTitle() : caption);
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    switch (icon) {
    case TMessageIcon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case TMessageIcon::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case TMessageIcon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    }
    CentreOver(box, parent_);
    box.exec();
}

bool TQtUserDialogs::AskYesNo(const QString& text, const QString& caption) {
    QMessageBox box(parent_);
    box.setWindowTitle(caption.isEmpty() ? DefaultTitle() : caption);
    box.setText(text);
    box.setIcon(QMessageBox::Question);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
    CentreOver(box, parent_);
    return box.exec() == QMessageBox::Yes;
}

std::optional<QString> TQtUserDialogs::AskText(const QString& text, const QString& caption) {
    bool ok = false;
    const QString answer = QInputDialog::getText(
        parent_, caption.isEmpty() ? DefaultTitle() : caption, text, QLineEdit::Normal, {}, &ok);
    return ok ? std::optional<QString>(answer) : std::nullopt;
}

std::optional<TAlarmRuleSettings> TQtUserDialogs::AskAlarmRules(const TAlarmRuleSettings& current) {
    QDialog dialog(parent_);
    dialog.setWindowTitle(QStringLiteral("Alarm Rules"));
    auto* form = new QFormLayout(&dialog);
    const auto spin = [&](int value, int max, const QString& suffix) {
        auto* box = new QSpinBox(&dialog);
        box->setRange(0, max);
        box->setValue(value);
        box->setSuffix(suffix);
        return box;
    };
    QSpinBox* readings = spin(current.delayReadings, 10000, QStringLiteral(" readings"));
    QSpinBox* minutes = spin(current.delayMinutes, 10000, QStringLiteral(" min"));
    auto* hysteresis = new QDoubleSpinBox(&dialog);
    hysteresis->setRange(0, 100);
    hysteresis->setDecimals(1);
    hysteresis->setValue(current.hysteresis);
    QSpinBox* silence = spin(current.noReadingMinutes, 10000, QStringLiteral(" min"));
    form->addRow(QStringLiteral("Delay in readings:"), readings);
    form->addRow(QStringLiteral("or delay in minutes:"), minutes);
    form->addRow(QStringLiteral("Hysteresis:"), hysteresis);
    form->addRow(QStringLiteral("No reading alarm after (0: off):"), silence);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return TAlarmRuleSettings{readings->value(), minutes->value(), hysteresis->value(),
                              silence->value()};
}

std::optional<QString>
TQtUserDialogs::ChooseRecording(const std::vector<TRecordingListItem>& recordings) {
    return ChooseRecordingDialog(parent_, recordings);
}

namespace {

QString WithSuffix(QString name, const QString& suffix) {
    if (!suffix.isEmpty() && QFileInfo(name).suffix().isEmpty())
        name += '.' + suffix;
    return name;
}

} // namespace

QString ChosenFilterSuffix(const QString& selectedFilter, const QString& defaultExtension) {
    static const QRegularExpression pattern(QStringLiteral(R"(\*\.([A-Za-z0-9_]+))"));
    const QRegularExpressionMatch match = pattern.match(selectedFilter);
    if (match.hasMatch())
        return match.captured(1);
    QString ext = defaultExtension;
    while (ext.startsWith('*') || ext.startsWith('.'))
        ext.remove(0, 1);
    return ext;
}

std::optional<QString> TQtUserDialogs::AskSaveFileName(const TFileDialogRequest& request) {
    QFileDialog dialog(parent_, request.caption);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(ToQtFilter(request.filter));
    // The extension and the question about an existing file are ours: a name typed without
    // extension takes the filter chosen when the dialog is accepted ("XML(*.xml)" saves name.xml),
    // and only the name so completed can be asked about.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.selectFile(request.initialName);
    CentreOver(dialog, parent_);
    for (;;) {
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        const QString name =
            WithSuffix(dialog.selectedFiles().constFirst(),
                       ChosenFilterSuffix(dialog.selectedNameFilter(), request.defaultExtension));
        if (!request.confirmOverwrite || !QFileInfo::exists(name))
            return name;
        QMessageBox box(QMessageBox::Warning, dialog.windowTitle(),
                        QStringLiteral("%1 already exists.\nDo you want to replace it?")
                            .arg(QFileInfo(name).fileName()),
                        QMessageBox::Yes | QMessageBox::No, &dialog);
        box.setDefaultButton(QMessageBox::No);
        if (box.exec() == QMessageBox::Yes)
            return name;
    }
}

std::optional<QString> TQtUserDialogs::AskOpenFileName(const TFileDialogRequest& request) {
    QFileDialog dialog(parent_, request.caption);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(ToQtFilter(request.filter));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // The open dialog keeps the last chosen name.
    dialog.selectFile(request.initialName.isEmpty() ? lastOpenName_ : request.initialName);
    CentreOver(dialog, parent_);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    lastOpenName_ = dialog.selectedFiles().constFirst();
    return lastOpenName_;
}
