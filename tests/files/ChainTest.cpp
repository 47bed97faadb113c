// The hash chain of journals and the audit log: every way a person could alter a file is found
// at its first bad line; untouched files and files torn by a kill verify; the key is private and
// a lost key is replaced, leaving older files unverifiable.

#include "FilesTestSupport.h"
#include "records/AuditLog.h"
#include "records/ChainFastScan.h"
#include "records/ChainKey.h"
#include "records/ChainVerify.h"
#include "records/ChainWriter.h"
#include "records/JournalStore.h"
#include "records/LineChain.h"
#include "records/RecordJournal.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Each file the fixture makes holds a header line plus this many records or entries, so an
// untouched file verifies kRecords + 1 = 13 lines.
constexpr int kRecords = 12; // journal lines: the header and the records

// Each record gets its own humidity, 40 + no, so record 4 reads 44.3%RH, which the forgery test
// replaces; Received steps 1000 per record from a fixed base, so no two lines are alike.
TRecord Reading(int32_t no) {
    TRecord r = Rec(no, "10:20", "45.3%RH", "23.4", "#");
    r.Text[1] = QByteArray::number(40 + no) + ".3%RH";
    r.Received = 1'765'470'336'123 + no * 1000;
    return r;
}

// Each piece keeps its '\n', so join() gives back the exact bytes; "a\nb" splits into "a\n" and
// "b", and a torn last line stays a piece of its own.
QList<QByteArray> SplitLines(const QByteArray& text) {
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype end = text.indexOf('\n'); end >= 0; end = text.indexOf('\n', start)) {
        lines.append(text.mid(start, end + 1 - start));
        start = end + 1;
    }
    // Bytes after the last line break, as a cut or torn last line leaves them, are kept rather
    // than dropped.
    if (start < text.size())
        lines.append(text.mid(start));
    return lines;
}

// Every test gets a new temporary folder, so the state folder rx47, with its key, journals and
// chain files, always starts empty.
class Chains : public ::testing::Test {
protected:
    QString Folder() const { return dir_.filePath(QStringLiteral("rx47")); }
    // The reason is thrown away: a missing or unreadable key gives an empty array, which the tests
    // then expect to fail verification.
    QByteArray Key() const {
        QString reason;
        return ReadChainKey(Folder(), reason).value_or(QByteArray());
    }

    // An ended (sealed) journal of kRecords records; `end` false: the journal as a crash leaves
    // it (its files as they were while written, neither ended nor sealed, nobody holding it).
    QString Journal(bool end = true) {
        // Record is expected to return a false value for each record; the records go through the
        // journal's own chain writer, so the chain file beside the journal is built line by line.
        TRecordJournal journal{TJournalStore(Folder())};
        journal.Begin(TJournalQuantity::Humidity);
        for (int32_t no = 1; no <= kRecords; ++no)
            EXPECT_FALSE(journal.Record(Reading(no)));
        // The copies are taken before End and under their own name, so ending the live journal
        // does not touch them: the copy has the header and all records chained but no seal.
        const QString crashed = Folder() + QStringLiteral("/rx47-20251211-162536-123-RH.txt");
        if (!end) {
            EXPECT_TRUE(QFile::copy(journal.CurrentPath(), crashed));
            EXPECT_TRUE(QFile::copy(ChainPathOf(journal.CurrentPath()), ChainPathOf(crashed)));
        }
        // The just-ended journal is taken as the first entry the store lists.
        journal.End(TJournalEnd::Exit);
        const QString ended = TJournalStore(Folder()).List().front().path;
        if (end)
            return ended;
        // Removing the ended journal and its chain leaves the unsealed copy as the folder's only
        // journal, so the store sees it as left behind.
        QFile::remove(ended);
        QFile::remove(ChainPathOf(ended));
        return crashed;
    }

    // An empty QString is returned when nothing is left behind, so a caller's ASSERT_EQ against a
    // path fails instead of reading past the end.
    QString OnlyLeftBehind() const {
        const std::vector<TJournalEntry> left = TJournalStore(Folder()).LeftBehind();
        EXPECT_EQ(left.size(), 1u);
        return left.empty() ? QString() : left.front().path;
    }

