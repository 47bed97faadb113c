#pragma once
// Writes one recording journal (JournalFormat.h): one write() per record on a file opened for
// appending, so a record reaches the kernel as it is appended and a killed program loses none.
// A thread of the writer's own syncs the file to the disk at most kSyncInterval after a record
// was written; Close syncs at once. A write that fails part-way (disk full) is cut back off, so
// the file never holds a torn line followed by more records.
//
// The open journal is locked (flock) for the writer's life: another program, or a start-up of
// this one, can tell a journal being written from one left behind by a crash.
//
// With a chain key, every line also gets its value in the journal's hash chain (ChainWriter.h),
// and Close seals the chain; the journal's own bytes stay as they are.
//
// Threads: everything here runs on the caller's thread (the event thread), except the syncing,
// which runs on the writer's own thread on descriptors of its own.

#include "records/ChainWriter.h"
#include "records/JournalFormat.h"

#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

class TJournalSyncer;

class TJournalWriter {
public:
    static constexpr std::chrono::milliseconds kSyncInterval{2000};

    TJournalWriter();
    ~TJournalWriter(); // closes (syncing) when still open
    TJournalWriter(const TJournalWriter&) = delete;
    TJournalWriter& operator=(const TJournalWriter&) = delete;

    // The key of the chains of journals created or continued from now on (empty: no chain).
    void SetChainKey(QByteArray key) { chainKey_ = std::move(key); }
    // Why the journal last created or continued has no chain ("" when it has one or none was
    // asked for): its lines are written all the same.
    const QString& ChainProblem() const { return chainProblem_; }

    // Creates a new journal with its header (fails when the file exists) and syncs it and its
    // folder, so the journal is found after a power cut: at once, or (OnSyncThread) on the
    // syncing thread right away, so the caller never waits for the disk.
    enum class TSyncNow { Here, OnSyncThread };
    bool Create(const QString& path, QString& error, TSyncNow syncNow = TSyncNow::Here);
    // Continues a journal left behind: cuts it back to `keepBytes` (the end of its last whole
    // line), then appends after it. Fails when another program holds it.
    bool Continue(const QString& path, int64_t keepBytes, QString& error);
    // One record, one write. On failure the journal is closed and `error` says why.
    bool Append(const TRecord& record, QString& error);
    // Syncs, unlocks and closes. False with `error` when the last sync failed.
    bool Close(QString& error);

    bool IsOpen() const { return fd_ >= 0; }
    const QString& Path() const { return path_; }
    int64_t Bytes() const { return size_; }

private:
    bool Open(const QString& path, int flags, QString& error);
    void StartSyncingChain();
    bool WriteAll(const char* data, int64_t size, QString& error);
    void Abandon();

    int fd_ = -1;
    QString path_;
    int64_t size_ = 0;
    QByteArray line_;
    TJournalLineFormatter formatter_;
    std::unique_ptr<TJournalSyncer> syncer_;
    QByteArray chainKey_;
    TChainWriter chain_;
    QString chainProblem_;
};

// Syncs a file's parent folder, so a file created or renamed in it survives a power cut.
bool SyncParentFolder(const QString& path, QString& error);

// Tests: called on the syncing thread just before every file or folder sync of a journal.
void SetJournalSyncObserver(std::function<void()> observer);
