#pragma once
// Recorded frames for the simulated logger to answer with, held back to back in one buffer: a
// replay of millions of short frames costs little more than their bytes. Each frame keeps the
// line of the replay file it came from, so a frame the link cannot use is named by its line.

#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>
#include <initializer_list>
#include <vector>

class TReplayFrames {
public:
    TReplayFrames() = default;
    TReplayFrames(std::initializer_list<QByteArray> frames) {
        for (const QByteArray& frame : frames)
            Add(frame, uint32_t(size() + 1));
    }

    void Add(QByteArrayView frame, uint32_t line) {
        bytes_.append(frame);
        ends_.push_back(uint32_t(bytes_.size()));
        lines_.push_back(line);
    }
    size_t size() const { return ends_.size(); }
    bool empty() const { return ends_.empty(); }
    QByteArray operator[](size_t i) const {
        const size_t begin = i == 0 ? 0 : ends_[i - 1];
        return bytes_.mid(qsizetype(begin), qsizetype(ends_[i] - begin));
    }
    // The replay file's line the frame came from (counted from 1).
    uint32_t LineOf(size_t i) const { return lines_[i]; }
    void clear() {
        bytes_.clear();
        ends_.clear();
        lines_.clear();
    }
    void squeeze() {
        bytes_.squeeze();
        ends_.shrink_to_fit();
        lines_.shrink_to_fit();
    }

private:
    QByteArray bytes_;
    std::vector<uint32_t> ends_;  // the replay file is far below 4 GiB
    std::vector<uint32_t> lines_; // so are its line numbers
};