    // The audit log with kRecords entries (its lines: the header and the entries).
    QString Log() {
        // As with the journal, each Append is expected to return a false value; the log chains its
        // header and every entry the same way.
        TAuditLog log(Folder());
        for (int i = 1; i <= kRecords; ++i)
            EXPECT_FALSE(log.Append(QStringLiteral("high limit"), QString::number(i),
                                    QString::number(i + 1), QStringLiteral("door")));
        return log.Path();
    }

    QTemporaryDir dir_;
};

// name goes into the trace, alter edits the split lines in place, firstBad is the 1-based line the
// verifier must name, and says is a fragment its text must contain.
struct TAlteration {
    const char* name;
    std::function<void(QList<QByteArray>&)> alter;
    int64_t firstBad;
    const char* says;
};

const TAlteration kAlterations[] = {
    {"a changed digit",
     [](QList<QByteArray>& l) {
         char& digit = l[4][l[4].indexOf('\t') - 1];
         digit = digit == '9' ? '0' : char(digit + 1);
     },
     5, "line 5 was changed"},
    {"a removed line", [](QList<QByteArray>& l) { l.removeAt(4); }, 5,
     "a line was removed before line 5"},
    {"an inserted line", [](QList<QByteArray>& l) { l.insert(4, l[6]); }, 5, "line 5 was inserted"},
    {"swapped lines", [](QList<QByteArray>& l) { l.swapItemsAt(4, 5); }, 5,
     "lines 5 and 6 were swapped"},
    {"a changed last line", [](QList<QByteArray>& l) { l.last().replace("\t", " \t"); },
     kRecords + 1, "was changed"},
    {"lines cut off at the end", [](QList<QByteArray>& l) { l.resize(l.size() - 2); }, kRecords,
     "line 12 and those after it were cut off at the end"},
    {"a cut into the last line", [](QList<QByteArray>& l) { l.last().chop(5); }, kRecords + 1,
     "line 13 was cut off at the end"},
    {"a line added at the end", [](QList<QByteArray>& l) { l.append(l[3]); }, kRecords + 2,
     "line 14 was added after the seal"},
    {"the first line changed", [](QList<QByteArray>& l) { l[0].prepend("x"); }, 1,
     "line 1 was changed"},
};

// The same alterations run first on an ended journal and then on the audit log, so both kinds of
// file must report the same first bad line.
TEST_F(Chains, EveryAlterationOfAJournalOrTheAuditLogIsFoundAtItsFirstBadLine) {
    for (const bool journal : {true, false}) {
        const QString path = journal ? Journal() : Log();
        const QByteArray original = ReadAll(path);
        const TChainVerification untouched = VerifyChain(path, Key());
        EXPECT_EQ(untouched.verdict, TChainVerdict::Intact) << untouched.what.toStdString();
        EXPECT_TRUE(untouched.sealed);
        EXPECT_EQ(untouched.lines, kRecords + 1);
        for (const TAlteration& a : kAlterations) {
            SCOPED_TRACE(std::string(journal ? "journal: " : "audit log: ") + a.name);
            // Each alteration starts from the original bytes, so alterations never add up.
            QList<QByteArray> lines = SplitLines(original);
            a.alter(lines);
            ASSERT_TRUE(WriteAll(path, lines.join()));
            const TChainVerification result = VerifyChain(path, Key());
            EXPECT_EQ(result.verdict, TChainVerdict::Broken);
            EXPECT_EQ(result.firstBadLine, a.firstBad);
            EXPECT_TRUE(result.what.contains(QLatin1String(a.says))) << result.what.toStdString();
            EXPECT_EQ(result.lines, a.firstBad - 1) << "the lines before it verify";
        }
        // The journal is restored and then removed with its chain, so the audit-log round runs
        // with no journal left in the folder.
        ASSERT_TRUE(WriteAll(path, original));
        QFile::remove(path);
        QFile::remove(ChainPathOf(path));
    }
}

