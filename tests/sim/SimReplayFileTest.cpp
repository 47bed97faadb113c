#include "sim/SimReplayFile.h"
#include "support/CaseName.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(SimReplayFile, OneFramePerLineWithOrWithoutBlanks) {
    const TSimReplay replay = ParseReplayText("# recorded\n02 34 35 0d 0A\n\n  023435  \r\nff\n");
    ASSERT_TRUE(replay.error.isEmpty()) << qPrintable(replay.error);
    ASSERT_EQ(replay.frames.size(), 3u);
    EXPECT_EQ(replay.frames[0], QByteArray::fromHex("0234350D0A"));
    EXPECT_EQ(replay.frames[1], QByteArray::fromHex("023435"));
    EXPECT_EQ(replay.frames[2], QByteArray(1, char(0xFF)));
}

struct BadLine {
    const char* text;
    const char* error;
};

class SimReplayBadLineTest : public ::testing::TestWithParam<BadLine> {};

TEST_P(SimReplayBadLineTest, NamesTheLineAndKeepsNoFrames) {
    const TSimReplay replay = ParseReplayText(GetParam().text);
    EXPECT_EQ(replay.error, QString::fromLatin1(GetParam().error));
    EXPECT_TRUE(replay.frames.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SimReplayBadLineTest,
    ::testing::Values(
        BadLine{"0234\n02 3", "line 2: odd number of hexadecimal digits"},
        BadLine{"# c\n\n02 3G", "line 3: 'G' is not a hexadecimal digit"},
        BadLine{"0234\r0234\r02 3G\r", "line 3: 'G' is not a hexadecimal digit"},
        BadLine{"0234\r\n\r\n0D0A 3\r\n", "line 3: odd number of hexadecimal digits"},
        BadLine{"0234\nplug 3\n", "line 2: 'plug' is neither a frame nor a command (unplug "
                                  "SECONDS)"},
        BadLine{"0234\nunplug\n", "line 2: unplug needs a number of seconds, 1 to 3600"},
        BadLine{"0234\nunplug 0\n", "line 2: unplug needs a number of seconds, 1 to 3600"},
        BadLine{"0234\nunplug 2 3\n", "line 2: unplug needs a number of seconds, 1 to 3600"},
        BadLine{"", "holds no frame"}, BadLine{"# only a comment\n\n  \r\n", "holds no frame"},
        BadLine{"unplug 3\n", "holds no frame"}),
    [](const auto& c) { return CaseName(c.index, c.param.text); });

TEST(SimReplayFile, EveryFrameOfALineAndEveryKindOfLineEndIsRead) {
    const QByteArray frame = "02 34 35 33 32 33 34 30 30 30 30 30 30 30 30 00 00 0D 0A";
    const QByteArray joined = QByteArray(frame).replace(' ', "");
    struct TCase {
        QByteArray text;
        std::vector<uint32_t> lines;
    };
    const TCase cases[] = {
        {frame + ' ' + frame + "\n" + frame + '\n', {1, 1, 2}},       // two on one line
        {joined + joined + joined, {1, 1, 1}},                        // no line end at all
        {frame + '\r' + frame + '\r' + frame + '\r', {1, 2, 3}},      // CR alone
        {frame + "\r\n\r\n" + frame + "\r\n" + frame, {1, 3, 4}},     // CR LF, last unended
        {"# a\r" + frame + "\n\r" + frame + '\n' + frame, {2, 4, 5}}, // LF CR: two ends
    };
    for (const TCase& test : cases) {
        const TSimReplay replay = ParseReplayText(test.text);
        ASSERT_TRUE(replay.error.isEmpty()) << qPrintable(replay.error);
        ASSERT_EQ(replay.frames.size(), test.lines.size()) << test.text.constData();
        for (size_t i = 0; i < test.lines.size(); ++i) {
            EXPECT_EQ(replay.frames[i], QByteArray::fromHex(joined));
            EXPECT_EQ(replay.frames.LineOf(i), test.lines[i]) << test.text.constData();
        }
    }
}

TEST(SimReplayFile, UnplugLinesArePlacedBetweenTheFrames) {
    const TSimReplay replay = ParseReplayText("0D0A\n  unplug 5\n0D0A 0D0A\nunplug\t3600\r\n");
    ASSERT_TRUE(replay.error.isEmpty()) << qPrintable(replay.error);
    EXPECT_EQ(replay.frames.size(), 3u);
    EXPECT_EQ(replay.unplugs, (std::vector<TReplayUnplug>{{1, 5, 2}, {3, 3600, 4}}));
}

TEST(SimReplayFile, AFileWithoutFramesIsRefusedWithItsName) {
    QTemporaryDir dir;
    const QString path = dir.filePath("empty.hex");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("# nothing recorded\n");
    file.close();
    EXPECT_EQ(LoadReplayFile(path).error, path + ", holds no frame");
}

TEST(SimReplayFile, MissingFileIsReported) {
    QTemporaryDir dir;
    const TSimReplay replay = LoadReplayFile(dir.filePath("none.hex"));
    EXPECT_TRUE(replay.error.startsWith("cannot open "));
}

TEST(SimReplayFile, ReadsAFile) {
    const TSimReplay replay = LoadReplayFile(RX47_FIXTURES_DIR "/sim/recorded-frames.hex");
    ASSERT_TRUE(replay.error.isEmpty()) << qPrintable(replay.error);
    ASSERT_GE(replay.frames.size(), 3u);
    for (size_t i = 0; i < replay.frames.size(); ++i)
        EXPECT_EQ(replay.frames[i].size(), 19);
}

} // namespace
