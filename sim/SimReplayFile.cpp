#include "sim/SimReplayFile.h"

#include "base/SystemError.h"

#include <QFile>

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

bool IsWordLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A byte as a message may show it: control bytes and bytes above ASCII escaped, never raw.
QString Shown(char c) {
    const auto byte = uint8_t(c);
    if (byte > 32 && byte < 127)
        return QString(QLatin1Char(c));
    return QStringLiteral("\\x%1").arg(byte, 2, 16, QLatin1Char('0'));
}

// The longest command line kept (the word and its argument); longer ones are refused.
constexpr qsizetype kMaxCommandBytes = 64;

// Reads the text as it streams by, one byte at a time; keeps only the frame or command line
// being read. Each line is of one kind, known from its first byte that is not blank.
class TReplayParser {
public:
    explicit TReplayParser(TSimReplay& replay) : replay_(replay) {}

    // False once the text is refused (replay.error set).
    bool Feed(const char* data, qint64 size) {
        for (qint64 i = 0; i < size && replay_.error.isEmpty(); ++i)
            Take(data[i]);
        return replay_.error.isEmpty();
    }
    bool Finish() {
        if (replay_.error.isEmpty() && (kind_ != TKind::None || afterCr_))
            EndLine();
        if (replay_.error.isEmpty() && replay_.frames.empty())
            replay_.error = QStringLiteral("holds no frame");
        if (!replay_.error.isEmpty()) {
            replay_.frames.clear();
            replay_.unplugs.clear();
            return false;
        }
        replay_.frames.squeeze();
        return true;
    }

private:
    enum class TKind { None, Frames, Comment, Command };

    void Take(char c) {
        if (c == '\n') {
            if (!afterCr_) // CR LF is one line end
                EndLine();
            afterCr_ = false;
            return;
        }
        if (afterCr_) {
            afterCr_ = false;
        }
        if (c == '\r') {
            EndLine();
            afterCr_ = true;
            return;
        }
        switch (kind_) {
        case TKind::Comment:
            return;
        case TKind::Command:
            if (command_.size() >= kMaxCommandBytes)
                return Fail(QStringLiteral("longer than a command can be"));
            command_.append(c);
            return;
        case TKind::None:
            if (IsBlank(c))
                return;
            if (c == '#') {
                kind_ = TKind::Comment;
                return;
            }
            if (IsWordLetter(c) && HexValue(c) < 0) {
                kind_ = TKind::Command;
                command_.append(c);
                return;
            }
            kind_ = TKind::Frames;
            [[fallthrough]];
        case TKind::Frames:
            TakeFrameByte(c);
            return;
        }
    }

    void TakeFrameByte(char c) {
        if (IsBlank(c))
            return;
        const int value = HexValue(c);
        if (value < 0)
            return Fail(QStringLiteral("'%1' is not a hexadecimal digit").arg(Shown(c)));
        if (!highHalf_) {
            high_ = value;
            highHalf_ = true;
            return;
        }
        highHalf_ = false;
        if (frame_.size() >= kMaxReplayFrameBytes) {
            return Fail(
                QStringLiteral("longer than a frame can be (%1 bytes)").arg(kMaxReplayFrameBytes));
        }
        frame_.append(char(high_ * 16 + value));
        // The end marker closes the frame; the line may go on with the next one.
        if (frame_.endsWith("\r\n"))
            AddFrame();
    }

    void AddFrame() {
        replay_.frames.Add(frame_, uint32_t(line_ + 1));
        frame_.clear();
    }

    void EndLine() {
        if (kind_ == TKind::Frames) {
            if (highHalf_)
                return Fail(QStringLiteral("odd number of hexadecimal digits"));
            if (!frame_.isEmpty())
                AddFrame();
        } else if (kind_ == TKind::Command) {
            RunCommand();
            if (!replay_.error.isEmpty())
                return;
        }
        ++line_;
        kind_ = TKind::None;
        command_.clear();
    }

    // `unplug SECONDS`; anything else is refused with the line.
    void RunCommand() {
        const QList<QByteArray> words = command_.simplified().split(' ');
        const QByteArray& word = words.front();
        if (word == "unplug") {
            bool ok = false;
            const int seconds = words.size() == 2 ? words[1].toInt(&ok) : 0;
            if (!ok || seconds < 1 || seconds > kMaxReplayUnplugSeconds)
                return Fail(QStringLiteral("unplug needs a number of seconds, 1 to %1")
                                .arg(kMaxReplayUnplugSeconds));
            replay_.unplugs.push_back({replay_.frames.size(), seconds, uint32_t(line_ + 1)});
            return;
        }
        QString shown;
        for (const char c : word.left(16))
            shown += Shown(c);
        Fail(QStringLiteral("'%1' is neither a frame nor a command (unplug SECONDS)").arg(shown));
    }

    void Fail(const QString& why) {
        replay_.error = QStringLiteral("line %1: %2").arg(line_ + 1).arg(why);
    }

    TSimReplay& replay_;
    QByteArray frame_;
    QByteArray command_;
    qint64 line_ = 0; // lines ended so far
    TKind kind_ = TKind::None;
    bool afterCr_ = false;
    bool highHalf_ = false;
    int high_ = 0;
};

} // namespace

TSimReplay ParseReplayText(const QByteArray& text) {
    TSimReplay replay;
    TReplayParser parser(replay);
    parser.Feed(text.constData(), text.size());
    parser.Finish();
    return replay;
}

TSimReplay LoadReplayFile(const QString& path) {
    TSimReplay replay;
    // A FIFO or a device (/dev/zero) could be read forever.
    QString problem = NotReadableFileReason(path);
    QFile file(path);
    if (problem.isEmpty() && !file.open(QIODevice::ReadOnly))
        problem = file.errorString();
    if (problem.isEmpty() && file.size() > kMaxReplayFileBytes)
        problem = QStringLiteral("larger than %1 MiB").arg(kMaxReplayFileBytes >> 20);
    if (!problem.isEmpty()) {
        replay.error = QStringLiteral("cannot open %1: %2").arg(path, problem);
        return replay;
    }
    TReplayParser parser(replay);
    QByteArray chunk(1 << 16, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(chunk.data(), chunk.size());
        if (n < 0) {
            replay.error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
            replay.frames.clear();
            return replay;
        }
        if (n == 0 || !parser.Feed(chunk.constData(), n))
            break;
    }
    if (!parser.Finish())
        replay.error = path + QStringLiteral(", ") + replay.error;
    return replay;
}
