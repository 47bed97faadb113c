#include "cli/MqttPublisher.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cerrno>
#include <cstring>
#include <mosquitto.h>
#include <mutex>
#include <span>
#include <thread>
#include <utility>

namespace {

constexpr int kKeepAliveSeconds = 30;
constexpr int kMaxBackoffSeconds = 60;
// How many queued messages are handed to one client at a time; the rest follow as the broker
// acknowledges them (libmosquitto keeps at most 20 unacknowledged on the wire).
constexpr size_t kHandedAtOnce = 1000;
// MQTT 5's reason for a connection the broker ends because another client connected with the
// same client id.
constexpr int kSessionTakenOver = 0x8E;

struct TLibrary {
    TLibrary() { mosquitto_lib_init(); }
};

QString MosquittoError(int rc) {
    return rc == MOSQ_ERR_ERRNO ? QString::fromLocal8Bit(std::strerror(errno))
                                : QString::fromUtf8(mosquitto_strerror(rc));
}

} // namespace

struct TMqttPublisher::TConnectAttempt {
    std::mutex mutex;
    bool abandoned = false; // the publisher has let go: the thread destroys the client
    bool done = false;      // the thread has handed the client back
    struct mosquitto* client = nullptr;
    int rc = MOSQ_ERR_SUCCESS;
    int error = 0; // errno after the attempt
};

TMqttPublisher::TMqttPublisher(TMqttSettings settings, size_t queueLimit)
    : settings_(std::move(settings)), queueLimit_(queueLimit),
      clientId_(UniqueClientId(settings_.name)) {
    static TLibrary library;
    miscTimer_.setInterval(1000);
    connect(&miscTimer_, &QTimer::timeout, this, &TMqttPublisher::Misc);
    reconnectTimer_.setSingleShot(true);
    connect(&reconnectTimer_, &QTimer::timeout, this, &TMqttPublisher::Connect);
}

TMqttPublisher::~TMqttPublisher() {
    DropClient();
}

void TMqttPublisher::AbandonConnect() {
    if (!connecting_)
        return;
    std::lock_guard lock(connecting_->mutex);
    if (connecting_->done)
        mosquitto_destroy(connecting_->client); // handed back, not taken yet
    else
        connecting_->abandoned = true;
    connecting_.reset();
}

