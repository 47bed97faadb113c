#include "cli/WebServer.h"

#include "cli/WebDerived.h"

#include "records/DataFiles.h"
#include "records/JournalFormat.h"
#include "records/RecordTable.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimeZone>

namespace {

const QByteArray kPlain = "text/plain; charset=utf-8";
const QByteArray kJson = "application/json";

const char* Reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 413:
        return "Content Too Large";
    case 414:
        return "URI Too Long";
    case 431:
        return "Request Header Fields Too Large";
    case 503:
        return "Service Unavailable";
    default:
        return "Internal Server Error";
    }
}

QByteArray ContentTypeOf(const QString& name) {
    if (name.endsWith(QLatin1String(".html")))
        return "text/html; charset=utf-8";
    if (name.endsWith(QLatin1String(".js")))
        return "text/javascript; charset=utf-8";
    if (name.endsWith(QLatin1String(".css")))
        return "text/css; charset=utf-8";
    if (name.endsWith(QLatin1String(".svg")))
        return "image/svg+xml";
    if (name.endsWith(QLatin1String(".png")))
        return "image/png";
    return "application/octet-stream";
}

// "2026-12-01T0000Z": a range end in a file name.
QByteArray FileStamp(int64_t ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc())
        .toString(QStringLiteral("yyyy-MM-ddTHHmmss'Z'"))
        .toLatin1();
}

QByteArray SafeFileName(const QByteArray& name) {
    QByteArray safe;
    for (const char c : name)
        safe += (std::isalnum(uchar(c)) || c == '-' || c == '_' || c == '.') ? c : '_';
    return safe;
}

QJsonValue Tenths(bool any, int32_t tenths) {
    return any ? QJsonValue(tenths / 10.0) : QJsonValue();
}

QByteArray HistoryJson(const THistoryAnswer& answer, const TWebRange& range, int width,
                       const QJsonValue& derived) {
    QJsonObject o;
    o[QLatin1String("derived")] = derived;
    o[QLatin1String("from")] = double(range.fromMs);
    o[QLatin1String("to")] = double(range.toMs);
    o[QLatin1String("width")] = width;
    o[QLatin1String("first")] = answer.firstMs ? QJsonValue(double(answer.firstMs)) : QJsonValue();
    o[QLatin1String("last")] = answer.lastMs ? QJsonValue(double(answer.lastMs)) : QJsonValue();
    o[QLatin1String("secondQuantity")] =
        answer.dewPoint ? QStringLiteral("dew point") : QStringLiteral("temperature");
    o[QLatin1String("unit")] = answer.fahrenheit ? QStringLiteral("°F") : QStringLiteral("°C");
    const char* names[2] = {"humidity", "second"};
    for (int q = 0; q < 2; ++q) {
        QJsonArray mins, maxs;
        for (const THistoryColumn& c : answer.columns[q]) {
            mins.append(Tenths(c.any, c.minTenths));
            maxs.append(Tenths(c.any, c.maxTenths));
        }
        const THistoryStats& s = answer.stats[q];
        QJsonObject series;
        series[QLatin1String("min")] = mins;
        series[QLatin1String("max")] = maxs;
        QJsonObject stats;
        stats[QLatin1String("count")] = double(s.count);
        stats[QLatin1String("min")] = Tenths(s.count > 0, s.minTenths);
        stats[QLatin1String("max")] = Tenths(s.count > 0, s.maxTenths);
        stats[QLatin1String("mean")] =
            s.count ? QJsonValue(double(s.sumTenths) / double(s.count) / 10.0) : QJsonValue();
        series[QLatin1String("stats")] = stats;
        o[QLatin1String(names[q])] = series;
    }
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// The range's records as `rx47-cli convert JOURNAL OUT` writes them: the lines go into a journal
// of their own, which the same reader and writers take.
QByteArray DownloadBody(const QByteArray& lines, bool csv, const TCsvStyle& style,
                        QByteArray& problem) {
    QTemporaryDir dir;
    const QString journal = dir.filePath(QStringLiteral("range.txt"));
    const QString out = dir.filePath(csv ? QStringLiteral("range.csv") : QStringLiteral("out.txt"));
    QFile file(journal);
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly) ||
        file.write(JournalHeader() + lines) < 0) {
        problem = "cannot write a temporary file\n";
        return {};
    }
    file.close();
    TRecordTable table;
    if (!LoadTableFromFile(journal, table).ok) {
        problem = "the journal did not read\n";
        return {};
    }
    if (csv) {
        if (!ExportTableToCsv(table, out, style).isEmpty()) {
            problem = "cannot write a temporary file\n";
            return {};
        }
    } else if (SaveTableToFile(table, out).kind != TSaveOutcome::TKind::Saved) {
        problem = "cannot write a temporary file\n";
        return {};
    }
    QFile result(out);
    return result.open(QIODevice::ReadOnly) ? result.readAll() : QByteArray();
}

} // namespace