TEST_F(Chains, AFileChainedWithAnotherKeyIsNotTakenForIntact) {
    const QString path = Journal();
    QByteArray forged = ReadAll(path);
    // Only record 4 carries 44.3, so a single value changes.
    forged.replace("44.3", "45.3");
    ASSERT_TRUE(WriteAll(path, forged));
    // A forger re-chains the altered journal with a key of his own.
    const QByteArray otherKey(kChainKeyBytes, 'k');
    QFile::remove(ChainPathOf(path));
    TChainWriter chain;
    QString error;
    ASSERT_TRUE(chain.Create(path, otherKey, error));
    // Every forged line, header included, is chained and then sealed, so the chain is complete and
    // matches the data under the other key.
    for (const QByteArray& line : SplitLines(forged))
        ASSERT_TRUE(chain.Add(line, error));
    ASSERT_TRUE(chain.Seal(error));
    chain.Close();
    const TChainVerification result = VerifyChain(path, Key());
    // The chain's header line tells which key made it, so a chain from another key is reported as
    // unverifiable, not as altered.
    EXPECT_EQ(result.verdict, TChainVerdict::CannotVerify);
    EXPECT_TRUE(result.what.contains("another key")) << result.what.toStdString();

    // ...and copies this installation's first line over his own: the first line fails.
    QList<QByteArray> chainLines = SplitLines(ReadAll(ChainPathOf(path)));
    // With this installation's header, the chain values are checked against the real key, and the
    // very first data line's value differs.
    chainLines[0] = ChainHeaderLine(Key());
    ASSERT_TRUE(WriteAll(ChainPathOf(path), chainLines.join()));
    const TChainVerification copied = VerifyChain(path, Key());
    EXPECT_EQ(copied.verdict, TChainVerdict::Broken);
    EXPECT_EQ(copied.firstBadLine, 1);
}

TEST_F(Chains, AJournalTornByAKillVerifiesUpToItsLastWholeLine) {
    const QString path = Journal(/*end=*/false);
    // The kill cut the next record's line short; its value was never written.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    // No line break follows, so this fragment counts as a torn end and not as a line.
    file.write("13\t10:20\t45.");
    file.close();
    const TChainVerification torn = VerifyChain(path, Key());
    EXPECT_EQ(torn.verdict, TChainVerdict::Intact) << torn.what.toStdString();
    // The fragment is left out of the count: only the header and the 12 whole records verify, and
    // with no seal the verdict stays Intact.
    EXPECT_EQ(torn.lines, kRecords + 1);
    EXPECT_TRUE(torn.tornEnd);
    EXPECT_FALSE(torn.sealed);
    EXPECT_TRUE(VerificationText(torn).contains("not sealed"));

    // Recovery continues it after its last whole line; ended, it is sealed and intact.
    ASSERT_EQ(OnlyLeftBehind(), path);
    const TJournalEntry left = TJournalStore(Folder()).LeftBehind().front();
    TRecordJournal journal{TJournalStore(Folder())};
    // Continue is expected to return a false value; it takes the store's entry and the journal's
    // summary and writes on after the last whole line.
    EXPECT_FALSE(journal.Continue(left, SummarizeJournal(left.path)));
    EXPECT_FALSE(journal.Record(Reading(13)));
    journal.End(TJournalEnd::Exit);
    const QString ended = TJournalStore(Folder()).List().front().path;
    const TChainVerification continued = VerifyChain(ended, Key());
    EXPECT_EQ(continued.verdict, TChainVerdict::Intact) << continued.what.toStdString();
    // Header, 12 records and record 13, written after recovery, make 14 lines; the torn fragment
    // is not among them.
    EXPECT_EQ(continued.lines, kRecords + 2);
    EXPECT_TRUE(continued.sealed);
}

TEST_F(Chains, AStopBetweenALineAndItsValueIsMendedWhenTheJournalIsContinued) {
    const QString path = Journal(/*end=*/false);
    // The program stopped after the last record's line, before its value.
    QList<QByteArray> chain = SplitLines(ReadAll(ChainPathOf(path)));
    chain.removeLast();
    ASSERT_TRUE(WriteAll(ChainPathOf(path), chain.join()));
    const TChainVerification stopped = VerifyChain(path, Key());
    EXPECT_EQ(stopped.verdict, TChainVerdict::Broken);
    EXPECT_EQ(stopped.firstBadLine, kRecords + 1);
    EXPECT_TRUE(stopped.what.contains("not in the chain")) << stopped.what.toStdString();

    ASSERT_EQ(OnlyLeftBehind(), path);
    const TJournalEntry left = TJournalStore(Folder()).LeftBehind().front();
    TRecordJournal journal{TJournalStore(Folder())};
    // Continuing is expected to write the missing value, after which the ended journal verifies as
    // intact.
    EXPECT_FALSE(journal.Continue(left, SummarizeJournal(left.path)));
    journal.End(TJournalEnd::Exit);
    EXPECT_EQ(VerifyChain(TJournalStore(Folder()).List().front().path, Key()).verdict,
              TChainVerdict::Intact);
}

