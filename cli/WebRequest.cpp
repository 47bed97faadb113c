#include "cli/WebRequest.h"

namespace {

TWebRequest Bad(int status, const char* problem) {
    TWebRequest request;
    request.state = TWebRequest::TState::Bad;
    request.status = status;
    request.problem = problem;
    return request;
}

std::optional<int64_t> Milliseconds(const QByteArray& text) {
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    return ok ? std::optional<int64_t>(value) : std::nullopt;
}

} // namespace

TWebRequest ParseWebRequest(const QByteArray& received) {
    qsizetype end = received.indexOf("\r\n\r\n");
    if (end < 0)
        end = received.indexOf("\n\n");
    if (end < 0) {
        if (received.size() > kWebMaxRequestBytes)
            return Bad(431, "request too large\n");
        return {};
    }
    if (end > kWebMaxRequestBytes)
        return Bad(431, "request too large\n");
    const QByteArray head = received.left(end);
    if (head.count('\n') > kWebMaxHeaderLines)
        return Bad(431, "too many header lines\n");
    const qsizetype lineEnd = head.indexOf('\n');
    const QList<QByteArray> words = (lineEnd < 0 ? head : head.left(lineEnd)).trimmed().split(' ');
    if (words.size() != 3 || !words[2].startsWith("HTTP/1.") || !words[1].startsWith('/'))
        return Bad(400, "bad request\n");
    TWebRequest request;
    request.head = words[0] == "HEAD";
    if (words[0] != "GET" && !request.head)
        return Bad(405, "only GET and HEAD\n");
    QByteArray target = words[1];
    if (const qsizetype mark = target.indexOf('?'); mark >= 0) {
        const QByteArray query = target.mid(mark + 1);
        target.truncate(mark);
        if (query.count('&') >= kWebMaxParameters)
            return Bad(414, "too many query parameters\n");
        for (const QByteArray& pair : query.split('&')) {
            if (pair.isEmpty())
                continue;
            const qsizetype equals = pair.indexOf('=');
            QByteArray name = equals < 0 ? pair : pair.left(equals);
            QByteArray value = equals < 0 ? QByteArray() : pair.mid(equals + 1);
            name.replace('+', ' ');
            value.replace('+', ' ');
            request.query[QByteArray::fromPercentEncoding(name)] =
                QByteArray::fromPercentEncoding(value);
        }
    }
    request.path = QByteArray::fromPercentEncoding(target);
    request.state = TWebRequest::TState::Good;
    return request;
}

std::optional<TWebRange> ParseWebRange(const std::map<QByteArray, QByteArray>& query,
                                       QByteArray& problem) {
    const auto from = query.find("from"), to = query.find("to");
    if (from == query.end() || to == query.end()) {
        problem = "from and to are needed (ms since 1970-01-01 UTC)\n";
        return std::nullopt;
    }
    const auto fromMs = Milliseconds(from->second), toMs = Milliseconds(to->second);
    if (!fromMs || !toMs) {
        problem = "from and to must be whole numbers (ms since 1970-01-01 UTC)\n";
        return std::nullopt;
    }
    if (*fromMs < 0 || *toMs < 0) {
        problem = "from and to must not be negative\n";
        return std::nullopt;
    }
    if (*toMs <= *fromMs) {
        problem = "to must be later than from\n";
        return std::nullopt;
    }
    if (*toMs - *fromMs > kWebMaxRangeMs) {
        problem = "the range is longer than 20 years\n";
        return std::nullopt;
    }
    return TWebRange{*fromMs, *toMs};
}

bool IsLoggerName(const QByteArray& name) {
    return !name.isEmpty() && name.size() <= 200 && name != "." && name != ".." &&
           !name.contains('/') && !name.contains('\\') && !name.contains('\0');
}
