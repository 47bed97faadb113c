#pragma once
// The files `rx47-cli record` writes, in the format the name's extension chooses, with the
// window's own writers. Each file is locked for the whole run, so a second run on it is told the
// file is in use.
//
// A text table gets each record appended whole (base/FileWrite.h) as it is taken, so an
// interrupted or killed run keeps every record it took. An existing file is continued only when
// it is a text table this program can open, and its numbering goes on from its last record.
// A data packet is one line holding the whole table, so it is written when the run ends; the
// records of an existing packet are read first and written back with the new ones. Until then
// each record is appended as it is taken to a journal beside the packet, FILE-records.txt (a
// text table any of the program's commands opens): a run that cannot write it stops at that
// record, as a text table's does. The end writes the packet and removes the journal; when the
// packet cannot be written, the journal stays and the message says so. A journal left by a run
// that did not end is taken in by the next run on the packet.

#include "base/FileWrite.h"
#include "cli/CliRecorder.h"

#include <memory>

// A sink for the file, ready to take records; nullptr with `error` set when the file cannot be
// written or continued (checked before the run starts, so no reading is taken in vain).
std::unique_ptr<IRecordSink> OpenRecordSink(const QString& fileName, QString& error);

class TTextTableSink : public IRecordSink {
public:
    bool Open(const QString& fileName, QString& error);
    int32_t NextRecordNo() const override { return nextNo_; }
    bool Record(const TRecord& record, QString& error) override;
    bool Finish(const TRecordTable& table, QString& error) override;

private:
    // Reads the existing table: its header, every line, and how its last line ends.
    bool CheckExisting(int64_t size, QString& error);

    TAppendFile file_;
    int32_t nextNo_ = 1;
};

// The journal of records beside a packet recording.
QString PacketJournalPath(const QString& packetFileName);

class TDataPacketSink : public IRecordSink {
public:
    ~TDataPacketSink() override;
    bool Open(const QString& fileName, QString& error);
    int32_t NextRecordNo() const override { return nextNo_; }
    void TakeExisting(TRecordTable& into) override;
    bool Record(const TRecord& record, QString& error) override;
    bool Finish(const TRecordTable& table, QString& error) override;

private:
    // Opens the journal; takes in the records a run that did not end left in it.
    bool OpenJournal(QString& error);

    QString fileName_;
    TAppendFile lock_;       // the file itself, held for the run
    TAppendFile journal_;    // the records of the run as they are taken
    int64_t journalled_ = 0; // records in the journal
    bool created_ = false;   // the run made the (empty) file
    bool finished_ = false;
    TRecordTable existing_;
    int32_t nextNo_ = 1;
};
