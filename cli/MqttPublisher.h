#pragma once
// Publishes readings to an MQTT broker with libmosquitto, driven from the Qt event loop: socket
// notifiers call mosquitto_loop_read/write and a timer mosquitto_loop_misc, so no thread is
// added. Each reading is a QoS 1 message on PREFIX/NAME/state. While connected the retained
// status is "online" (the will says "offline" when the link to the broker breaks), and the Home
// Assistant discovery configs are sent on every connect and whenever DISCOVERY/status says
// "online". The client id is the process's own (UniqueClientId); MQTT 5 lets the broker say why
// it drops us, and a drop for another client with the same id is told in plain words.
//
// Readings wait in a bounded queue until the broker acknowledges them, so a broker that goes
// away loses nothing: they go out in order once it is back. Each connection attempt uses a fresh
// client, so the queue here is the only copy; a message whose acknowledgement was lost with the
// connection is sent again (QoS 1: at least once). Reconnects back off from 1 s to a minute.
//
// libmosquitto's connect resolves the broker's name before it returns, which can take many
// seconds with a name server away: it runs on a short-lived thread of its own, so the event
// thread (and with it a signal that ends the run) never waits for it. The client is handed over
// and back whole; an attempt given up meanwhile (the end of the run) is finished by its thread.

#include "cli/MqttSettings.h"

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

struct mosquitto;
struct mqtt5__property;

// The retained Home Assistant discovery configs (topic, payload) of the three sensors,
// temperature, humidity and dew point, for a logger showing °F (`fahrenheit`) or °C.
std::vector<std::pair<QByteArray, QByteArray>> DiscoveryConfigs(const TMqttSettings& settings,
                                                                bool fahrenheit);

class TMqttPublisher : public QObject {
    Q_OBJECT
public:
    explicit TMqttPublisher(TMqttSettings settings, size_t queueLimit = 100000);
    ~TMqttPublisher() override;
    TMqttPublisher(const TMqttPublisher&) = delete;
    TMqttPublisher& operator=(const TMqttPublisher&) = delete;

    // Messages for the user (connection lost, back again, queue full), each once per event.
    std::function<void(const QString& message)> OnMessage;
    // The broker refused the credentials: retrying will not help.
    std::function<void(const QString& message)> OnRefused;
    // Set before Start, with alarms: a message on PREFIX/NAME/alarm/ALARM/acknowledge (not a
    // retained one, which would acknowledge an alarm long after it was sent), on the next turn of
    // the event loop.
    std::function<void(const QByteArray& alarm, const QByteArray& comment)> OnAcknowledge;

    // Starts connecting (returns at once). False with `error` set when the client cannot be made
    // (a TLS file that does not load, for example).
    bool Start(QString& error);
    // Queues one state message (the JSON object of the reading); `fahrenheit` picks the unit the
    // discovery config announces.
    void Publish(const QByteArray& json, bool fahrenheit);
    // Queues a message on PREFIX/NAME/SUBTOPIC in order with the readings (an alarm transition on
    // "alarm", an alarm's state on "alarm/ALARM", retained).
    void PublishOn(const QByteArray& subtopic, const QByteArray& payload, bool retain);
    // Calls `done` once every queued message is acknowledged (at once when none waits).
    void Drain(std::function<void()> done);
    // A clean end: "offline" (retained) and a disconnect, waiting at most `timeoutMs`.
    void Close(int timeoutMs);

    bool Connected() const { return connected_; }
    size_t Pending() const { return queue_.size(); }

private:
    struct TMessage {
        QByteArray payload;
        QByteArray topic; // empty: the state topic
        bool retain = false;
        int mid = 0; // libmosquitto's id while handed to the current client, else 0
        bool acked = false;
    };

    struct TConnectAttempt;

    bool MakeClient(QString& error);
    void Connect();
    // On the event thread, once a connect attempt's thread is done with the client.
    void Connected(const std::shared_ptr<TConnectAttempt>& attempt);
    void AbandonConnect();
    void DropClient();
    void ConnectionLost(const QString& reason);
    void ScheduleReconnect();
    // Runs one libmosquitto step; an error there ends the connection.
    void Step(int (*step)(struct mosquitto*, int), const char* what);
    void Misc();
    void UpdateWriteNotifier();
    void SendAnnouncements();
    void SendDiscovery();
    void SendQueued();
    void Acknowledged(int mid);
    void CheckDrained();

    static void OnConnectCallback(struct mosquitto*, void* self, int rc);
    static void OnDisconnectCallback(struct mosquitto*, void* self, int rc,
                                     const struct mqtt5__property* properties);
    static void OnPublishCallback(struct mosquitto*, void* self, int mid);
    static void OnMessageCallback(struct mosquitto*, void* self, const struct mosquitto_message*);

    TMqttSettings settings_;
    size_t queueLimit_;
    QByteArray clientId_;
    struct mosquitto* client_ = nullptr;
    std::shared_ptr<TConnectAttempt> connecting_; // the client is with the attempt's thread
    std::unique_ptr<QSocketNotifier> readNotifier_, writeNotifier_;
    QTimer miscTimer_, reconnectTimer_;
    int backoffSeconds_ = 1;
    bool connected_ = false;
    bool lost_ = false; // set inside a callback; the client is dropped after the step
    bool reportedDown_ = false;
    bool reportedFull_ = false;
    bool reportedTakenOver_ = false;
    bool closing_ = false;
    bool fahrenheit_ = false;
    int offlineMid_ = -1;
    bool offlineAcked_ = false;
    std::deque<TMessage> queue_;
    size_t handed_ = 0; // messages at the queue's front handed to the current client
    std::function<void()> drained_;
};
