#pragma once
// A recording as the window starts it (record numbers from 1, the default limit), its files, a
// journal folder of its own, and readings made up from a number.

#include "base/ProgramState.h"
#include "control/FileController.h"
#include "control/RecordingController.h"
#include "records/JournalStore.h"
#include "records/RecordTable.h"
#include "support/TestFiles.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

class ControlTest : public ::testing::Test {
protected:
    ControlTest() {
        state.RecordNo = 1;
        state.RecordLimit = 10000;
        QObject::connect(recording.get(), &TRecordingController::said,
                         [this](const QString& text) { said << text; });
        QObject::connect(recording.get(), &TRecordingController::pointAdded,
                         [this](float value) { points.push_back(value); });
        QObject::connect(recording.get(), &TRecordingController::recordsCleared,
                         [this] { points.clear(); });
    }

    QString Folder() const { return QDir(dir.path()).filePath(QStringLiteral("journals")); }
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    void StartJournal(TJournalQuantity quantity = TJournalQuantity::Humidity) {
        recording->StartJournal(Folder(), quantity);
    }
    std::vector<TJournalEntry> Journals() const { return TJournalStore(Folder()).List(); }

    // Reading n: humidity (n mod 1000)/10 %RH, so each differs from the one before.
    static TReading Reading(int n) {
        TReading reading{QByteArray::number(n % 1000 / 10.0, 'f', 1) + "%RH", "10:20", "23.4", "#"};
        reading.Received = 1'765'436'400'000 + int64_t(n) * 1000;
        return reading;
    }
    void Offer(int n, TLoggingChoice choice = {}) {
        recording->Offer(Reading(n), float(n), choice);
    }
    // A text table of `count` records numbered from `first`.
    QString TextFile(const char* name, int count, int first = 1) {
        QByteArray text = "No\tTime\t%RH\tTemp\tUnit\r\n";
        for (int i = 0; i < count; ++i)
            text += QByteArray::number(first + i) + "\t09:00\t50.0%RH\t21.0\t#\r\n";
        EXPECT_TRUE(WriteAll(Path(name), text));
        return Path(name);
    }
    QByteArray ValueAt(int64_t row) const {
        return recording->Table().At(row).TextOf(TField::Value).value_or(QByteArray());
    }

    QTemporaryDir dir;
    TProgramState state;
    std::unique_ptr<TRecordingController> recording = std::make_unique<TRecordingController>(state);
    TFileController files{*recording};
    QStringList said;
    std::vector<float> points;
};
