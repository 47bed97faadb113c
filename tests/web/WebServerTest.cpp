// serve --http: every route over real sockets on 127.0.0.1, the hostile requests a browser would
// never send, event streams that do not read, and history and downloads from a journal written
// here: a month of flat readings with one spike.

#include "CliTestSupport.h"

#include "cli/WebServer.h"
#include "records/JournalFormat.h"
#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <random>

namespace {

constexpr int64_t kStartMs = 1764547200000; // 2025-12-01T00:00:00Z
constexpr int64_t kStepMs = 60000;
constexpr int kMonth = 30 * 24 * 60;
constexpr int kSpikeAt = 20000;

int32_t HumidityAt(int i) {
    return i == kSpikeAt ? 955 : 500 + (i % 7 == 0 ? 1 : 0);
}
int32_t TemperatureAt(int i) {
    return i == kSpikeAt ? -123 : 200;
}

QByteArray Tenths(int32_t tenths) {
    return (tenths < 0 ? "-" : "") + QByteArray::number(std::abs(tenths) / 10) + '.' +
           QByteArray::number(std::abs(tenths) % 10);
}

// A month of readings a minute apart in the window's journal format.
void WriteMonth(const QString& path) {
    QByteArray text = JournalHeader(), line;
    TJournalLineFormatter formatter;
    for (int i = 0; i < kMonth; ++i) {
        TRecord record;
        record.No = i + 1;
        record.Text = {QByteArray("12:34"), Tenths(HumidityAt(i)) + "%RH", Tenths(TemperatureAt(i)),
                       QByteArray("#")};
        record.Received = kStartMs + i * kStepMs;
        formatter.Format(record, line);
        text += line;
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// One request on a fresh connection; the whole answer once the server has closed it.
QByteArray Fetch(quint16 port, const QByteArray& request) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(10000))
        return {};
    socket.write(request);
    QByteArray answer;
    WaitUntil([&] {
        answer += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
    });
    return answer + socket.readAll();
}

QByteArray Get(quint16 port, const QByteArray& target) {
    return Fetch(port, "GET " + target + " HTTP/1.1\r\nHost: x\r\n\r\n");
}

QByteArray Body(const QByteArray& answer) {
    return answer.mid(answer.indexOf("\r\n\r\n") + 4);
}

class WebServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(state.isValid());
        ASSERT_TRUE(QDir(state.path()).mkpath("cellar"));
        ASSERT_TRUE(QDir(state.path()).mkpath("empty")); // no journal: no logger
        WriteMonth(state.filePath("cellar/rx47-20251201-000000-000-RH-exit.txt"));
        server = std::make_unique<TWebServer>(state.path(), TCsvStyle());
        server->MetricsSource = [] { return QByteArray("rx47_link_up{name=\"cellar\"} 1\n"); };
        QString error;
        ASSERT_TRUE(server->Listen({QHostAddress::LocalHost, 0}, error)) << error.toStdString();
        port = server->Port();
    }
    void Reading(int humidityTenths) {
        TReading reading;
        TMeasurement m;
        m.HumidityTenths = humidityTenths;
        m.SecondTenths = 215;
        m.LoggerTimeA = 5;
        m.LoggerTimeB = 59;
        reading.Measurement = m;
        reading.Received = 1765000000000;
        server->Live().LoggerReading("cellar", reading, 1);
    }
    QJsonObject History(const QByteArray& query) {
        const QByteArray answer = Get(port, "/api/history?logger=cellar&" + query);
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 200 OK")) << answer.left(200).constData();
        return QJsonDocument::fromJson(Body(answer)).object();
    }

    QTemporaryDir state;
    std::unique_ptr<TWebServer> server;
    quint16 port = 0;
};