TEST_F(Chains, TheKeyIsPrivateAndALostKeyIsReplacedLeavingOldFilesUnverifiable) {
    const QString path = Journal();
    const QFileInfo keyFile(ChainKeyPath(Folder()));
    // The struct is zeroed, so a failed stat gives 0 and fails the check instead of reading
    // garbage; the mask keeps only the permission bits.
    const auto mode = [&] {
        struct stat info {};
        ::stat(QFile::encodeName(keyFile.filePath()).constData(), &info);
        return info.st_mode & 0777;
    };
    EXPECT_EQ(mode(), 0600u) << "readable and writable by its owner only";

    // A key others may read is narrowed.
    QFile::setPermissions(keyFile.filePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ReadOther);
    QString reason;
    // Reading the key is what narrows it back to owner read and write.
    ASSERT_TRUE(ReadChainKey(Folder(), reason));
    EXPECT_EQ(mode(), 0600u);

    // A null array stands for a deleted key file, and "short" for a key file too short to be a
    // key; both make the next journal create a new key.
    for (const QByteArray& damage : {QByteArray(), QByteArray("short")}) {
        if (damage.isNull())
            QFile::remove(keyFile.filePath());
        else
            ASSERT_TRUE(WriteAll(keyFile.filePath(), damage));
        // The starting text is not empty, so a callback that was never called fails the check: a
        // missing key is expected to report an empty reason, a damaged one a reason.
        QString made = QStringLiteral("<not called>");
        TRecordJournal journal{TJournalStore(Folder())};
        journal.OnKeyMade([&](const QString& why) { made = why; });
        journal.Begin(TJournalQuantity::Temperature);
        EXPECT_FALSE(journal.Record(Reading(1)));
        journal.End(TJournalEnd::Exit);
        EXPECT_EQ(made.isEmpty(), damage.isNull()) << made.toStdString();
        // The first journal was chained with the key that is now gone, so it can no longer be
        // verified.
        const TChainVerification old = VerifyChain(path, Key());
        EXPECT_EQ(old.verdict, TChainVerdict::CannotVerify);
        EXPECT_TRUE(VerificationText(old).startsWith("cannot be verified"))
            << old.what.toStdString();
    }
}

TEST_F(Chains, AJournalWithoutItsChainCannotBeVerifiedButIsWrittenAndReadAsAlways) {
    const QString path = Journal();
    QFile::remove(ChainPathOf(path));
    const TChainVerification result = VerifyChain(path, Key());
    EXPECT_EQ(result.verdict, TChainVerdict::CannotVerify);
    EXPECT_TRUE(result.what.contains("no chain"));
    // The summary reads the journal alone, so all 12 records are still counted without the chain.
    EXPECT_EQ(SummarizeJournal(path).records, kRecords) << "the journal's bytes are its own";
}

} // namespace

// Each value is HMAC-SHA256 keyed with the chain key over the previous value followed by the line;
// the seal is taken over the last value followed by "seal" and the line count, here 4.
TEST(LineChainValues, AreHmacSha256OverThePreviousValueAndTheLine) {
    // Checked against Qt's own HMAC, so files chained by earlier versions keep verifying.
    const QByteArray key(kChainKeyBytes, 'k');
    TLineChain chain(key);
    // The empty line and the 300-byte line show that any length, zero included, is chained the
    // same way.
    QByteArray previous = TLineChain::StartValue();
    for (const QByteArray& line :
         {QByteArray("rx47 journal\r\n"), QByteArray("1 10:20 45.6%RH 23.4 #\r\n"), QByteArray(),
          QByteArray(300, 'x')}) {
        const QByteArray expected =
            QMessageAuthenticationCode::hash(previous + line, key, QCryptographicHash::Sha256);
        EXPECT_EQ(chain.ValueAfter(previous, line), expected);
        // Next keeps its own previous value, so it must match ValueAfter when given the same
        // history.
        EXPECT_EQ(chain.Next(line), expected);
        previous = expected;
    }
    EXPECT_EQ(
        chain.SealValue(previous, 4),
        QMessageAuthenticationCode::hash(previous + "seal 4", key, QCryptographicHash::Sha256));
}

