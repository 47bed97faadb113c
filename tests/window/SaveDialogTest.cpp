// The program's own dialogs: a name typed without extension in the save dialog takes the
// extension of the filter the user chose ("XML(*.xml)" saves name.xml, a data packet), not the
// dialog's default "xls"; message boxes keep their own caption during an alarm and open centred
// over the window.

#include "app/QtUserDialogs.h"
#include "app/TFCOMM.h"
#include "sim/SimHidBus.h"
#include "support/CaseName.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

struct TSuffixCase {
    const char* filter;
    const char* defaultExtension;
    const char* suffix;
};

class ChosenFilterSuffixTest : public ::testing::TestWithParam<TSuffixCase> {};

TEST_P(ChosenFilterSuffixTest, FilterFirstDefaultOtherwise) {
    const TSuffixCase& c = GetParam();
    EXPECT_EQ(
        ChosenFilterSuffix(QString::fromLatin1(c.filter), QString::fromLatin1(c.defaultExtension)),
        QString::fromLatin1(c.suffix));
}

INSTANTIATE_TEST_SUITE_P(Filters, ChosenFilterSuffixTest,
                         ::testing::Values(TSuffixCase{"XML(*.xml)", "xls", "xml"},
                                           TSuffixCase{"Excel File(*.xls)", "xls", "xls"},
                                           TSuffixCase{"Txt File(*.txt)", "xls", "txt"},
                                           TSuffixCase{"Bitmaps (*.bmp)", "*.bmp", "bmp"},
                                           TSuffixCase{"", "*.bmp", "bmp"},
                                           TSuffixCase{"All files (*)", "csv", "csv"}),
                         [](const auto& c) { return CaseName(c.index, c.param.filter); });

// The real dialog, answered as a user would: the XML filter picked, a bare name typed.
TEST(SaveDialog, ThePickedFilterGivesTheExtension) {
    QTemporaryDir dir;
    TQtUserDialogs dialogs(nullptr);
    TFileDialogRequest request;
    request.filter =
        QStringLiteral("Excel File(*.xls)|*.xls|XML(*.xml)|*.xml|Txt File(*.txt)|*.txt");
    request.defaultExtension = QStringLiteral("xls");
    request.confirmOverwrite = true;
    bool answered = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->setDirectory(dir.path());
        auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        ASSERT_NE(types, nullptr);
        types->setCurrentIndex(1);
        emit types->activated(1);
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
            ->setText(QStringLiteral("name"));
        answered = true;
        static_cast<QDialog*>(dialog)->accept(); // the dialog's own accept, as its Save button
    });
    const std::optional<QString> name = dialogs.AskSaveFileName(request);
    ASSERT_TRUE(answered);
    ASSERT_TRUE(name);
    EXPECT_EQ(*name, QDir(dir.path()).filePath(QStringLiteral("name.xml")));
}

// The real window with its real message boxes, during an alarm told in its caption.
TEST(MessageBoxes, KeepTheirCaptionDuringAnAlarmAndOpenOverTheWindow) {
    QTemporaryDir dir;
    TSimHidBus bus;
    TFCOMMEnvironment environment;
    environment.hidPlatform = &bus;
    environment.startTimers = false;
    environment.journalFolder = dir.path();
    environment.alarmNotify = [](const QString&) {};
    TFCOMM window(environment);
    window.show();
    QApplication::processEvents();
    window.AlarmCaption = QStringLiteral(" - ALARM: 80.0%RH above 70");
    window.setWindowTitle(window.windowTitle() + window.AlarmCaption);
    QString title;
    QPoint centre;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        centre = box->geometry().center();
        box->accept();
    });
    window.RecordNewClick(); // " Record deleted ", a box without a caption of its own
    EXPECT_EQ(title, QStringLiteral("RX47 Interface Program V2.01"));
    const QPoint windowCentre = window.frameGeometry().center();
    EXPECT_LE((centre - windowCentre).manhattanLength(), 60)
        << centre.x() << "," << centre.y() << " vs " << windowCentre.x() << "," << windowCentre.y();
}

} // namespace
