#pragma once
// One HTTP request to the web page's server, read from the bytes received so far, and the checks
// of the API's query parameters. Pure functions: the hostile cases are tested without sockets.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <map>
#include <optional>

struct TWebRequest {
    enum class TState { Incomplete, Bad, Good } state = TState::Incomplete;
    int status = 0;     // when Bad: 400, 405, 414, 431
    QByteArray problem; // when Bad: said in the answer's body
    bool head = false;
    QByteArray path;
    std::map<QByteArray, QByteArray> query; // decoded; a repeated name keeps its last value
};

inline constexpr qsizetype kWebMaxRequestBytes = 8192;
inline constexpr int kWebMaxHeaderLines = 64;
inline constexpr int kWebMaxParameters = 16;

TWebRequest ParseWebRequest(const QByteArray& received);

// The history and download range: from and to in ms since the epoch, 0 <= from < to, at most
// kWebMaxRangeMs apart; width 1..kWebMaxWidth.
inline constexpr int64_t kWebMaxRangeMs = int64_t(20) * 366 * 86400000;
inline constexpr int kWebMaxWidth = 4000;

struct TWebRange {
    int64_t fromMs = 0, toMs = 0;
};
// The range of `from` and `to`, or the problem (for a 400) in `problem`.
std::optional<TWebRange> ParseWebRange(const std::map<QByteArray, QByteArray>& query,
                                       QByteArray& problem);
// A logger name as the journals' folders are named: no path separators, not "." or "..".
bool IsLoggerName(const QByteArray& name);
