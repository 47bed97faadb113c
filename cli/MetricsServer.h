#pragma once
// `--metrics [ADDR:]PORT`: the last reading as Prometheus metrics on GET /metrics, in the text
// exposition format, on loopback (127.0.0.1) unless an address is given. The server is a
// QTcpServer on the event thread; a client gets a few kilobytes for its request and a few seconds
// for the whole exchange, so a slow or hostile one costs a socket, never the reading. Idle or slow
// clients cannot hold the endpoint shut: each address may hold a few connections and all together
// many; a new connection beyond either limit closes the oldest one of those counted that has not
// sent a byte (else the oldest), so a scraper that connects and asks is always answered.

#include "cli/ReadingFormats.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QTcpSocket;

struct TMetricsAddress {
    QHostAddress address = QHostAddress::LocalHost;
    quint16 port = 0;
};

// "9101", "127.0.0.1:9101", "[::1]:9101"; nullopt with `error` set otherwise.
std::optional<TMetricsAddress> ParseMetricsAddress(const QString& text, QString& error);
// Listens on `where`; false with "OPTION: cannot listen on ADDR port N: why" in `error`.
bool ListenOn(QTcpServer& server, const TMetricsAddress& where, const char* option, QString& error);

// What /metrics shows, kept up to date by the run.
struct TMetricsState {
    QByteArray name, version;
    std::optional<TReadingValues> last;
    quint64 readings = 0;
    bool linkUp = false;
    // Each alarm of the logger ("humidity", "temperature", "no_reading") and whether it is on.
    std::vector<std::pair<QByteArray, bool>> alarms;
};

// The exposition text of the state.
QByteArray MetricsText(const TMetricsState& state);

class TMetricsServer : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kMaxRequestBytes = 8192;
    static constexpr int kClientTimeoutMs = 5000;
    static constexpr int kMaxClients = 256;
    static constexpr int kMaxClientsPerAddress = 8;

    explicit TMetricsServer(QObject* parent = nullptr);

    // False with `error` set when the address cannot be bound.
    bool Listen(const TMetricsAddress& where, QString& error);
    quint16 Port() const { return server_.serverPort(); }

    TMetricsState& State() { return state_; }
    // Set: what /metrics shows instead of State()'s text (several loggers under serve).
    std::function<QByteArray()> TextSource;

    int Clients() const { return int(clients_.size()); }

private:
    struct TClient {
        QTcpSocket* socket;
        QHostAddress peer;
        bool heard = false; // it has sent part of a request
    };

    void Accept();
    void Serve(QTcpSocket* socket);
    // Closes the oldest silent client of those `counted` takes (else the oldest of them).
    template <class Counted> void CloseOldest(const Counted& counted);
    void Forget(QTcpSocket* socket);

    QTcpServer server_;
    TMetricsState state_;
    std::vector<TClient> clients_; // in the order they came
};

// The answer to one request (head and body), from the bytes received so far; empty while the
// request is not complete.
QByteArray MetricsAnswer(const QByteArray& request, const TMetricsState& state);
// The same with the exposition text made by `body` when it is asked for.
QByteArray MetricsAnswerWith(const QByteArray& request, const std::function<QByteArray()>& body);
