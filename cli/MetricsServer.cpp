#include "cli/MetricsServer.h"

#include "cli/LabFields.h"

#include <QTcpSocket>
#include <QTimer>
#include <algorithm>

std::optional<TMetricsAddress> ParseMetricsAddress(const QString& text, QString& error) {
    TMetricsAddress where;
    QString portText = text;
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QLatin1String("]:"));
        if (close < 0 || !where.address.setAddress(text.mid(1, close - 1))) {
            error = QStringLiteral("--metrics: '%1' is not [ADDR:]PORT").arg(text);
            return std::nullopt;
        }
        portText = text.mid(close + 2);
    } else if (const qsizetype colon = text.lastIndexOf(QLatin1Char(':')); colon >= 0) {
        if (!where.address.setAddress(text.left(colon))) {
            error = QStringLiteral("--metrics: '%1' is not an IP address").arg(text.left(colon));
            return std::nullopt;
        }
        portText = text.mid(colon + 1);
    }
    bool ok = false;
    const uint port = portText.toUInt(&ok);
    if (!ok || port == 0 || port > 65535) {
        error = QStringLiteral("--metrics: '%1' is not a port (1-65535)").arg(portText);
        return std::nullopt;
    }
    where.port = quint16(port);
    return where;
}

namespace {

void Metric(QByteArray& text, const char* name, const char* type, const char* help,
            const QByteArray& labels, const QByteArray& value) {
    text += QByteArray("# HELP ") + name + ' ' + help + '\n';
    text += QByteArray("# TYPE ") + name + ' ' + type + '\n';
    text += QByteArray(name) + '{' + labels + "} " + value + '\n';
}

// Tenths of a percent as a ratio: 453 -> "0.453".
QByteArray RatioOfTenthsPercent(int tenths) {
    const QByteArray fraction = QByteArray::number(std::abs(tenths) % 1000).rightJustified(3, '0');
    return (tenths < 0 ? "-" : "") + QByteArray::number(std::abs(tenths) / 1000) + '.' + fraction;
}

// The second figure in degrees Celsius: exact tenths as the logger shows them, or a Fahrenheit
// reading converted (to 4 decimals, far below the logger's resolution).
QByteArray CelsiusText(const TMeasurement& m) {
    if (m.Unit == TDegreeUnit::Celsius)
        return TenthsText(*m.SecondTenths);
    QByteArray text = QByteArray::number(*m.SecondCelsius(), 'f', 4);
    while (text.endsWith('0') && !text.endsWith(".0"))
        text.chop(1);
    return text == "-0.0" ? QByteArray("0.0") : text;
}

QByteArray Response(const char* status, const QByteArray& type, const QByteArray& body,
                    bool withBody) {
    return QByteArray("HTTP/1.1 ") + status + "\r\nContent-Type: " + type +
           "\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + (withBody ? body : QByteArray());
}

} // namespace

QByteArray MetricsText(const TMetricsState& state) {
    const QByteArray labels = "name=\"" + state.name + '"';
    QByteArray text;
    if (state.last) {
        // Always in the base unit: a Fahrenheit reading converted, never a series of its own.
        const TMeasurement& m = state.last->measurement;
        if (m.SecondTenths) {
            const bool dew = m.Second == TSecondQuantity::DewPoint;
            Metric(text, dew ? "rx47_dew_point_celsius" : "rx47_temperature_celsius", "gauge",
                   dew ? "Dew point of the last reading (the logger in its dew-point mode)."
                       : "Temperature of the last reading.",
                   labels, CelsiusText(m));
        }
        if (m.HumidityTenths)
            Metric(text, "rx47_relative_humidity_ratio", "gauge",
                   "Relative humidity of the last reading, 0 to 1.", labels,
                   RatioOfTenthsPercent(*m.HumidityTenths));
        if (state.last->lab)
            text += LabMetricsText(*state.last, *state.last->lab, labels);
    }
    if (state.last) {
        const qint64 ms = state.last->when.toMSecsSinceEpoch();
        Metric(text, "rx47_last_reading_timestamp_seconds", "gauge",
               "When the last reading arrived, in seconds since the epoch.", labels,
               QByteArray::number(ms / 1000) + '.' +
                   QByteArray::number(ms % 1000).rightJustified(3, '0'));
    }
    Metric(text, "rx47_readings_total", "counter", "Readings decoded since the start.", labels,
           QByteArray::number(state.readings));
    Metric(text, "rx47_link_up", "gauge", "1 while the link to the logger is up.", labels,
           state.linkUp ? "1" : "0");
    for (size_t i = 0; i < state.alarms.size(); ++i) {
        // One family: its help and type once, then a sample per alarm.
        const QByteArray sample = "rx47_alarm_active{" + labels + ",alarm=\"" +
                                  state.alarms[i].first + "\"} " +
                                  (state.alarms[i].second ? "1" : "0") + '\n';
        if (i == 0)
            text += "# HELP rx47_alarm_active 1 while the alarm is on (alarm or acknowledged).\n"
                    "# TYPE rx47_alarm_active gauge\n";
        text += sample;
    }
    Metric(text, "rx47_info", "gauge", "The logger's name and the program's version.",
           labels + ",version=\"" + state.version + '"', "1");
    return text;
}

