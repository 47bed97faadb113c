#pragma once
// `serve --http [ADDR:]PORT`: the read-only web page of the service and its JSON API, on a
// QTcpServer of the event thread, hardened like the metrics endpoint (cli/MetricsServer.h):
// a bounded request (8 KiB, 64 header lines, 16 query parameters), GET and HEAD only, a few
// seconds per request, a cap on connections. Routes:
//   /                 the page; /assets/NAME its files, compiled in (Qt resources under :/web)
//   /api/loggers      every logger's live state, a JSON array
//   /api/events       server-sent events: a logger's state at every reading and link change
//   /api/history      ?logger=&from=&to=&width= per column minimum and maximum, and statistics;
//                     the derived quantities too where they are on (cli/WebDerived.h)
//   /api/download     ?logger=&from=&to=&format=csv|tsv the range as `rx47-cli convert` writes it
//   /metrics          the Prometheus exposition
// History and downloads read the journals on a worker thread; the event thread never waits on
// them, and an event stream that cannot take its events is dropped, never waited for.

#include "cli/MetricsServer.h"
#include "cli/WebHistory.h"
#include "cli/WebLive.h"
#include "cli/WebRequest.h"
#include "cli/WebWorker.h"
#include "records/CsvExport.h"

#include <QObject>
#include <QTcpServer>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <set>

class TWebServer : public QObject {
    Q_OBJECT
public:
    static constexpr int kClientTimeoutMs = 5000;
    static constexpr int kMaxClients = 32;
    static constexpr int kMaxEventStreams = 256;
    static constexpr qint64 kMaxEventBacklog = 64 * 1024;
    static constexpr int kMaxQueuedJobs = 8;
    static constexpr int64_t kMaxDownloadRecords = 250000;

    TWebServer(const QString& stateFolder, TCsvStyle csvStyle, QObject* parent = nullptr);
    ~TWebServer() override;
    TWebServer(const TWebServer&) = delete;
    TWebServer& operator=(const TWebServer&) = delete;

    bool Listen(const TMetricsAddress& where, QString& error);
    quint16 Port() const { return server_.serverPort(); }

    // Add to the service's observers.
    TWebLive& Live() { return live_; }
    // What /metrics shows.
    std::function<QByteArray()> MetricsSource;
    int EventStreams() const { return int(streams_.size()); }

private:
    void Accept();
    void Serve(QTcpSocket* socket);
    void Answer(QTcpSocket* socket, const TWebRequest& request);
    void StartEvents(QTcpSocket* socket);
    void Broadcast(const QByteArray& event);
    // Runs `work` on the worker and sends its answer; 503 when the worker is full.
    void Later(QTcpSocket* socket, bool head, std::function<QByteArray()> work);
    void TakeAnswers();

    QTcpServer server_;
    TWebLive live_;
    std::shared_ptr<TWebHistory> history_;
    TCsvStyle csvStyle_;
    TWebWorker worker_;
    uint64_t lastJob_ = 0;
    std::map<uint64_t, std::pair<QTcpSocket*, bool>> jobs_; // client and HEAD, while there
    QTimer answers_;                                        // looks for answers while jobs are out
    std::set<QTcpSocket*> streams_;
    QTimer keepAlive_;
    std::set<QTcpSocket*> clients_; // answering a request
};

// "8080" (then 127.0.0.1), "0.0.0.0:8080", "[::1]:8080".
std::optional<TMetricsAddress> ParseHttpAddress(const QString& text, QString& error);
// A whole answer: status line, headers, body (left out for HEAD).
QByteArray WebResponse(int status, const QByteArray& type, const QByteArray& body, bool head,
                       const QByteArray& extraHeaders = {});