TEST_F(WebServerTest, ThePageAndItsAssetsAreCompiledInWithTheirTypes) {
    const QByteArray page = Get(port, "/");
    EXPECT_TRUE(page.startsWith("HTTP/1.1 200 OK")) << page.left(100).constData();
    EXPECT_TRUE(page.contains("Content-Type: text/html; charset=utf-8\r\n"));
    EXPECT_TRUE(page.contains("Cache-Control: no-cache\r\n"));
    for (const char* name : {"app.js", "app.css"}) {
        const QByteArray asset = Get(port, QByteArray("/assets/") + name);
        EXPECT_TRUE(asset.startsWith("HTTP/1.1 200 OK")) << name;
        EXPECT_TRUE(
            asset.contains(QByteArray(name).endsWith(".js") ? "text/javascript" : "text/css"));
        EXPECT_TRUE(asset.contains("Cache-Control: public, max-age=86400\r\n"));
    }
    const QByteArray head = Fetch(port, "HEAD / HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(head.startsWith("HTTP/1.1 200 OK"));
    EXPECT_TRUE(Body(head).isEmpty());
    // Nothing but the compiled-in files, and no listing of them.
    for (const char* target :
         {"/assets/", "/assets/../CMakeLists.txt", "/assets/..%2F..%2Fetc%2Fpasswd",
          "/assets/%2e%2e/index.html", "/assets//etc/passwd", "/etc/passwd", "/api/",
          "/assets/.hidden", "/index.html/.."})
        EXPECT_TRUE(Get(port, target).startsWith("HTTP/1.1 404")) << target;
    EXPECT_TRUE(Body(Get(port, "/metrics")).contains("rx47_link_up{name=\"cellar\"} 1"));
}

TEST_F(WebServerTest, RequestsABrowserWouldNeverSendGetA4xx) {
    struct TCase {
        QByteArray request;
        const char* status;
    };
    QByteArray manyParameters = "GET /api/history?logger=cellar";
    for (int i = 0; i < 10000; ++i)
        manyParameters += "&p" + QByteArray::number(i) + "=1";
    QByteArray manyHeaders = "GET / HTTP/1.1\r\n";
    for (int i = 0; i < 100; ++i)
        manyHeaders += "X-" + QByteArray::number(i) + ": 1\r\n";
    const TCase cases[] = {
        {"POST /api/loggers HTTP/1.1\r\n\r\n", "405"},
        {"DELETE / HTTP/1.1\r\n\r\n", "405"},
        {"\x01\x02 nonsense\r\n\r\n", "400"},
        {"GET relative HTTP/1.1\r\n\r\n", "400"},
        {"GET / HTTP/1.1\r\nX: " + QByteArray(20000, 'a'), "431"},
        {manyHeaders + "\r\n", "431"},
        {manyParameters.left(8000) + " HTTP/1.1\r\n\r\n", "414"},
        {manyParameters + " HTTP/1.1\r\n\r\n", "431"},
    };
    for (const TCase& c : cases)
        EXPECT_TRUE(Fetch(port, c.request).startsWith(QByteArray("HTTP/1.1 ") + c.status))
            << c.request.left(60).constData();

    const char* const badQueries[][2] = {
        {"/api/history?logger=cellar&from=-5&to=100", "400"},
        {"/api/history?logger=cellar&from=200&to=100", "400"},
        {"/api/history?logger=cellar&from=100&to=100", "400"},
        {"/api/history?logger=cellar&from=0&to=99999999999999999", "400"},
        {"/api/history?logger=cellar&from=0&to=9223372036854775807", "400"},
        {"/api/history?logger=cellar&from=1e3&to=2e3", "400"},
        {"/api/history?logger=cellar&to=2000", "400"},
        {"/api/history?logger=cellar&from=0&to=1000&width=0", "400"},
        {"/api/history?logger=cellar&from=0&to=1000&width=100000", "400"},
        {"/api/history?from=0&to=1000", "400"},
        {"/api/history?logger=..&from=0&to=1000", "400"},
        {"/api/history?logger=..%2Fcellar&from=0&to=1000", "400"},
        {"/api/history?logger=attic&from=0&to=1000", "404"},
        {"/api/download?logger=cellar&from=0&to=1000&format=xls", "400"},
        {"/api/download?logger=attic&from=0&to=1000", "404"},
        {"/api/download?logger=cellar&from=5&to=-1", "400"},
    };
    for (const auto& [target, status] : badQueries) {
        const QByteArray answer = Get(port, target);
        EXPECT_TRUE(answer.startsWith(QByteArray("HTTP/1.1 ") + status)) << target << "\n"
                                                                         << answer.constData();
        EXPECT_FALSE(Body(answer).isEmpty()) << target; // a reason, in words
    }
}

TEST_F(WebServerTest, LiveStateAndEventsFollowReadingsAndTheLink) {
    // Known from its journal before its cable is seen.
    const QJsonArray known = QJsonDocument::fromJson(Body(Get(port, "/api/loggers"))).array();
    ASSERT_EQ(known.size(), 1);
    EXPECT_EQ(known[0].toObject()["name"].toString(), "cellar");
    EXPECT_EQ(known[0].toObject()["link"].toString(), "down");
    EXPECT_TRUE(known[0].toObject()["humidity"].isNull());
    QTcpSocket events;
    events.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(events.waitForConnected(10000));
    events.write("GET /api/events HTTP/1.1\r\n\r\n");
    QByteArray stream;
    ASSERT_TRUE(WaitUntil([&] {
        stream += events.readAll();
        return stream.contains("\"name\":\"cellar\"");
    }));
    EXPECT_TRUE(stream.startsWith("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n"));

    server->Live().LoggerLink("cellar", true);
    Reading(453);
    ASSERT_TRUE(WaitUntil(
        [&] {
            stream += events.readAll();
            return stream.contains("\"humidity\":45.3");
        },
        std::chrono::seconds(1)));
    server->Live().LoggerLink("cellar", false);
    ASSERT_TRUE(WaitUntil(
        [&] {
            stream += events.readAll();
            return stream.endsWith("\n\n") &&
                   stream.lastIndexOf("\"link\":\"down\"") > stream.lastIndexOf("\"link\":\"up\"");
        },
        std::chrono::seconds(1)));

    const QJsonArray loggers = QJsonDocument::fromJson(Body(Get(port, "/api/loggers"))).array();
    ASSERT_EQ(loggers.size(), 1);
    const QJsonObject cellar = loggers[0].toObject();
    EXPECT_EQ(cellar["humidity"].toDouble(), 45.3);
    EXPECT_EQ(cellar["value"].toDouble(), 21.5);
    EXPECT_EQ(cellar["quantity"].toString(), "temperature");
    EXPECT_EQ(cellar["unit"].toString(), "°C");
    EXPECT_EQ(cellar["loggerTime"].toString(), "05:59");
    EXPECT_EQ(cellar["link"].toString(), "down");
    EXPECT_EQ(cellar["lastMs"].toDouble(), 1765000000000.0);
}

TEST_F(WebServerTest, StreamsThatDoNotReadAreDroppedAndTheirNumberIsCapped) {
    // Hundreds of streams: the cap holds, the rest hear 503, and a page is still answered.
    std::vector<std::unique_ptr<QTcpSocket>> streams;
    for (int i = 0; i < TWebServer::kMaxEventStreams + 40; ++i) {
        streams.push_back(std::make_unique<QTcpSocket>());
        streams.back()->setReadBufferSize(1); // reads as little as it can: a slow client
        streams.back()->connectToHost(QHostAddress::LocalHost, port);
        ASSERT_TRUE(
            WaitUntil([&] { return streams.back()->state() == QAbstractSocket::ConnectedState; }));
        streams.back()->write("GET /api/events HTTP/1.1\r\n\r\n");
    }
    ASSERT_TRUE(WaitUntil([&] { return server->EventStreams() == TWebServer::kMaxEventStreams; }));
    EXPECT_TRUE(Get(port, "/api/loggers").startsWith("HTTP/1.1 200 OK"));
    // Readings never wait: each is handed over at once, and the streams that do not take them
    // are let go once their backlog is full.
    for (int i = 0; i < 40000 && server->EventStreams() > 0; ++i) {
        Reading(400 + i % 500);
        if (i % 100 == 0)
            QCoreApplication::processEvents();
    }
    EXPECT_TRUE(WaitUntil([&] { return server->EventStreams() == 0; }));
    const QByteArray after = Get(port, "/api/loggers");
    EXPECT_TRUE(after.startsWith("HTTP/1.1 200 OK")) << after.constData();
}

TEST_F(WebServerTest, HistoryKeepsASpikeAndItsStatisticsAreExact) {
    const int64_t end = kStartMs + kMonth * kStepMs;
    const QJsonObject month = History("from=" + QByteArray::number(kStartMs) +
                                      "&to=" + QByteArray::number(end) + "&width=1000");
    const QJsonObject humidity = month["humidity"].toObject();
    const QJsonArray maxima = humidity["max"].toArray(), minima = humidity["min"].toArray();
    ASSERT_EQ(maxima.size(), 1000);
    int spikes = 0;
    double lowest = 1000;
    for (int i = 0; i < 1000; ++i) {
        spikes += maxima[i].toDouble() == 95.5;
        lowest = std::min(lowest, minima[i].toDouble());
    }
    EXPECT_EQ(spikes, 1);
    EXPECT_EQ(lowest, 50.0);
    const QJsonObject second = month["second"].toObject()["stats"].toObject();
    EXPECT_EQ(second["min"].toDouble(), -12.3);
    EXPECT_EQ(second["max"].toDouble(), 20.0);
    EXPECT_EQ(second["count"].toDouble(), kMonth);
    EXPECT_EQ(month["unit"].toString(), "°C");

    // Random ranges, from a whole month to a few readings: statistics as counted one by one.
    std::mt19937 random(47);
    for (int round = 0; round < 25; ++round) {
        const int a = int(random() % kMonth), b = int(random() % kMonth);
        const int first = std::min(a, b), last = std::max(a, b) + 1;
        int64_t count = 0, sum = 0;
        int32_t lo = 10000, hi = -10000;
        for (int i = first; i < last; ++i, ++count) {
            sum += HumidityAt(i);
            lo = std::min(lo, HumidityAt(i));
            hi = std::max(hi, HumidityAt(i));
        }
        const int width = 1 + int(random() % 2000);
        const QJsonObject answer =
            History("from=" + QByteArray::number(kStartMs + first * kStepMs) +
                    "&to=" + QByteArray::number(kStartMs + last * kStepMs) +
                    "&width=" + QByteArray::number(width));
        const QJsonObject stats = answer["humidity"].toObject()["stats"].toObject();
        EXPECT_EQ(stats["count"].toDouble(), double(count)) << first << ".." << last;
        EXPECT_EQ(stats["min"].toDouble(), lo / 10.0);
        EXPECT_EQ(stats["max"].toDouble(), hi / 10.0);
        EXPECT_NEAR(stats["mean"].toDouble(), double(sum) / double(count) / 10.0, 1e-9);
        // Zoomed in as far as single readings, each column holds its own reading.
        if (last - first <= width) {
            const QJsonArray columnMax = answer["humidity"].toObject()["max"].toArray();
            for (int i = first; i < last; ++i) {
                const int column = int(double(i - first) * width / double(last - first));
                EXPECT_EQ(columnMax[column].toDouble(), HumidityAt(i) / 10.0) << i;
            }
        }
    }
    // Outside the history: empty, not an error.
    const QJsonObject before = History("from=0&to=1000&width=10");
    EXPECT_EQ(before["humidity"].toObject()["stats"].toObject()["count"].toDouble(), 0);
    EXPECT_TRUE(before["humidity"].toObject()["max"].toArray()[0].isNull());
}

// What `rx47-cli convert IN OUT` writes (run in this process, as its command line would).
QByteArray Converted(const QString& in, const QString& out) {
    const TCliRun run = RunCliInProcess({"convert", in, out});
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    QFile file(out);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_F(WebServerTest, DownloadsAreWhatConvertWritesOfTheSameRange) {
    // A range of the journal, cut by hand into a journal of its own, converted by rx47-cli.
    const int first = 19990, last = 20010;
    const QList<QByteArray> lines = [&] {
        QFile file(state.filePath("cellar/rx47-20251201-000000-000-RH-exit.txt"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll().split('\n');
    }();
    QByteArray cut = lines[0] + '\n';
    for (int i = first; i < last; ++i)
        cut += lines[1 + i] + '\n';
    const QString journal = state.filePath("cut.txt");
    QFile file(journal);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(cut);
    file.close();
    const QByteArray range = "&from=" + QByteArray::number(kStartMs + first * kStepMs) +
                             "&to=" + QByteArray::number(kStartMs + last * kStepMs);
    for (const char* format : {"csv", "tsv"}) {
        const QByteArray answer =
            Get(port, "/api/download?logger=cellar&format=" + QByteArray(format) + range);
        ASSERT_TRUE(answer.startsWith("HTTP/1.1 200 OK")) << answer.constData();
        const bool csv = QByteArray(format) == "csv";
        EXPECT_TRUE(answer.contains(
            QByteArray("Content-Disposition: attachment; filename=\"cellar_2025-12-14T"
                       "211000Z_2025-12-14T213000Z.") +
            (csv ? "csv" : "txt") + "\"\r\n"))
            << answer.left(400).constData();
        const QByteArray expected =
            Converted(journal, state.filePath(csv ? "cut.csv" : "cut-table.txt"));
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_EQ(Body(answer), expected) << format;
    }
    EXPECT_TRUE(
        Body(Get(port, "/api/download?logger=cellar&format=csv" + range)).contains(",95.5,-12.3,"));
    // HEAD says what a download would be without it.
    const QByteArray head =
        Fetch(port, "HEAD /api/download?logger=cellar" + range + " HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(head.startsWith("HTTP/1.1 200 OK")) << head.constData();
    EXPECT_TRUE(head.endsWith("\r\n\r\n"));
}

TEST_F(WebServerTest, AJournalThatGrowsIsSeenAtTheNextQuestionAndABigDownloadIsRefused) {
    const int64_t end = kStartMs + kMonth * kStepMs;
    const QByteArray all = "from=" + QByteArray::number(kStartMs) + "&to=" +
                           QByteArray::number(end + 10 * TWebServer::kMaxDownloadRecords * kStepMs);
    const auto count = [&] {
        return History(all + "&width=10")["humidity"].toObject()["stats"].toObject();
    };
    EXPECT_EQ(count()["count"].toDouble(), kMonth);
    // The service appends records, the last one cut short as by a power cut.
    QFile journal(state.filePath("cellar/rx47-20251201-000000-000-RH-exit.txt"));
    ASSERT_TRUE(journal.open(QIODevice::Append));
    QByteArray more, line;
    TJournalLineFormatter formatter;
    const int64_t added = TWebServer::kMaxDownloadRecords;
    for (int64_t i = 0; i < added; ++i) {
        TRecord record;
        record.No = int32_t(kMonth + i + 1);
        record.Text = {QByteArray("00:01"), QByteArray("33.3%RH"), QByteArray("1.5"),
                       QByteArray("#")};
        record.Received = end + i * kStepMs;
        formatter.Format(record, line);
        more += line;
    }
    journal.write(more + "999\t00:01\t11.1");
    journal.close();
    const QJsonObject grown = count();
    EXPECT_EQ(grown["count"].toDouble(), double(kMonth + added));
    EXPECT_EQ(grown["min"].toDouble(), 33.3); // the torn line is no reading
    const QByteArray refused = Get(port, "/api/download?logger=cellar&format=csv&" + all);
    EXPECT_TRUE(refused.startsWith("HTTP/1.1 413")) << refused.left(200).constData();
    EXPECT_TRUE(Body(refused).contains("250000"));
}

} // namespace
