#pragma once
// Writes the side file of a line chain (LineChain.h) beside a data file that a writer appends
// lines to. The data line goes first, its value after it, each in one write: a program stopped
// between the two leaves one line without its value, which Continue chains when the file is
// written on, and a line torn in the data file never gets a value.
//
// Threads: the caller's (the event thread for journals). Syncing is the caller's: Descriptor()
// may be dup()ed for a thread that syncs.

#include "records/LineChain.h"

#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <optional>

class TChainWriter {
public:
    TChainWriter() = default;
    ~TChainWriter();
    TChainWriter(const TChainWriter&) = delete;
    TChainWriter& operator=(const TChainWriter&) = delete;

    // Starts the chain of a new, empty data file (the side file must not exist yet).
    bool Create(const QString& dataPath, const QByteArray& key, QString& error);
    // Goes on with the chain of a data file whose first `dataBytes` bytes are whole lines that
    // stay. Fails (and nothing is written) when its chain is missing, made with another key, or
    // holds values for more lines than the file has kept.
    bool Continue(const QString& dataPath, int64_t dataBytes, const QByteArray& key,
                  QString& error);
    // The value of the data file's next line, in one write.
    bool Add(QByteArrayView line, QString& error);
    // The seal over the lines chained so far.
    bool Seal(QString& error);
    void Close();

    bool IsOpen() const { return fd_ >= 0; }
    int Descriptor() const { return fd_; }
    int64_t Lines() const { return lines_; }

private:
    bool OpenFile(const QString& path, int flags, QString& error);
    bool Write(const QByteArray& bytes, QString& error);

    int fd_ = -1;
    QString path_;
    int64_t size_ = 0;
    int64_t lines_ = 0;
    std::optional<TLineChain> chain_;
    QByteArray text_;
};
