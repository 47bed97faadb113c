#pragma once
// A file of recorded logger frames for the simulated logger to replay, as hexadecimal digits,
// bytes optionally separated by blanks ("02 34 35 33 …" or "023435…"). A line holds one frame or
// several: a frame ends after its end marker (the bytes 0D 0A), and what follows on the line is
// the next frame. Lines end with LF, CR LF or CR alone. Empty lines and lines starting with '#'
// are skipped; a line starting with a word is a command to the simulated cable:
//   unplug SECONDS   the cable is unplugged after the frames before it, for SECONDS (1 to 3600)
// The file is read as it streams by, and a frame longer than any the link could take is refused
// at once, so neither a huge file nor a huge line costs more than the frames it holds. A file
// that cannot be read is refused with the line at fault; so is a file that holds no frame.

#include "sim/ReplayFrames.h"

#include <QByteArray>
#include <QString>
#include <vector>

// The most bytes a replayed frame may hold: what the link keeps of one frame (a logger's has 19).
inline constexpr int kMaxReplayFrameBytes = 64;
// The largest replay file read.
inline constexpr qint64 kMaxReplayFileBytes = qint64(1) << 30;
// The longest pause a replay file may ask for.
inline constexpr int kMaxReplayUnplugSeconds = 3600;

// The cable unplugged before frame `beforeFrame` (an index into the frames) for `seconds`.
struct TReplayUnplug {
    size_t beforeFrame = 0;
    int seconds = 0;
    uint32_t line = 0;
    bool operator==(const TReplayUnplug&) const = default;
};

struct TSimReplay {
    TReplayFrames frames;
    std::vector<TReplayUnplug> unplugs;
    QString error; // empty when the whole file was read
};

TSimReplay ParseReplayText(const QByteArray& text);
TSimReplay LoadReplayFile(const QString& path);