bool TMqttPublisher::MakeClient(QString& error) {
    client_ = mosquitto_new(clientId_.constData(), true, this);
    if (client_ == nullptr) {
        error =
            QStringLiteral("MQTT: cannot make a client: %1").arg(MosquittoError(MOSQ_ERR_ERRNO));
        return false;
    }
    // MQTT 5: a broker that drops us says why (another client took our client id).
    mosquitto_int_option(client_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    mosquitto_int_option(client_, MOSQ_OPT_TCP_NODELAY, 1); // a reading is one small packet
    mosquitto_connect_callback_set(client_, OnConnectCallback);
    mosquitto_disconnect_v5_callback_set(client_, OnDisconnectCallback);
    mosquitto_publish_callback_set(client_, OnPublishCallback);
    mosquitto_message_callback_set(client_, OnMessageCallback);
    const QByteArray status = settings_.StatusTopic();
    int rc = mosquitto_will_set_v5(client_, status.constData(), 7, "offline", 1, true, nullptr);
    if (rc == MOSQ_ERR_SUCCESS && !settings_.user.isEmpty())
        rc = mosquitto_username_pw_set(client_, settings_.user.constData(),
                                       settings_.password.constData());
    if (rc == MOSQ_ERR_SUCCESS && settings_.tls) {
        const QByteArray caFile = settings_.caFile.toLocal8Bit();
        rc = mosquitto_tls_set(client_, caFile.isEmpty() ? nullptr : caFile.constData(),
                               caFile.isEmpty() ? "/etc/ssl/certs" : nullptr, nullptr, nullptr,
                               nullptr);
    }
    if (rc != MOSQ_ERR_SUCCESS) {
        error = QStringLiteral("MQTT: %1").arg(MosquittoError(rc));
        if (rc == MOSQ_ERR_INVAL && settings_.tls)
            error = QStringLiteral("MQTT: the TLS authority file '%1' cannot be used")
                        .arg(settings_.caFile);
        mosquitto_destroy(client_);
        client_ = nullptr;
        return false;
    }
    return true;
}

bool TMqttPublisher::Start(QString& error) {
    if (!MakeClient(error))
        return false;
    // The first client only checks the settings; every attempt makes its own.
    mosquitto_destroy(client_);
    client_ = nullptr;
    Connect();
    return true;
}

void TMqttPublisher::Connect() {
    DropClient();
    QString error;
    if (!MakeClient(error)) {
        ConnectionLost(error);
        return;
    }
    auto attempt = std::make_shared<TConnectAttempt>();
    attempt->client = std::exchange(client_, nullptr);
    connecting_ = attempt;
    std::thread([attempt, this, host = settings_.host.toUtf8(), port = settings_.port] {
        const int rc =
            mosquitto_connect_async(attempt->client, host.constData(), port, kKeepAliveSeconds);
        const int reason = errno;
        std::lock_guard lock(attempt->mutex);
        if (attempt->abandoned) {
            mosquitto_destroy(attempt->client);
            return;
        }
        attempt->rc = rc;
        attempt->error = reason;
        attempt->done = true;
        // Under the lock the publisher still exists (it abandons the attempt before it goes);
        // an event posted to it is dropped if it goes before the event is delivered.
        QMetaObject::invokeMethod(
            this, [this, attempt] { Connected(attempt); }, Qt::QueuedConnection);
    }).detach();
}

void TMqttPublisher::Connected(const std::shared_ptr<TConnectAttempt>& attempt) {
    if (connecting_ != attempt)
        return;
    connecting_.reset();
    client_ = attempt->client;
    if (attempt->rc != MOSQ_ERR_SUCCESS) {
        errno = attempt->error;
        ConnectionLost(MosquittoError(attempt->rc));
        DropClient();
        ScheduleReconnect();
        return;
    }
    const int fd = mosquitto_socket(client_);
    readNotifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(readNotifier_.get(), &QSocketNotifier::activated, this,
            [this] { Step(mosquitto_loop_read, "read"); });
    writeNotifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
    connect(writeNotifier_.get(), &QSocketNotifier::activated, this,
            [this] { Step(mosquitto_loop_write, "write"); });
    miscTimer_.start();
    UpdateWriteNotifier();
}

void TMqttPublisher::DropClient() {
    AbandonConnect();
    readNotifier_.reset();
    writeNotifier_.reset();
    miscTimer_.stop();
    if (client_ != nullptr)
        mosquitto_destroy(client_);
    client_ = nullptr;
    connected_ = false;
    lost_ = false;
    handed_ = 0;
    for (TMessage& message : queue_)
        message.mid = 0;
}

void TMqttPublisher::ConnectionLost(const QString& reason) {
    if (!reportedDown_ && OnMessage && !closing_)
        OnMessage(QStringLiteral("MQTT broker %1:%2: %3; readings wait and go out once it is back")
                      .arg(settings_.host)
                      .arg(settings_.port)
                      .arg(reason));
    reportedDown_ = true;
}

void TMqttPublisher::ScheduleReconnect() {
    if (closing_ || reconnectTimer_.isActive())
        return;
    reconnectTimer_.start(backoffSeconds_ * 1000);
    backoffSeconds_ = std::min(backoffSeconds_ * 2, kMaxBackoffSeconds);
}

void TMqttPublisher::Step(int (*step)(struct mosquitto*, int), const char* /*what*/) {
    if (client_ == nullptr)
        return;
    const int rc = step(client_, 1);
    if (rc != MOSQ_ERR_SUCCESS && !lost_) {
        lost_ = true;
        ConnectionLost(rc == MOSQ_ERR_CONN_LOST || rc == MOSQ_ERR_NO_CONN
                           ? QStringLiteral("connection lost")
                           : MosquittoError(rc));
    }
    if (lost_) {
        DropClient();
        ScheduleReconnect();
        return;
    }
    UpdateWriteNotifier();
}

void TMqttPublisher::Misc() {
    if (client_ == nullptr)
        return;
    const int rc = mosquitto_loop_misc(client_);
    if (rc != MOSQ_ERR_SUCCESS || lost_) {
        ConnectionLost(QStringLiteral("no answer"));
        DropClient();
        ScheduleReconnect();
        return;
    }
    UpdateWriteNotifier();
}

void TMqttPublisher::UpdateWriteNotifier() {
    if (writeNotifier_ && client_ != nullptr)
        writeNotifier_->setEnabled(mosquitto_want_write(client_));
}

void TMqttPublisher::OnConnectCallback(struct mosquitto*, void* self, int rc) {
    auto* publisher = static_cast<TMqttPublisher*>(self);
    if (rc != 0) {
        const QString reason = QString::fromUtf8(rc >= 128 ? mosquitto_reason_string(rc)
                                                           : mosquitto_connack_string(rc));
        publisher->lost_ = true;
        // Bad user name or password, not authorised: 4 and 5 (MQTT 3.1.1), 134 and 135 (MQTT 5).
        const bool refused = rc == 4 || rc == 5 || rc == 134 || rc == 135;
        if (refused && publisher->OnRefused) {
            publisher->closing_ = true;
            publisher->OnRefused(QStringLiteral("MQTT broker %1:%2 refused the connection: %3")
                                     .arg(publisher->settings_.host)
                                     .arg(publisher->settings_.port)
                                     .arg(reason));
        } else {
            publisher->ConnectionLost(reason);
        }
        return;
    }
    publisher->connected_ = true;
    publisher->backoffSeconds_ = 1;
    if (publisher->reportedDown_ && publisher->OnMessage)
        publisher->OnMessage(QStringLiteral("MQTT broker %1:%2: connected again")
                                 .arg(publisher->settings_.host)
                                 .arg(publisher->settings_.port));
    publisher->reportedDown_ = false;
    publisher->SendAnnouncements();
    publisher->SendQueued();
}

void TMqttPublisher::OnDisconnectCallback(struct mosquitto*, void* self, int rc,
                                          const mosquitto_property*) {
    auto* publisher = static_cast<TMqttPublisher*>(self);
    if (rc == kSessionTakenOver && !publisher->reportedTakenOver_ && publisher->OnMessage) {
        // Said once, in words: retrying cannot help while the other client keeps the id.
        publisher->reportedTakenOver_ = true;
        publisher->OnMessage(
            QStringLiteral("MQTT broker %1:%2 dropped this publisher because another client "
                           "connected with the same client id (%3); this one keeps trying")
                .arg(publisher->settings_.host)
                .arg(publisher->settings_.port)
                .arg(QString::fromLatin1(publisher->clientId_)));
        publisher->reportedDown_ = true; // "connection lost" would say nothing more
    }
    if (rc != 0 && !publisher->lost_) {
        publisher->lost_ = true;
        publisher->ConnectionLost(QStringLiteral("connection lost"));
    }
    publisher->lost_ = true;
}

void TMqttPublisher::OnPublishCallback(struct mosquitto*, void* self, int mid) {
    static_cast<TMqttPublisher*>(self)->Acknowledged(mid);
}

void TMqttPublisher::OnMessageCallback(struct mosquitto*, void* self,
                                       const struct mosquitto_message* message) {
    auto* publisher = static_cast<TMqttPublisher*>(self);
    const QByteArray payload(static_cast<const char*>(message->payload), message->payloadlen);
    const QByteArray topic(message->topic);
    if (publisher->settings_.HomeAssistantStatusTopic() == topic && payload == "online") {
        publisher->SendDiscovery(); // Home Assistant restarted and forgot its entities
        return;
    }
    const QByteArray alarms = publisher->settings_.AlarmTopic() + '/';
    const QByteArray suffix = "/acknowledge";
    if (!message->retain && topic.startsWith(alarms) && topic.endsWith(suffix) &&
        publisher->OnAcknowledge) {
        const QByteArray alarm =
            topic.mid(alarms.size(), topic.size() - alarms.size() - suffix.size());
        // Out of libmosquitto's callback: acknowledging publishes.
        QTimer::singleShot(0, publisher, [publisher, alarm, payload] {
            if (publisher->OnAcknowledge)
                publisher->OnAcknowledge(alarm, payload);
        });
    }
}

void TMqttPublisher::SendAnnouncements() {
    mosquitto_publish(client_, nullptr, settings_.StatusTopic().constData(), 6, "online", 1, true);
    mosquitto_subscribe(client_, nullptr, settings_.HomeAssistantStatusTopic().constData(), 1);
    if (!settings_.alarms.empty() && OnAcknowledge)
        mosquitto_subscribe(client_, nullptr, settings_.AcknowledgeTopics().constData(), 1);
    SendDiscovery();
}

void TMqttPublisher::SendDiscovery() {
    if (!connected_)
        return;
    for (const auto& [topic, payload] : DiscoveryConfigs(settings_, fahrenheit_))
        mosquitto_publish(client_, nullptr, topic.constData(), int(payload.size()),
                          payload.constData(), 1, true);
}

void TMqttPublisher::Publish(const QByteArray& json, bool fahrenheit) {
    if (fahrenheit != fahrenheit_) {
        fahrenheit_ = fahrenheit;
        SendDiscovery();
    }
    PublishOn({}, json, false);
}

void TMqttPublisher::PublishOn(const QByteArray& subtopic, const QByteArray& payload, bool retain) {
    if (queue_.size() >= queueLimit_) {
        if (handed_ > 0)
            --handed_;
        queue_.pop_front();
        if (!reportedFull_ && OnMessage)
            OnMessage(QStringLiteral("MQTT: %1 readings wait for the broker; the oldest are "
                                     "dropped from now on")
                          .arg(queueLimit_));
        reportedFull_ = true;
    }
    queue_.push_back({payload,
                      subtopic.isEmpty() ? QByteArray()
                                         : settings_.prefix + '/' + settings_.name + '/' + subtopic,
                      retain});
    SendQueued();
}

void TMqttPublisher::SendQueued() {
    if (!connected_ || client_ == nullptr)
        return;
    const QByteArray stateTopic = settings_.StateTopic();
    while (handed_ < queue_.size() && handed_ < kHandedAtOnce) {
        TMessage& message = queue_[handed_];
        const QByteArray& topic = message.topic.isEmpty() ? stateTopic : message.topic;
        const int rc =
            mosquitto_publish(client_, &message.mid, topic.constData(), int(message.payload.size()),
                              message.payload.constData(), 1, message.retain);
        if (rc != MOSQ_ERR_SUCCESS) {
            message.mid = 0;
            lost_ = true;
            ConnectionLost(MosquittoError(rc));
            QTimer::singleShot(0, this, [this] {
                DropClient();
                ScheduleReconnect();
            });
            return;
        }
        ++handed_;
    }
    UpdateWriteNotifier();
}

void TMqttPublisher::Acknowledged(int mid) {
    if (mid == offlineMid_)
        offlineAcked_ = true;
    for (size_t i = 0; i < handed_; ++i) {
        if (queue_[i].mid == mid) {
            queue_[i].acked = true;
            break;
        }
    }
    bool popped = false;
    while (handed_ > 0 && queue_.front().acked) {
        queue_.pop_front();
        --handed_;
        popped = true;
    }
    if (popped) {
        if (queue_.size() < queueLimit_ / 2)
            reportedFull_ = false;
        SendQueued();
        CheckDrained();
    }
}

void TMqttPublisher::Drain(std::function<void()> done) {
    drained_ = std::move(done);
    CheckDrained();
}

void TMqttPublisher::CheckDrained() {
    if (queue_.empty() && drained_) {
        // Called later so that the caller may end the event loop outside libmosquitto's step.
        QTimer::singleShot(0, this, std::exchange(drained_, nullptr));
    }
}

void TMqttPublisher::Close(int timeoutMs) {
    closing_ = true;
    reconnectTimer_.stop();
    if (connected_ && client_ != nullptr) {
        QEventLoop wait;
        QTimer limit;
        limit.setSingleShot(true);
        connect(&limit, &QTimer::timeout, &wait, &QEventLoop::quit);
        QTimer poll;
        connect(&poll, &QTimer::timeout, &wait, [&] {
            if (offlineAcked_ || client_ == nullptr)
                wait.quit();
        });
        offlineAcked_ = false;
        if (mosquitto_publish(client_, &offlineMid_, settings_.StatusTopic().constData(), 7,
                              "offline", 1, true) == MOSQ_ERR_SUCCESS) {
            UpdateWriteNotifier();
            limit.start(timeoutMs);
            poll.start(10);
            wait.exec();
        }
        if (client_ != nullptr) {
            mosquitto_disconnect(client_);
            mosquitto_loop_write(client_, 1);
        }
    }
    DropClient();
}

std::vector<std::pair<QByteArray, QByteArray>> DiscoveryConfigs(const TMqttSettings& settings,
                                                                bool fahrenheit) {
    const QByteArray id = "rx47_" + settings.name;
    const QString unit = fahrenheit ? QStringLiteral("°F") : QStringLiteral("°C");
    const QString unitKey = fahrenheit ? QStringLiteral("F") : QStringLiteral("C");
    const QJsonObject device{
        {QStringLiteral("identifiers"), QJsonArray{QString::fromLatin1(id)}},
        {QStringLiteral("name"), QStringLiteral("RX47 ") + QString::fromLatin1(settings.name)},
        {QStringLiteral("model"), QStringLiteral("RX47")},
        {QStringLiteral("sw_version"), QString::fromLatin1(settings.version)}};
    const QJsonObject origin{{QStringLiteral("name"), QStringLiteral("rx47-cli")},
                             {QStringLiteral("sw_version"), QString::fromLatin1(settings.version)}};
    const QJsonArray availability{
        QJsonObject{{QStringLiteral("topic"), QString::fromLatin1(settings.StatusTopic())}}};
    const QString state = QString::fromLatin1(settings.StateTopic());
    const struct {
        const char* what; // in the unique id and the topic
        const char* name;
        const char* deviceClass;
        QString unit;
        QString key;
    } sensors[] = {
        {"temperature", "Temperature", "temperature", unit,
         QStringLiteral("temperature_") + unitKey},
        {"humidity", "Humidity", "humidity", QStringLiteral("%"), QStringLiteral("humidity")},
        {"dew_point", "Dew point", "temperature", unit, QStringLiteral("dew_point_") + unitKey},
        {"absolute_humidity", "Absolute humidity", "absolute_humidity", QString::fromUtf8("g/m³"),
         QStringLiteral("absolute_humidity_g_m3")},
        {"vapour_pressure_deficit", "Vapour pressure deficit", "pressure", QStringLiteral("kPa"),
         QStringLiteral("vapour_pressure_deficit_kPa")},
        {"heat_index", "Heat index", "temperature", unit, QStringLiteral("heat_index_") + unitKey},
    };
    // The logger's own three, and the derived ones when asked for.
    const size_t sensorCount = settings.derivedSensors ? std::size(sensors) : 3;
    QString attributes = QStringLiteral("{{ {'dew_point_mode': value_json.dew_point, "
                                        "'logger_time': value_json.logger_time, 'received': "
                                        "value_json.time");
    if (settings.derivedSensors)
        attributes += QStringLiteral(", 'dew_point_computed': value_json.dew_point_computed | "
                                     "default(false)");
    if (settings.correctedAttribute)
        attributes += QStringLiteral(", 'corrected': value_json.corrected");
    attributes += QStringLiteral("} | tojson }}");
    std::vector<std::pair<QByteArray, QByteArray>> configs;
    for (const auto& sensor : std::span(sensors, sensorCount)) {
        const QByteArray uniqueId = id + '_' + sensor.what;
        QJsonObject config{
            {QStringLiteral("name"), QLatin1String(sensor.name)},
            {QStringLiteral("device_class"), QLatin1String(sensor.deviceClass)},
            {QStringLiteral("state_class"), QStringLiteral("measurement")},
            {QStringLiteral("unit_of_measurement"), sensor.unit},
            {QStringLiteral("unique_id"), QString::fromLatin1(uniqueId)},
            {QStringLiteral("state_topic"), state},
            // A reading without this quantity (the other kind, or dashes) leaves it unknown.
            {QStringLiteral("value_template"),
             QStringLiteral("{{ value_json.%1 | default(none) }}").arg(sensor.key)},
            {QStringLiteral("json_attributes_topic"), state},
            {QStringLiteral("json_attributes_template"), attributes},
            {QStringLiteral("availability"), availability},
            {QStringLiteral("qos"), 1},
            {QStringLiteral("device"), device},
            {QStringLiteral("origin"), origin}};
        if (settings.expireAfter)
            config.insert(QStringLiteral("expire_after"), *settings.expireAfter);
        configs.emplace_back(settings.discoveryPrefix + "/sensor/" + uniqueId + "/config",
                             QJsonDocument(config).toJson(QJsonDocument::Compact));
    }
    // A binary sensor per alarm: "problem" while it is on (alarm or acknowledged).
    for (const QByteArray& alarm : settings.alarms) {
        const QByteArray uniqueId = id + "_alarm_" + alarm;
        QString name = QString::fromLatin1(alarm).replace(QLatin1Char('_'), QLatin1Char(' '));
        name[0] = name[0].toUpper();
        const QJsonObject config{{QStringLiteral("name"), name + QStringLiteral(" alarm")},
                                 {QStringLiteral("device_class"), QStringLiteral("problem")},
                                 {QStringLiteral("unique_id"), QString::fromLatin1(uniqueId)},
                                 {QStringLiteral("state_topic"),
                                  QString::fromLatin1(settings.AlarmTopic() + '/' + alarm)},
                                 {QStringLiteral("payload_on"), QStringLiteral("ON")},
                                 {QStringLiteral("payload_off"), QStringLiteral("OFF")},
                                 {QStringLiteral("availability"), availability},
                                 {QStringLiteral("qos"), 1},
                                 {QStringLiteral("device"), device},
                                 {QStringLiteral("origin"), origin}};
        configs.emplace_back(settings.discoveryPrefix + "/binary_sensor/" + uniqueId + "/config",
                             QJsonDocument(config).toJson(QJsonDocument::Compact));
    }
    return configs;
}