std::optional<TMetricsAddress> ParseHttpAddress(const QString& text, QString& error) {
    std::optional<TMetricsAddress> where = ParseMetricsAddress(text, error);
    error.replace(QStringLiteral("--metrics"), QStringLiteral("--http"));
    if (where && !text.contains(QLatin1Char(':')))
        where->address = QHostAddress::LocalHost; // the page of this box only, unless asked
    return where;
}

QByteArray WebResponse(int status, const QByteArray& type, const QByteArray& body, bool head,
                       const QByteArray& extraHeaders) {
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + Reason(status) +
           "\r\nContent-Type: " + type + "\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nX-Content-Type-Options: nosniff\r\n" + extraHeaders + "Connection: close\r\n\r\n" +
           (head ? QByteArray() : body);
}

TWebServer::TWebServer(const QString& stateFolder, TCsvStyle csvStyle, QObject* parent)
    : QObject(parent), history_(std::make_shared<TWebHistory>(stateFolder)), csvStyle_(csvStyle) {
    answers_.setInterval(5);
    connect(&answers_, &QTimer::timeout, this, &TWebServer::TakeAnswers);
    // Loggers with journals are on the page from the start, their cables plugged or not (one
    // listing of the state folder, before the service runs).
    const QDir state(stateFolder);
    for (const QString& name : state.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (!QDir(state.filePath(name))
                 .entryList({QStringLiteral("rx47-*.txt")}, QDir::Files)
                 .isEmpty())
            live_.Known(name);
    // The index is built from the journals now rather than at the page's first question (a
    // year of readings at 2 s takes seconds to read).
    for (const auto& [name, logger] : live_.Loggers())
        worker_.Post(0, [history = history_, loggerName = name] {
            history->Query(loggerName, 0, 1, 1);
            return QByteArray();
        });
    connect(&server_, &QTcpServer::pendingConnectionAvailable, this, &TWebServer::Accept);
    live_.Changed = [this](const QByteArray& json) { Broadcast("data: " + json + "\n\n"); };
    // A comment now and then keeps proxies from closing a quiet stream.
    keepAlive_.setInterval(15000);
    connect(&keepAlive_, &QTimer::timeout, this, [this] { Broadcast(": alive\n\n"); });
    keepAlive_.start();
}

TWebServer::~TWebServer() = default;

bool TWebServer::Listen(const TMetricsAddress& where, QString& error) {
    return ListenOn(server_, where, "--http", error);
}

void TWebServer::Accept() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        if (int(clients_.size()) >= kMaxClients) {
            socket->write(WebResponse(503, kPlain, "too many clients\n", false));
            socket->disconnectFromHost();
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QTimer::singleShot(1000, socket, [socket] {
                socket->abort();
                socket->deleteLater();
            });
            continue;
        }
        Serve(socket);
    }
}