TEST(ChainScan, SplitIntoPartsStopsAtTheFirstLineThatIsNotAPlainMatch) {
    const QByteArray key(kChainKeyBytes, 'k');
    constexpr int kLines = 3000;
    // The data gets 3000 lines and the chain a header plus one hex value per line; one line can be
    // changed after its value was taken, and a seal line can follow a chosen line.
    const auto make = [&](int changedLine, int sealAfter) {
        QByteArray data, chain = ChainHeaderLine(key);
        TLineChain mac(key);
        for (int i = 1; i <= kLines; ++i) {
            const QByteArray line = QByteArray::number(i) + " 10:20 45.3%RH 23.4 #\r\n";
            data += i == changedLine ? QByteArray(line).replace("45.3", "45.4") : line;
            chain += mac.Next(line).toHex() + '\n';
            if (i == sealAfter)
                chain += "seal " + QByteArray::number(i) + ' ' +
                         mac.SealValue(mac.Previous(), i).toHex() + '\n';
        }
        return std::pair{data, chain};
    };
    struct Case {
        const char* what;
        int changedLine, sealAfter;
        int64_t linesPassed;
    };
    for (const Case& c : {Case{"intact", 0, 0, kLines}, Case{"changed early", 10, 0, 9},
                          Case{"changed in a later part", 2500, 0, 2499},
                          Case{"a seal in between", 0, 1000, 1000}}) {
        const auto [data, chain] = make(c.changedLine, c.sealAfter);
        // The scan starts at data byte 0, just after the chain's header line, with no lines passed
        // and the chain's start value.
        const TChainScanPoint start{0, ChainHeaderLine(key).size(), 0, TLineChain::StartValue()};
        // Parts of 2^30 bytes put this data in one part, and 4096-byte parts cut it into many;
        // both must stop at the same line.
        for (const int64_t part : {int64_t(1) << 30, int64_t(4096)}) {
            const TChainScanPoint point = ScanChain(key, data, chain, start, part);
            EXPECT_EQ(point.lines, c.linesPassed) << c.what << " parts of " << part;
            // dataPos ends right after the last line passed, so the line breaks before it equal
            // the lines counted.
            EXPECT_EQ(data.left(point.dataPos).count('\n'), point.lines) << c.what;
        }
        // The careful reading takes over where the scan stopped and names the line.
        const TChainVerification whole = [&key, &data = data, &chain = chain] {
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("j.txt"));
            QFile dataFile(path), chainFile(ChainPathOf(path));
            dataFile.open(QIODevice::WriteOnly);
            dataFile.write(data);
            dataFile.close();
            chainFile.open(QIODevice::WriteOnly);
            chainFile.write(chain);
            chainFile.close();
            return VerifyChain(path, key);
        }();
        if (c.changedLine) {
            EXPECT_EQ(whole.verdict, TChainVerdict::Broken) << c.what;
            EXPECT_EQ(whole.firstBadLine, c.changedLine) << c.what;
        } else {
            EXPECT_EQ(whole.verdict, TChainVerdict::Intact) << c.what;
            EXPECT_EQ(whole.lines, kLines) << c.what;
        }
    }
}

namespace {

// A file of `lines` journal-like lines chained and sealed with `key`; its lines and chain.
std::pair<QList<QByteArray>, QByteArray> ChainedLines(const QByteArray& key, int lines) {
    // The header plus lines - 1 records make `lines` lines; times and values repeat every 50
    // lines, so lines far apart can match.
    QList<QByteArray> data{"No\tTime\t%RH\tTemp\tUnit\r\n"};
    for (int i = 1; i < lines; ++i)
        data.append(QByteArray::number(i) + "\t10:" + QByteArray::number(10 + i % 50) + '\t' +
                    QByteArray::number(40 + i % 50) + ".3%RH\t23.4\t#\r\n");
    QByteArray chain = ChainHeaderLine(key);
    TLineChain mac(key);
    for (const QByteArray& line : data)
        chain += mac.Next(line).toHex() + '\n';
    // The seal counts every line, header included.
    chain += "seal " + QByteArray::number(lines) + ' ' +
             mac.SealValue(mac.Previous(), lines).toHex() + '\n';
    return {data, chain};
}

// A part size whose parts of `data` have one that begins at byte `at` (a line start); 0: none.
int64_t PartSizeWithABoundaryAt(const QByteArray& data, int64_t at) {
    // Part counts from 2 up to a sixteenth of the data's size are tried, and the first size whose
    // part starts include `at` is returned.
    for (int64_t parts = 2; parts < data.size() / 16; ++parts) {
        const int64_t size = data.size() / parts;
        const std::vector<int64_t> bounds = ChainScanParts(data, 0, size);
        if (std::find(bounds.begin(), bounds.end(), at) != bounds.end())
            return size;
    }
    return 0;
}

} // namespace

