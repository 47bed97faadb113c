// `publish` against a real mosquitto broker, its Home Assistant discovery configs checked field by
// field against Home Assistant's documented MQTT sensor and discovery options, and their templates
// rendered with Jinja2 over the readings that were published.

#include "RealTools.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <gtest/gtest.h>
#include <optional>

namespace {

// The options Home Assistant documents for an MQTT sensor, its device, its origin and an
// availability entry (full names; a key outside these makes the discovery payload invalid).
const QSet<QString> kSensorKeys{"availability",
                                "availability_mode",
                                "availability_template",
                                "availability_topic",
                                "default_entity_id",
                                "device",
                                "device_class",
                                "enabled_by_default",
                                "encoding",
                                "entity_category",
                                "entity_picture",
                                "expire_after",
                                "force_update",
                                "icon",
                                "json_attributes_template",
                                "json_attributes_topic",
                                "last_reset_value_template",
                                "name",
                                "object_id",
                                "options",
                                "origin",
                                "payload_available",
                                "payload_not_available",
                                "platform",
                                "qos",
                                "state_class",
                                "state_topic",
                                "suggested_display_precision",
                                "unique_id",
                                "unit_of_measurement",
                                "value_template"};
const QSet<QString> kDeviceKeys{"configuration_url", "connections",    "hw_version", "identifiers",
                                "manufacturer",      "model",          "model_id",   "name",
                                "serial_number",     "suggested_area", "sw_version", "via_device"};
const QSet<QString> kOriginKeys{"name", "sw_version", "support_url"};
const QSet<QString> kAvailabilityKeys{"topic", "payload_available", "payload_not_available",
                                      "value_template"};
const QSet<QString> kStateClasses{"measurement", "measurement_angle", "total", "total_increasing"};
// The units Home Assistant accepts for each device class used here.
const QMap<QString, QSet<QString>> kUnitsOfClass{{"temperature", {"°C", "°F", "K"}},
                                                 {"humidity", {"%"}}};

struct TMessage {
    QByteArray topic, payload;
};

// "topic payload" lines of a subscriber as messages, in order of arrival.
QList<TMessage> Split(const QList<QByteArray>& lines) {
    QList<TMessage> messages;
    for (const QByteArray& line : lines) {
        const qsizetype space = line.indexOf(' ');
        messages.append({line.left(space), space < 0 ? QByteArray() : line.mid(space + 1)});
    }
    return messages;
}

bool ValidTopic(const QJsonValue& topic) {
    return topic.isString() && !topic.toString().isEmpty() &&
           !topic.toString().contains(QRegularExpression("[+#]"));
}

bool IsInteger(const QJsonValue& value) {
    return value.isDouble() && value.toDouble() == double(qint64(value.toDouble()));
}

// What a discovery config must also satisfy beyond the documented schema, per run.
struct TExpectations {
    QString prefix = "homeassistant";
    std::optional<int> expireAfter; // none: left out
};

// The problems of one sensor config, one sentence each; none when it follows the schema.
QStringList SensorConfigProblems(const QByteArray& topic, const QJsonObject& config,
                                 const TExpectations& expected) {
    QStringList problems;
    const QRegularExpression topicForm(
        QStringLiteral("^%1/sensor/([a-zA-Z0-9_-]+/)?[a-zA-Z0-9_-]+/config$")
            .arg(QRegularExpression::escape(expected.prefix)));
    if (!topicForm.match(QString::fromUtf8(topic)).hasMatch())
        problems << "the discovery topic is not <prefix>/sensor/[<node_id>/]<object_id>/config";
    for (auto key = config.begin(); key != config.end(); ++key) {
        if (!kSensorKeys.contains(key.key()))
            problems << "an option Home Assistant does not know: " + key.key();
    }
    for (const char* text : {"name", "unique_id", "value_template", "device_class",
                             "unit_of_measurement", "state_class"}) {
        if (!config.value(text).isString() || config.value(text).toString().isEmpty())
            problems << QStringLiteral("%1 is not a non-empty string").arg(text);
    }
    if (!ValidTopic(config.value("state_topic")))
        problems << "state_topic is not a topic without wildcards";
    const QString deviceClass = config.value("device_class").toString();
    if (!kUnitsOfClass.contains(deviceClass))
        problems << "device_class " + deviceClass + " is not temperature or humidity";
    else if (!kUnitsOfClass[deviceClass].contains(config.value("unit_of_measurement").toString()))
        problems << "unit_of_measurement " + config.value("unit_of_measurement").toString() +
                        " is not one of device_class " + deviceClass;
    if (!kStateClasses.contains(config.value("state_class").toString()))
        problems << "state_class is not one Home Assistant knows";
    else if (config.value("state_class").toString() != "measurement")
        problems << "state_class is not measurement";
    if (config.value("qos") != QJsonValue(1))
        problems << "qos is not 1";
    if (expected.expireAfter) {
        if (!IsInteger(config.value("expire_after")) ||
            config.value("expire_after").toInt() != *expected.expireAfter)
            problems << QStringLiteral("expire_after is %1, not %2")
                            .arg(QString::fromUtf8(
                                QJsonDocument(QJsonArray{config.value("expire_after")})
                                    .toJson(QJsonDocument::Compact)))
                            .arg(*expected.expireAfter);
    } else if (config.contains("expire_after")) {
        problems << "expire_after is given though the logger is polled without an interval";
    }
    for (const char* flag : {"force_update", "enabled_by_default"}) {
        if (config.contains(flag) && !config.value(flag).isBool())
            problems << QStringLiteral("%1 is not a boolean").arg(flag);
    }

    // Availability: a list of entries with a topic each, or a single availability_topic.
    if (config.contains("availability")) {
        const QJsonArray entries = config.value("availability").toArray();
        if (entries.isEmpty())
            problems << "availability is not a non-empty list";
        for (const QJsonValue& entry : entries) {
            for (const QString& key : entry.toObject().keys()) {
                if (!kAvailabilityKeys.contains(key))
                    problems << "an availability option Home Assistant does not know: " + key;
            }
            if (!ValidTopic(entry.toObject().value("topic")))
                problems << "an availability entry has no valid topic";
        }
        if (config.contains("availability_topic"))
            problems << "availability and availability_topic together";
    } else if (!ValidTopic(config.value("availability_topic"))) {
        problems << "no availability";
    }

    // Attributes: the dew-point flag and the logger time come with the state.
    if (!config.contains("json_attributes_topic") && !config.contains("json_attributes_template"))
        problems << "neither json_attributes_topic nor json_attributes_template";
    if (config.contains("json_attributes_topic") &&
        !ValidTopic(config.value("json_attributes_topic")))
        problems << "json_attributes_topic is not a topic";
    if (config.contains("json_attributes_template") &&
        !config.value("json_attributes_template").isString())
        problems << "json_attributes_template is not a string";

    // The device: identified, named; every key documented.
    const QJsonObject device = config.value("device").toObject();
    if (device.isEmpty())
        problems << "no device";
    for (const QString& key : device.keys()) {
        if (!kDeviceKeys.contains(key))
            problems << "a device option Home Assistant does not know: " + key;
    }
    const QJsonValue identifiers = device.value("identifiers");
    if (!(identifiers.isString() && !identifiers.toString().isEmpty()) &&
        !(identifiers.isArray() && !identifiers.toArray().isEmpty() &&
          identifiers.toArray().at(0).isString()))
        problems << "device identifiers are neither a string nor a list of strings";
    for (const char* text : {"name", "model", "manufacturer", "sw_version"}) {
        if (device.contains(text) && !device.value(text).isString())
            problems << QStringLiteral("device %1 is not a string").arg(text);
    }

    // The origin: the application that sent the config.
    const QJsonObject origin = config.value("origin").toObject();
    if (origin.isEmpty())
        problems << "no origin";
    for (const QString& key : origin.keys()) {
        if (!kOriginKeys.contains(key))
            problems << "an origin option Home Assistant does not know: " + key;
    }
    if (!origin.value("name").isString() || origin.value("name").toString().isEmpty())
        problems << "origin has no name";
    if (origin.contains("sw_version") && !origin.value("sw_version").isString())
        problems << "origin sw_version is not a string";
    if (origin.contains("support_url")) {
        const QUrl url(origin.value("support_url").toString(), QUrl::StrictMode);
        if (!url.isValid() || (url.scheme() != "https" && url.scheme() != "http"))
            problems << "origin support_url is not a web address";
    }
    return problems;
}

struct TRenderJob {
    QString what; // for the failure message
    QString templateText;
    QByteArray payload;
};

// Each job's rendered text, or "error: ..." when Jinja2 refuses it.
QStringList Render(const QList<TRenderJob>& jobs) {
    QJsonArray input;
    for (const TRenderJob& job : jobs)
        input.append(QJsonObject{{"template", job.templateText},
                                 {"payload", QString::fromUtf8(job.payload)}});
    const TCliResult run =
        RunTool("/usr/bin/python3", {QStringLiteral(RX47_REALTOOLS_DIR "/render_templates.py")},
                QJsonDocument(input).toJson());
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    QStringList texts;
    for (const QJsonValue& result : QJsonDocument::fromJson(run.out).array()) {
        const QJsonObject rendered = result.toObject();
        texts << (rendered.contains("error") ? "error: " + rendered.value("error").toString()
                                             : rendered.value("text").toString().trimmed());
    }
    EXPECT_EQ(texts.size(), jobs.size());
    return texts;
}

// One publish run against its own broker: every message seen by a subscriber to everything
// during the run, and the retained ones a new subscriber gets after it.
struct TPublishRun {
    TCliResult cli;
    QList<TMessage> messages, retained;
};

#define RX47_NEED_HOME_ASSISTANT_TOOLS()                                                           \
    RX47_NEED_TOOL(mosquitto, "mosquitto", "mosquitto");                                           \
    RX47_NEED_TOOL(mosquittoSub, "mosquitto_sub", "mosquitto-clients");                            \
    if (RunTool("/usr/bin/python3", {"-c", "import jinja2"}).exitCode != 0) {                      \
        if (ToolsRequired())                                                                       \
            FAIL() << "Python's jinja2 is not installed (Debian package python3-jinja2)";          \
        GTEST_SKIP() << "Python's jinja2 is not installed (Debian package python3-jinja2)";        \
    }

TPublishRun Publish(const QStringList& arguments, const QString& retainedFilter) {
    TPublishRun run;
    TMqttBroker broker;
    // Started as root, mosquitto runs as its own user: let it keep its log and sessions there.
    QFile::setPermissions(broker.Dir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                            QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
    EXPECT_TRUE(broker.Start());
    TMqttSubscriber everything(broker, "#");
    EXPECT_TRUE(everything.Ready());
    run.cli = RunCli(QStringList{"publish", "--mqtt", broker.Url()} + arguments);
    // QoS 1 from the publisher: once it has ended, the broker has every message; the subscriber's
    // own probe comes after them.
    QProcess::execute("mosquitto_pub", {"-h", "127.0.0.1", "-p", QString::number(broker.Port()),
                                        "-t", "rx47-test/end", "-m", "1", "-q", "1"});
    everything.WaitFor("rx47-test/end", 1);
    for (const TMessage& message : Split(everything.Messages())) {
        if (!message.topic.startsWith("rx47-test/"))
            run.messages.append(message);
    }
    const TCliResult retained =
        RunTool("mosquitto_sub", {"-h", "127.0.0.1", "-p", QString::number(broker.Port()), "-t",
                                  retainedFilter, "-v", "--retained-only", "-W", "3"});
    run.retained = Split(retained.out.split('\n'));
    run.retained.removeIf([](const TMessage& message) { return message.topic.isEmpty(); });
    return run;
}

// The configs on discovery topics, in order (a unit change sends them again).
QList<TMessage> Configs(const QList<TMessage>& messages, const QString& prefix) {
    QList<TMessage> configs;
    for (const TMessage& message : messages) {
        if (message.topic.startsWith(prefix.toUtf8() + "/") && message.topic.endsWith("/config"))
            configs.append(message);
    }
    return configs;
}

QJsonObject Json(const QByteArray& payload) {
    return QJsonDocument::fromJson(payload).object();
}

// A reading of dew-point.hex as published, in order: humidity, temperature or dew point (in
// the logger's unit), the logger's time.
struct TPublishedReading {
    double humidity;
    std::optional<double> temperature, dewPoint;
    const char* loggerTime;
};

QList<TPublishedReading> DewPointReplay() {
    QList<TPublishedReading> readings;
    static const char* const temperatureTimes[] = {"07:00", "07:01", "07:02", "07:03",
                                                   "07:04", "07:05", "07:06", "07:07"};
    static const char* const dewPointTimes[] = {"07:30", "07:31", "07:32", "07:33",
                                                "07:34", "07:35", "07:36", "07:37"};
    for (int i = 0; i < 8; ++i) {
        readings.append({50 + i / 10.0, 21.1 + i / 10.0, {}, temperatureTimes[i]});
        readings.append({51 + i / 10.0, {}, 8.1 + i / 10.0, dewPointTimes[i]});
    }
    readings.append({52.0, {}, 47.3, "08:00"});
    readings.append({52.1, {}, 8.9, "08:01"});
    return readings;
}

bool Number(const QString& text, double* value) {
    bool ok = false;
    *value = text.toDouble(&ok);
    return ok;
}

TEST(HomeAssistant, DiscoveryFollowsTheDocumentedSchemaAndTemplatesReadTheirOwnQuantity) {
    RX47_NEED_HOME_ASSISTANT_TOOLS();
    const TPublishRun run = Publish(
        {"--name", "lab", "--simulate=" + ReplayFixture("dew-point.hex")}, "homeassistant/#");
    ASSERT_EQ(run.cli.exitCode, 0) << run.cli.err.constData();

    // Three sensors of one device, each config valid every time it is sent.
    const QList<TMessage> configs = Configs(run.messages, "homeassistant");
    ASSERT_FALSE(configs.isEmpty());
    QMap<QByteArray, QJsonObject> latest;
    for (const TMessage& config : configs) {
        const QJsonObject json = Json(config.payload);
        const QStringList problems = SensorConfigProblems(config.topic, json, {});
        EXPECT_TRUE(problems.isEmpty())
            << config.topic.constData() << ":\n  " << problems.join("\n  ").toStdString() << "\n"
            << config.payload.constData();
        latest.insert(config.topic, json);
    }
    QMap<QString, QJsonObject> byName;
    QSet<QString> uniqueIds;
    for (const QJsonObject& config : latest) {
        byName.insert(config.value("name").toString(), config);
        uniqueIds.insert(config.value("unique_id").toString());
        EXPECT_EQ(config.value("device"), latest.first().value("device"));
    }
    EXPECT_EQ(QStringList(byName.keys()).join(',').toStdString(), "Dew point,Humidity,Temperature");
    EXPECT_EQ(uniqueIds.size(), latest.size());
    EXPECT_EQ(byName.value("Temperature").value("device_class").toString(), "temperature");
    EXPECT_EQ(byName.value("Dew point").value("device_class").toString(), "temperature");
    EXPECT_EQ(byName.value("Humidity").value("device_class").toString(), "humidity");
    // The last reading was in degrees Celsius.
    EXPECT_EQ(byName.value("Temperature").value("unit_of_measurement").toString().toStdString(),
              "°C");
    EXPECT_EQ(byName.value("Dew point").value("unit_of_measurement").toString().toStdString(),
              "°C");

    // The configs are retained, as sent last.
    QMap<QByteArray, QJsonObject> retained;
    for (const TMessage& message : run.retained)
        retained.insert(message.topic, Json(message.payload));
    EXPECT_EQ(retained, latest);

    // Availability: the topics say "online" while the publisher runs.
    for (const QJsonObject& config : latest) {
        QStringList topics{config.value("availability_topic").toString()};
        for (const QJsonValue& entry : config.value("availability").toArray())
            topics << entry.toObject().value("topic").toString();
        for (const QString& topic : topics) {
            if (topic.isEmpty())
                continue;
            bool online = false;
            for (const TMessage& message : run.messages)
                online |= message.topic == topic.toUtf8() && message.payload == "online";
            EXPECT_TRUE(online) << topic.toStdString();
        }
    }

    // Every published reading through the templates in force when it was sent: each sensor shows
    // its own quantity and nothing when the reading has none; the attributes carry the logger
    // time and the dew-point flag.
    QMap<QByteArray, QJsonObject> current;
    QList<TRenderJob> jobs;
    struct TCheck {
        qsizetype reading;
        QString sensor; // "Temperature", "Humidity", "Dew point" or "attributes"
    };
    QList<TCheck> checks;
    qsizetype reading = 0;
    const QByteArray stateTopic = latest.first().value("state_topic").toString().toUtf8();
    for (const TMessage& message : run.messages) {
        if (message.topic.endsWith("/config") && message.topic.startsWith("homeassistant/")) {
            current.insert(message.topic, Json(message.payload));
            continue;
        }
        for (const QJsonObject& config : current) {
            const QString name = config.value("name").toString();
            if (message.topic == config.value("state_topic").toString().toUtf8()) {
                jobs.append({name, config.value("value_template").toString(), message.payload});
                checks.append({reading, name});
            }
            if (name == "Temperature" &&
                message.topic == config.value("json_attributes_topic")
                                     .toString(QString::fromUtf8(stateTopic))
                                     .toUtf8()) {
                jobs.append({"attributes",
                             config.value("json_attributes_template").toString("{{ value }}"),
                             message.payload});
                checks.append({reading, "attributes"});
            }
        }
        if (message.topic == stateTopic)
            ++reading;
    }
    const QList<TPublishedReading> expected = DewPointReplay();
    ASSERT_EQ(reading, expected.size());
    const QStringList texts = Render(jobs);
    ASSERT_EQ(texts.size(), jobs.size());
    for (qsizetype i = 0; i < jobs.size(); ++i) {
        const TPublishedReading& want = expected[checks[i].reading];
        const QString& text = texts[i];
        const std::string where = QStringLiteral("reading %1, %2 template %3 over %4 gives \"%5\"")
                                      .arg(checks[i].reading + 1)
                                      .arg(checks[i].sensor, jobs[i].templateText,
                                           QString::fromUtf8(jobs[i].payload), text)
                                      .toStdString();
        EXPECT_FALSE(text.startsWith("error: ")) << where;
        double value = 0;
        if (checks[i].sensor == "attributes") {
            const QJsonObject attributes = QJsonDocument::fromJson(text.toUtf8()).object();
            EXPECT_FALSE(attributes.isEmpty()) << where;
            bool time = false, flag = false;
            for (auto attribute = attributes.begin(); attribute != attributes.end(); ++attribute) {
                time |= attribute.value() == QJsonValue(QString::fromLatin1(want.loggerTime));
                flag |= attribute.key().contains("dew", Qt::CaseInsensitive) &&
                        attribute.value() == QJsonValue(bool(want.dewPoint));
            }
            EXPECT_TRUE(time) << "no logger time " << want.loggerTime << ": " << where;
            EXPECT_TRUE(flag) << "no dew-point flag: " << where;
            continue;
        }
        const std::optional<double> quantity = checks[i].sensor == "Temperature" ? want.temperature
                                               : checks[i].sensor == "Dew point"
                                                   ? want.dewPoint
                                                   : std::optional<double>(want.humidity);
        if (quantity) {
            ASSERT_TRUE(Number(text, &value)) << where;
            EXPECT_NEAR(value, *quantity, 1e-9) << where;
        } else {
            EXPECT_FALSE(Number(text, &value)) << "a number where the reading has none: " << where;
        }
    }
}

// expire_after follows the publish interval (three intervals, at least 300 seconds); the
// discovery prefix is the user's; a logger in degrees Fahrenheit says so.
TEST(HomeAssistant, ExpiryFollowsTheIntervalUnderTheChosenPrefix) {
    RX47_NEED_HOME_ASSISTANT_TOOLS();
    const struct { int interval, expireAfter; } cases[] = {{60, 300}, {600, 1800}};
    for (const auto& example : cases) {
        const QString name = QStringLiteral("lab-%1").arg(example.interval);
        const TPublishRun run = Publish(
            {"--name", name, "--interval", QString::number(example.interval), "--count", "1",
             "--discovery-prefix", "site/ha", "--simulate=" + ReplayFixture("fahrenheit.hex")},
            "#");
        ASSERT_EQ(run.cli.exitCode, 0) << run.cli.err.constData();
        EXPECT_TRUE(Configs(run.messages, "homeassistant").isEmpty());
        const QList<TMessage> configs = Configs(run.retained, "site/ha");
        EXPECT_EQ(configs.size(), 3);
        TExpectations expected;
        expected.prefix = "site/ha";
        expected.expireAfter = example.expireAfter;
        for (const TMessage& config : configs) {
            const QJsonObject json = Json(config.payload);
            const QStringList problems = SensorConfigProblems(config.topic, json, expected);
            EXPECT_TRUE(problems.isEmpty()) << config.topic.constData() << ":\n  "
                                            << problems.join("\n  ").toStdString() << "\n"
                                            << config.payload.constData();
            if (json.value("device_class") == QJsonValue("temperature")) {
                EXPECT_EQ(json.value("unit_of_measurement").toString().toStdString(), "°F");
            }
        }
    }
}

} // namespace