void TWebServer::Serve(QTcpSocket* socket) {
    clients_.insert(socket);
    socket->setParent(this);
    // Counted off as soon as it is gone, not when it is deleted.
    const auto forget = [this, socket] {
        clients_.erase(socket);
        streams_.erase(socket);
        std::erase_if(jobs_, [socket](const auto& job) { return job.second.first == socket; });
    };
    connect(socket, &QObject::destroyed, this, forget);
    connect(socket, &QTcpSocket::disconnected, this, forget);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    auto* timeout = new QTimer(socket);
    timeout->setObjectName(QStringLiteral("timeout"));
    timeout->setSingleShot(true);
    connect(timeout, &QTimer::timeout, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    timeout->start(kClientTimeoutMs);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
        QByteArray received = socket->property("request").toByteArray();
        received += socket->read(kWebMaxRequestBytes + 1 - received.size());
        socket->setProperty("request", received);
        const TWebRequest request = ParseWebRequest(received);
        if (request.state == TWebRequest::TState::Incomplete)
            return;
        disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
        socket->setProperty("request", QVariant());
        if (request.state == TWebRequest::TState::Bad) {
            socket->write(WebResponse(request.status, kPlain, request.problem, false));
            socket->disconnectFromHost();
            return;
        }
        Answer(socket, request);
    });
}

void TWebServer::Answer(QTcpSocket* socket, const TWebRequest& request) {
    const auto send = [socket](const QByteArray& answer) {
        socket->write(answer);
        socket->disconnectFromHost(); // once the answer is written
    };
    const bool head = request.head;
    const QByteArray& path = request.path;
    if (path == "/" || path == "/index.html" || path.startsWith("/assets/")) {
        const QString name = path.startsWith("/assets/") ? QString::fromUtf8(path.mid(8))
                                                         : QStringLiteral("index.html");
        // One plain name from the compiled-in files: no folders, nothing from the disk.
        static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9._-]*$"));
        QFile asset(QStringLiteral(":/web/") + name);
        if (!plainName.match(name).hasMatch() || !asset.open(QIODevice::ReadOnly))
            return send(WebResponse(404, kPlain, "not found\n", head));
        const QByteArray cache = name == QLatin1String("index.html")
                                     ? "Cache-Control: no-cache\r\n"
                                     : "Cache-Control: public, max-age=86400\r\n";
        return send(WebResponse(200, ContentTypeOf(name), asset.readAll(), head, cache));
    }
    if (path == "/metrics")
        return send(WebResponse(200, "text/plain; version=0.0.4; charset=utf-8",
                                MetricsSource ? MetricsSource() : QByteArray(), head));
    if (path == "/api/loggers") {
        const int64_t now = QDateTime::currentMSecsSinceEpoch();
        QByteArray json = "[";
        for (const auto& [name, state] : live_.Loggers())
            json += (json.size() > 1 ? "," : "") + LoggerStateJson(state, now);
        return send(WebResponse(200, kJson, json + "]", head, "Cache-Control: no-store\r\n"));
    }
    if (path == "/api/events") {
        if (head)
            return send(WebResponse(200, "text/event-stream", {}, true));
        if (int(streams_.size()) >= kMaxEventStreams)
            return send(WebResponse(503, kPlain, "too many event streams\n", false));
        return StartEvents(socket);
    }
    if (path != "/api/history" && path != "/api/download")
        return send(WebResponse(404, kPlain, "not found: try /\n", head));

    const auto bad = [&](const QByteArray& problem) {
        send(WebResponse(400, kPlain, problem, head));
    };
    const auto logger = request.query.find("logger");
    if (logger == request.query.end() || !IsLoggerName(logger->second))
        return bad("logger is needed: one of /api/loggers\n");
    const QString name = QString::fromUtf8(logger->second);
    if (!live_.Knows(name))
        return send(WebResponse(404, kPlain, "no such logger: " + logger->second + "\n", head));
    QByteArray problem;
    const std::optional<TWebRange> range = ParseWebRange(request.query, problem);
    if (!range)
        return bad(problem);
    std::shared_ptr<TWebHistory> history = history_;
    if (path == "/api/history") {
        int width = 1000;
        if (const auto w = request.query.find("width"); w != request.query.end()) {
            bool ok = false;
            width = w->second.toInt(&ok);
            if (!ok || width < 1 || width > kWebMaxWidth)
                return bad("width must be 1 to 4000\n");
        }
        return Later(socket, head, [history, name, range = *range, width, lab = live_.LabOf(name)] {
            const THistoryAnswer answer = history->Query(name, range.fromMs, range.toMs, width);
            const QJsonValue derived =
                DerivedHistoryJson(*history, name, range.fromMs, range.toMs, width, lab);
            return WebResponse(200, kJson, HistoryJson(answer, range, width, derived), false,
                               "Cache-Control: no-store\r\n");
        });
    }
    const auto format = request.query.find("format");
    const QByteArray kind = format == request.query.end() ? QByteArray("csv") : format->second;
    if (kind != "csv" && kind != "tsv")
        return bad("format must be csv or tsv\n");
    const TCsvStyle style = csvStyle_;
    Later(socket, head, [history, name, range = *range, kind, style] {
        QByteArray lines;
        if (!history->Lines(name, range.fromMs, range.toMs, kMaxDownloadRecords, lines))
            return WebResponse(413, kPlain,
                               "the range holds more than 250000 readings: choose a shorter one\n",
                               false);
        QByteArray failure;
        const QByteArray body = DownloadBody(lines, kind == "csv", style, failure);
        if (!failure.isEmpty())
            return WebResponse(500, kPlain, failure, false);
        const QByteArray file = SafeFileName(name.toUtf8()) + '_' + FileStamp(range.fromMs) + '_' +
                                FileStamp(range.toMs) + (kind == "csv" ? ".csv" : ".txt");
        return WebResponse(200,
                           kind == "csv" ? "text/csv; charset=utf-8"
                                         : "text/tab-separated-values; charset=windows-1252",
                           body, false,
                           "Content-Disposition: attachment; filename=\"" + file +
                               "\"\r\nCache-Control: no-store\r\n");
    });
}

