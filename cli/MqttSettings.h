#pragma once
// Where and as whom `rx47-cli publish` publishes: the broker URL, the topic prefix and the
// logger's name, the credentials and the TLS authority, checked before anything connects.

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

struct TMqttSettings {
    QString host;
    int port = 1883;
    bool tls = false; // mqtts://, or a CA file given
    QString caFile;   // empty: the system's authorities (with tls)
    QByteArray prefix = "rx47";
    QByteArray name = "rx47";
    QByteArray user; // empty: no credentials
    QByteArray password;
    QByteArray version; // the program's, in the discovery's device and origin blocks
    QByteArray discoveryPrefix = "homeassistant"; // Home Assistant's discovery topics
    // Seconds after which Home Assistant marks a sensor unavailable without a new reading;
    // none: the configs leave it out (readings come as the logger sends them).
    std::optional<int> expireAfter;
    // --derived: Home Assistant sensors for absolute humidity, vapour pressure deficit and heat
    // index besides the three of the logger (the dew point sensor then shows the computed dew
    // point of temperature readings). Off unless asked for.
    bool derivedSensors = false;
    // --calibration: the sensors' attributes say whether the state's values are corrected.
    bool correctedAttribute = false;
    // The alarms that get a Home Assistant binary sensor ("humidity", "temperature",
    // "no_reading"); their states are retained on PREFIX/NAME/alarm/ALARM as ON or OFF.
    std::vector<QByteArray> alarms;

    QByteArray StateTopic() const { return prefix + '/' + name + "/state"; }
    QByteArray StatusTopic() const { return prefix + '/' + name + "/status"; }
    // Every alarm transition (JSON); an alarm's own state below it.
    QByteArray AlarmTopic() const { return prefix + '/' + name + "/alarm"; }
    // Where an alarm is acknowledged: PREFIX/NAME/alarm/ALARM/acknowledge, the comment as text.
    QByteArray AcknowledgeTopics() const { return AlarmTopic() + "/+/acknowledge"; }
    // Where Home Assistant says "online" when it starts.
    QByteArray HomeAssistantStatusTopic() const { return discoveryPrefix + "/status"; }
};

// expire_after for a publish interval: three intervals, at least 300 s; none without one.
std::optional<int> ExpireAfterForInterval(int intervalSeconds);
// A client id of its own for this process: "rx47-NAME-PID-XXXX" (XXXX random), so that two
// publishers with the same name do not take each other's connection.
QByteArray UniqueClientId(const QByteArray& name);

// "mqtt://HOST[:PORT]" or "mqtts://HOST[:PORT]" (IPv6 as "[::1]"); false with `error` set.
bool ParseBrokerUrl(const QString& url, TMqttSettings& settings, QString& error);
// A topic prefix: one or more levels of printable characters without '+', '#' or a blank level.
bool ValidTopicPrefix(const QString& prefix);
// The first line of a password file (a trailing newline is not part of it); false with `error`
// set when the file cannot be read or is empty.
bool ReadPasswordFile(const QString& path, QByteArray& password, QString& error);
// A TLS authority file: readable and holding at least one PEM certificate that reads as one;
// false with `error` set. Checked before the run, since a broker connection could only ever fail
// on it (and would be tried again and again).
bool CheckCertificateFile(const QString& path, QString& error);
// The same check: why the file cannot serve, or an empty text.
QString CertificateFileProblem(const QString& path);