QByteArray MetricsAnswer(const QByteArray& request, const TMetricsState& state) {
    return MetricsAnswerWith(request, [&state] { return MetricsText(state); });
}

QByteArray MetricsAnswerWith(const QByteArray& request, const std::function<QByteArray()>& body) {
    qsizetype end = request.indexOf("\r\n\r\n");
    if (end < 0)
        end = request.indexOf("\n\n");
    if (end < 0)
        return {};
    const QByteArray plain = "text/plain; charset=utf-8";
    const QList<QByteArray> words = request.left(request.indexOf('\n')).trimmed().split(' ');
    if (words.size() != 3 || !words[2].startsWith("HTTP/1."))
        return Response("400 Bad Request", plain, "bad request\n", true);
    const bool head = words[0] == "HEAD";
    if (words[0] != "GET" && !head)
        return Response("405 Method Not Allowed", plain, "only GET\n", true);
    QByteArray path = words[1];
    if (const qsizetype query = path.indexOf('?'); query >= 0)
        path.truncate(query);
    if (path != "/metrics")
        return Response("404 Not Found", plain, "not found: try /metrics\n", !head);
    return Response("200 OK", "text/plain; version=0.0.4; charset=utf-8", body(), !head);
}

TMetricsServer::TMetricsServer(QObject* parent) : QObject(parent) {
    connect(&server_, &QTcpServer::pendingConnectionAvailable, this, &TMetricsServer::Accept);
}

bool ListenOn(QTcpServer& server, const TMetricsAddress& where, const char* option,
              QString& error) {
    if (server.listen(where.address, where.port))
        return true;
    error = QStringLiteral("%1: cannot listen on %2 port %3: %4")
                .arg(QLatin1String(option), where.address.toString())
                .arg(where.port)
                .arg(server.errorString());
    return false;
}

bool TMetricsServer::Listen(const TMetricsAddress& where, QString& error) {
    return ListenOn(server_, where, "--metrics", error);
}

template <class Counted> void TMetricsServer::CloseOldest(const Counted& counted) {
    auto victim = std::find_if(clients_.begin(), clients_.end(),
                               [&](const TClient& c) { return counted(c) && !c.heard; });
    if (victim == clients_.end())
        victim = std::find_if(clients_.begin(), clients_.end(), counted);
    if (victim == clients_.end())
        return;
    QTcpSocket* socket = victim->socket;
    Forget(socket);
    socket->abort();
    socket->deleteLater();
}

void TMetricsServer::Forget(QTcpSocket* socket) {
    std::erase_if(clients_, [socket](const TClient& c) { return c.socket == socket; });
}

void TMetricsServer::Accept() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        const QHostAddress peer = socket->peerAddress();
        const auto sameAddress = [&peer](const TClient& c) { return c.peer == peer; };
        if (std::count_if(clients_.begin(), clients_.end(), sameAddress) >= kMaxClientsPerAddress)
            CloseOldest(sameAddress);
        if (clients_.size() >= size_t(kMaxClients))
            CloseOldest([](const TClient&) { return true; });
        clients_.push_back({socket, peer});
        Serve(socket);
    }
}

void TMetricsServer::Serve(QTcpSocket* socket) {
    socket->setParent(this);
    connect(socket, &QObject::destroyed, this, [this, socket] { Forget(socket); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    auto* timeout = new QTimer(socket);
    timeout->setSingleShot(true);
    connect(timeout, &QTimer::timeout, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    timeout->start(kClientTimeoutMs);
    // The request so far lives as a property of its socket, and goes with it.
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
        QByteArray request = socket->property("request").toByteArray();
        request += socket->read(kMaxRequestBytes + 1 - request.size());
        for (TClient& client : clients_) {
            if (client.socket == socket)
                client.heard = true;
        }
        socket->setProperty("request", request);
        QByteArray answer;
        if (request.size() > kMaxRequestBytes)
            answer = "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Length: 0\r\n"
                     "Connection: close\r\n\r\n";
        else
            answer = TextSource ? MetricsAnswerWith(request, TextSource)
                                : MetricsAnswer(request, state_);
        if (answer.isEmpty())
            return;
        disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
        socket->write(answer);
        socket->disconnectFromHost(); // once the answer is written
    });
}