void TWebServer::Later(QTcpSocket* socket, bool head, std::function<QByteArray()> work) {
    if (int(jobs_.size()) >= kMaxQueuedJobs) {
        socket->write(WebResponse(503, kPlain, "busy: try again in a moment\n", head));
        socket->disconnectFromHost();
        return;
    }
    // The answer may take longer than a request is given.
    if (auto* timeout = socket->findChild<QTimer*>(QStringLiteral("timeout")))
        timeout->start(kClientTimeoutMs * 6);
    // The worker knows the job by its number only; the socket stays on the event thread, where
    // a client that has gone is forgotten and its answer dropped.
    const uint64_t job = ++lastJob_;
    jobs_[job] = {socket, head};
    worker_.Post(job, std::move(work));
    answers_.start();
}

void TWebServer::TakeAnswers() {
    for (auto& [job, answer] : worker_.TakeDone()) {
        const auto found = jobs_.find(job);
        if (found == jobs_.end())
            continue; // the client has gone, or the index was being built ahead of it
        auto [target, head] = found->second;
        jobs_.erase(found);
        if (head)
            answer.truncate(answer.indexOf("\r\n\r\n") + 4);
        target->write(answer);
        target->disconnectFromHost();
    }
    if (jobs_.empty())
        answers_.stop();
}

void TWebServer::StartEvents(QTcpSocket* socket) {
    clients_.erase(socket);
    streams_.insert(socket);
    if (auto* timeout = socket->findChild<QTimer*>(QStringLiteral("timeout")))
        timeout->stop();
    QByteArray start = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n"
                       "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n"
                       "Connection: keep-alive\r\n\r\nretry: 2000\n\n";
    const int64_t now = QDateTime::currentMSecsSinceEpoch();
    for (const auto& [name, state] : live_.Loggers())
        start += "data: " + LoggerStateJson(state, now) + "\n\n";
    socket->write(start);
    // Whatever the client sends now is not read; too much of it ends the stream.
    connect(socket, &QTcpSocket::readyRead, socket, [socket] {
        if (socket->bytesAvailable() > kWebMaxRequestBytes)
            socket->abort();
    });
}

void TWebServer::Broadcast(const QByteArray& event) {
    std::vector<QTcpSocket*> slow;
    for (QTcpSocket* socket : streams_) {
        if (socket->bytesToWrite() > kMaxEventBacklog)
            slow.push_back(socket); // a client that does not read is let go, never waited for
        else
            socket->write(event);
    }
    for (QTcpSocket* socket : slow) {
        streams_.erase(socket);
        socket->abort();
        socket->deleteLater();
    }
}
