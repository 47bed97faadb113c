#include "records/ChainVerify.h"

#include "records/ChainFastScan.h"
#include "records/ChainKey.h"
#include "records/LineChain.h"

#include <QFile>
#include <cstring>
#include <deque>
#include <optional>

namespace {

// Whole lines of a file, read in large chunks; a few may be looked ahead at.
class TLineReader {
public:
    explicit TLineReader(QFile& file) : file_(file) {}

    std::optional<QByteArray> Next() {
        if (Fill(1))
            return Take();
        return std::nullopt;
    }
    // The line `ahead` places after the next (0: the next), without taking it.
    const QByteArray* Peek(size_t ahead) { return Fill(ahead + 1) ? &ahead_[ahead] : nullptr; }
    // Bytes after the last line end (a line cut short).
    bool TornEnd() const { return atEnd_ && start_ < buffer_.size(); }
    bool Failed() const { return failed_; }

private:
    QByteArray Take() {
        QByteArray line = std::move(ahead_.front());
        ahead_.pop_front();
        return line;
    }
    bool Fill(size_t wanted) {
        while (ahead_.size() < wanted) {
            const char* base = buffer_.constData();
            const void* end = std::memchr(base + start_, '\n', size_t(buffer_.size() - start_));
            if (end) {
                const qsizetype stop = static_cast<const char*>(end) - base + 1;
                ahead_.emplace_back(base + start_, stop - start_);
                start_ = stop;
                continue;
            }
            if (atEnd_)
                return false;
            buffer_.remove(0, start_);
            start_ = 0;
            const qsizetype had = buffer_.size();
            buffer_.resize(had + kChunk);
            const qint64 n = file_.read(buffer_.data() + had, kChunk);
            buffer_.resize(had + std::max<qint64>(n, 0));
            if (n < 0)
                failed_ = true;
            if (n <= 0)
                atEnd_ = true;
        }
        return true;
    }

    static constexpr qint64 kChunk = 4 << 20;
    QFile& file_;
    QByteArray buffer_;
    qsizetype start_ = 0;
    bool atEnd_ = false;
    bool failed_ = false;
    std::deque<QByteArray> ahead_;
};

struct TChainItem {
    enum TKind { Value, Seal, Damaged } kind = Damaged;
    QByteArray value;
    int64_t sealLines = 0;
};

TChainItem ParseChainLine(const QByteArray& line) {
    TChainItem item;
    const QByteArray text = line.trimmed();
    if (text.startsWith("seal ")) {
        const QList<QByteArray> parts = text.split(' ');
        bool ok = false;
        if (parts.size() == 3)
            item.sealLines = parts[1].toLongLong(&ok);
        item.value = QByteArray::fromHex(parts.value(2));
        item.kind =
            ok && item.value.size() == kChainValueBytes ? TChainItem::Seal : TChainItem::Damaged;
        return item;
    }
    if (text.size() == 2 * kChainValueBytes) {
        item.value = QByteArray::fromHex(text);
        if (item.value.toHex() == text.toLower())
            item.kind = TChainItem::Value;
    }
    return item;
}

// The chain's values in order; seals are handed to the caller as they come.
class TChainReader {
public:
    explicit TChainReader(QFile& file) : lines_(file) {}
    TLineReader& Lines() { return lines_; }

    std::optional<TChainItem> Next() {
        std::optional<QByteArray> line = lines_.Next();
        if (!line)
            return std::nullopt;
        return ParseChainLine(*line);
    }
    // The value `ahead` values after the next one, seals skipped; null at the end.
    std::optional<QByteArray> PeekValue(size_t ahead) {
        for (size_t i = 0; const QByteArray* line = lines_.Peek(i); ++i) {
            const TChainItem item = ParseChainLine(*line);
            if (item.kind == TChainItem::Seal)
                continue;
            if (ahead-- == 0)
                return item.value;
        }
        return std::nullopt;
    }

private:
    TLineReader lines_;
};

TChainVerification CannotVerify(const QString& why) {
    TChainVerification result;
    result.verdict = TChainVerdict::CannotVerify;
    result.what = why;
    return result;
}

} // namespace