TEST(ChainScan, TheFirstBadLineIsFoundWhereverThePartsAreCut) {
    const QByteArray key(kChainKeyBytes, 'k');
    // Index b - 1 is line b, because the list is 0-based and lines are counted from 1.
    constexpr int kLines = 2000, b = 1500; // b: a line that begins a later part
    const auto changed = [](QByteArray& line) { line.replace(".3%RH", ".4%RH"); };
    struct Case {
        const char* name;
        std::function<void(QList<QByteArray>&)> alter;
        int64_t firstBad;
        QString says;
        int boundaryAt; // the line a part begins with
    };
    const Case cases[] = {
        {"the first line of a later part changed", [&](auto& l) { changed(l[b - 1]); }, b,
         QStringLiteral("line %1 was changed").arg(b), b},
        {"the last line of a part changed", [&](auto& l) { changed(l[b - 2]); }, b - 1,
         QStringLiteral("line %1 was changed").arg(b - 1), b},
        {"a line removed at a part's start", [](auto& l) { l.removeAt(b - 1); }, b,
         QStringLiteral("a line was removed before line %1").arg(b), b},
        {"a line inserted at a part's start", [](auto& l) { l.insert(b - 1, l[b + 5]); }, b,
         QStringLiteral("line %1 was inserted").arg(b), b},
        {"lines swapped across a part boundary", [](auto& l) { l.swapItemsAt(b - 2, b - 1); },
         b - 1, QStringLiteral("lines %1 and %2 were swapped").arg(b - 1).arg(b), b},
        {"the last line changed", [&](auto& l) { changed(l.last()); }, kLines,
         QStringLiteral("line %1 was changed").arg(kLines), kLines},
        {"the last line cut short", [](auto& l) { l.last().chop(4); }, kLines,
         QStringLiteral("line %1 was cut off at the end").arg(kLines), kLines},
    };
    const auto [original, chain] = ChainedLines(key, kLines);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("j.txt"));
    ASSERT_TRUE(WriteAll(ChainPathOf(path), chain));
    ASSERT_TRUE(WriteAll(path, original.join()));
    // The untouched file verifies in 4096-byte parts, so every failure below comes from the
    // alteration.
    EXPECT_EQ(VerifyChain(path, key, 4096).verdict, TChainVerdict::Intact);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<QByteArray> lines = original;
        c.alter(lines);
        const QByteArray data = lines.join();
        ASSERT_TRUE(WriteAll(path, data));
        const int64_t boundarySize =
            PartSizeWithABoundaryAt(data, lines.mid(0, c.boundaryAt - 1).join().size());
        ASSERT_GT(boundarySize, 0) << "no part size puts a part's start at line " << c.boundaryAt;
        // One part is the plain line-by-line reading; every cut into parts answers as it does.
        const TChainVerification whole = VerifyChain(path, key, int64_t(1) << 40);
        EXPECT_EQ(whole.verdict, TChainVerdict::Broken);
        EXPECT_EQ(whole.firstBadLine, c.firstBad);
        EXPECT_EQ(whole.what, c.says);
        EXPECT_EQ(whole.lines, c.firstBad - 1);
        // Parts of 100 bytes cut the file into many parts, most of them holding only a few lines,
        // so part edges fall inside the bad region.
        for (const int64_t size : {boundarySize, int64_t(4096), int64_t(100)}) {
            const TChainVerification parts = VerifyChain(path, key, size);
            EXPECT_EQ(parts.verdict, whole.verdict) << "parts of " << size;
            EXPECT_EQ(parts.firstBadLine, whole.firstBadLine) << "parts of " << size;
            EXPECT_EQ(parts.what, whole.what) << "parts of " << size;
            EXPECT_EQ(parts.lines, whole.lines) << "parts of " << size;
        }
    }
}
