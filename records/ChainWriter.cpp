#include "records/ChainWriter.h"

#include "records/ChainKey.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString ErrnoText(const QString& path, int code) {
    return QStringLiteral("%1: %2").arg(path, qt_error_string(code));
}

// The lines of a data file's first `bytes` bytes, and the last of them.
bool ReadLines(const QString& path, int64_t bytes, int64_t& lines, QByteArray& last,
               QString& error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    lines = 0;
    QByteArray pending;
    int64_t left = bytes;
    while (left > 0) {
        QByteArray chunk = file.read(std::min<int64_t>(left, 1 << 20));
        if (chunk.isEmpty())
            break;
        left -= chunk.size();
        qsizetype start = 0;
        for (qsizetype end = chunk.indexOf('\n'); end >= 0; end = chunk.indexOf('\n', start)) {
            last = pending + chunk.mid(start, end + 1 - start);
            pending.clear();
            ++lines;
            start = end + 1;
        }
        pending += chunk.mid(start);
    }
    return true;
}

} // namespace

TChainWriter::~TChainWriter() {
    Close();
}

bool TChainWriter::OpenFile(const QString& path, int flags, QString& error) {
    Close();
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = ErrnoText(path, errno);
        return false;
    }
    fd_ = fd;
    path_ = path;
    return true;
}

bool TChainWriter::Write(const QByteArray& bytes, QString& error) {
    int64_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = ErrnoText(path_, n < 0 ? errno : ENOSPC);
            if (done > 0 && ::ftruncate(fd_, off_t(size_)) != 0)
                error += QStringLiteral(" (a cut line remains at the end)");
            return false;
        }
        done += n;
    }
    size_ += bytes.size();
    return true;
}

bool TChainWriter::Create(const QString& dataPath, const QByteArray& key, QString& error) {
    if (!OpenFile(ChainPathOf(dataPath), O_CREAT | O_EXCL | O_APPEND, error))
        return false;
    size_ = 0;
    lines_ = 0;
    chain_.emplace(key);
    if (!Write(ChainHeaderLine(key), error)) {
        Close();
        return false;
    }
    return true;
}

bool TChainWriter::Continue(const QString& dataPath, int64_t dataBytes, const QByteArray& key,
                            QString& error) {
    Close();
    const QString path = ChainPathOf(dataPath);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    // The side file's values; a last line without its end was torn by a stop and is cut off.
    const QByteArray header = ChainHeaderLine(key);
    if (file.readLine() != header) {
        error = QStringLiteral("%1: made with another key, or not a chain").arg(path);
        return false;
    }
    int64_t values = 0, whole = file.pos();
    QByteArray last = TLineChain::StartValue();
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        if (!line.endsWith('\n'))
            break;
        whole += line.size();
        if (line.startsWith("seal "))
            continue;
        const QByteArray value = QByteArray::fromHex(line.trimmed());
        if (value.size() != kChainValueBytes) {
            error = QStringLiteral("%1: damaged at line %2").arg(path).arg(values + 2);
            return false;
        }
        last = value;
        ++values;
    }
    file.close();
    int64_t lines = 0;
    QByteArray lastLine;
    if (!ReadLines(dataPath, dataBytes, lines, lastLine, error))
        return false;
    if (values != lines && values != lines - 1) {
        error = QStringLiteral("%1: holds values for %2 lines, the file has %3")
                    .arg(path)
                    .arg(values)
                    .arg(lines);
        return false;
    }
    if (!OpenFile(path, O_APPEND, error))
        return false;
    if (::ftruncate(fd_, off_t(whole)) != 0) {
        error = ErrnoText(path, errno);
        Close();
        return false;
    }
    size_ = whole;
    lines_ = values;
    chain_.emplace(key, last);
    // The program was stopped between the file's last line and its value.
    if (values == lines - 1 && !Add(lastLine, error)) {
        Close();
        return false;
    }
    return true;
}

bool TChainWriter::Add(QByteArrayView line, QString& error) {
    if (fd_ < 0) {
        error = QStringLiteral("chain not open");
        return false;
    }
    text_.resize(0);
    text_.append(chain_->Next(line).toHex());
    text_.append('\n');
    if (!Write(text_, error))
        return false;
    ++lines_;
    return true;
}

bool TChainWriter::Seal(QString& error) {
    if (fd_ < 0)
        return true;
    const QByteArray seal = chain_->SealValue(chain_->Previous(), lines_);
    return Write("seal " + QByteArray::number(qint64(lines_)) + ' ' + seal.toHex() + '\n', error);
}

void TChainWriter::Close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    chain_.reset();
}