TChainVerification VerifyChain(const QString& dataPath, const QByteArray& key,
                               int64_t bytesPerPart) {
    QFile data(dataPath);
    if (!data.open(QIODevice::ReadOnly))
        return CannotVerify(data.errorString());
    const QString chainPath = ChainPathOf(dataPath);
    QFile chainFile(chainPath);
    if (!chainFile.exists())
        return CannotVerify(QStringLiteral("it has no chain (%1 is missing)").arg(chainPath));
    if (!chainFile.open(QIODevice::ReadOnly))
        return CannotVerify(QStringLiteral("%1: %2").arg(chainPath, chainFile.errorString()));

    QByteArray header = chainFile.readLine();
    if (!header.endsWith('\n') || !header.startsWith("rx47-chain 1 "))
        return CannotVerify(QStringLiteral("%1 is not a chain").arg(chainPath));
    if (header != ChainHeaderLine(key))
        return CannotVerify(QStringLiteral("its chain was made with another key than this "
                                           "installation's (a lost key, or a forgery)"));

    // The lines that match go by fast; the careful reading below goes on from the first that
    // does not (or a seal, or the end) and says what it is.
    TChainScanPoint point{0, header.size(), 0, TLineChain::StartValue()};
    {
        const qint64 dataSize = data.size(), chainSize = chainFile.size();
        uchar* dataBytes = dataSize > 0 ? data.map(0, dataSize) : nullptr;
        uchar* chainBytes = chainFile.map(0, chainSize);
        if ((dataBytes || dataSize == 0) && chainBytes)
            point =
                ScanChain(key, QByteArrayView(reinterpret_cast<const char*>(dataBytes), dataSize),
                          QByteArrayView(reinterpret_cast<const char*>(chainBytes), chainSize),
                          point, bytesPerPart);
        if (dataBytes)
            data.unmap(dataBytes);
        if (chainBytes)
            chainFile.unmap(chainBytes);
    }
    if (!data.seek(point.dataPos) || !chainFile.seek(point.chainPos))
        return CannotVerify(QStringLiteral("a read failed"));
    TLineReader lines(data);
    TChainReader chain(chainFile);

    TLineChain mac(key);
    TChainVerification result;
    QByteArray previous = point.previous;
    int64_t line = point.lines; // lines verified
    const auto broken = [&](int64_t at, const QString& what) {
        result.verdict = TChainVerdict::Broken;
        result.firstBadLine = at;
        result.lines = line;
        result.what = what;
        return result;
    };
    for (;;) {
        std::optional<TChainItem> item = chain.Next();
        bool sealedHere = false;
        while (item && item->kind == TChainItem::Seal) {
            if (item->sealLines != line || mac.SealValue(previous, line) != item->value)
                return broken(line + 1, QStringLiteral("the seal after line %1 does not match "
                                                       "(lines cut off or added at the end)")
                                            .arg(line));
            sealedHere = true;
            item = chain.Next();
        }
        std::optional<QByteArray> text = lines.Next();
        const int64_t at = line + 1;
        if (!item && !text) {
            result.sealed = sealedHere;
            break;
        }
        if (!text) {
            if (lines.TornEnd())
                return broken(at, QStringLiteral("line %1 was cut off at the end").arg(at));
            return broken(
                at, QStringLiteral("line %1 and those after it were cut off at the end").arg(at));
        }
        if (!item)
            return broken(at, sealedHere
                                  ? QStringLiteral("line %1 was added after the seal").arg(at)
                                  : QStringLiteral("line %1 is not in the chain (added, or "
                                                   "written as the program was stopped)")
                                        .arg(at));
        if (item->kind == TChainItem::Damaged)
            return broken(at, QStringLiteral("the chain's value of line %1 is damaged").arg(at));
        if (mac.ValueAfter(previous, *text) == item->value) {
            previous = std::move(item->value);
            ++line;
            continue;
        }
        // Which alteration fits the lines and values that follow.
        const QByteArray& value = item->value;
        const QByteArray* text2 = lines.Peek(0);
        const QByteArray* text3 = lines.Peek(1);
        const std::optional<QByteArray> value2 = chain.PeekValue(0);
        const std::optional<QByteArray> value3 = chain.PeekValue(1);
        const auto follows = [&](const QByteArray& from, const QByteArray* next,
                                 const std::optional<QByteArray>& expected) {
            return next ? expected && mac.ValueAfter(from, *next) == *expected : !expected;
        };
        if (follows(value, text2, value2))
            return broken(at, QStringLiteral("line %1 was changed").arg(at));
        if (value2 && mac.ValueAfter(value, *text) == *value2) {
            if (text2 && mac.ValueAfter(previous, *text2) == value)
                return broken(at,
                              QStringLiteral("lines %1 and %2 were swapped").arg(at).arg(at + 1));
            if (follows(*value2, text2, value3))
                return broken(at, QStringLiteral("a line was removed before line %1").arg(at));
        }
        if (text2 && mac.ValueAfter(previous, *text2) == value && follows(value, text3, value2))
            return broken(at, QStringLiteral("line %1 was inserted").arg(at));
        return broken(at, QStringLiteral("line %1 does not match the chain (changed, moved or "
                                         "inserted)")
                              .arg(at));
    }
    if (lines.Failed() || chain.Lines().Failed())
        return CannotVerify(QStringLiteral("a read failed"));
    result.verdict = TChainVerdict::Intact;
    result.lines = line;
    result.tornEnd = lines.TornEnd();
    return result;
}

QString VerificationText(const TChainVerification& result) {
    switch (result.verdict) {
    case TChainVerdict::Intact: {
        QString text = QStringLiteral("intact: %1 lines, ").arg(result.lines);
        text += result.sealed ? QStringLiteral("sealed")
                              : QStringLiteral("not sealed (still being written, or its program "
                                               "stopped before ending it)");
        if (result.tornEnd)
            text += QStringLiteral("; a last line cut short (as by a kill) is left out");
        return text;
    }
    case TChainVerdict::Broken:
        return QStringLiteral("altered: ") + result.what;
    case TChainVerdict::CannotVerify:
        break;
    }
    return QStringLiteral("cannot be verified: ") + result.what;
}
