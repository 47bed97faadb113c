// Where the page listens: loopback unless an address is given, from --http or the settings file,
// and a bad address said with its line.

#include "cli/ServeConfig.h"
#include "cli/WebServer.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(WebSettings, LoopbackUnlessAnAddressIsGiven) {
    struct TCase {
        const char* text;
        QHostAddress address;
        quint16 port;
    };
    const TCase good[] = {{"8080", QHostAddress(QHostAddress::LocalHost), 8080},
                          {"0.0.0.0:80", QHostAddress(QHostAddress::AnyIPv4), 80},
                          {"[::1]:8080", QHostAddress(QHostAddress::LocalHostIPv6), 8080},
                          {"192.0.2.7:65535", QHostAddress("192.0.2.7"), 65535}};
    QString error;
    for (const TCase& c : good) {
        const auto where = ParseHttpAddress(c.text, error);
        ASSERT_TRUE(where) << c.text;
        EXPECT_EQ(where->address, c.address) << c.text;
        EXPECT_EQ(where->port, c.port) << c.text;
    }
    for (const char* bad : {"0", "65536", "web", "host:80", ""}) {
        EXPECT_FALSE(ParseHttpAddress(bad, error)) << bad;
        EXPECT_TRUE(error.startsWith("--http: ")) << error.toStdString();
    }
}

TEST(WebSettings, TheSettingsFileTakesHttpAndNamesABadOneWithItsLine) {
    QTemporaryDir dir;
    const auto read = [&](const QByteArray& text) {
        QFile file(dir.filePath("rx47.conf"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        return ReadServeSettings(file.fileName());
    };
    const TServeSettingsRead good = read("[service]\nhttp = 8081\n");
    ASSERT_TRUE(good.problems.isEmpty()) << good.problems.join('\n').toStdString();
    ASSERT_TRUE(good.settings.http);
    EXPECT_EQ(good.settings.http->address, QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(good.settings.http->port, 8081);
    EXPECT_FALSE(read("[service]\n").settings.http); // off unless asked for

    const TServeSettingsRead bad = read("[service]\ninterval = 5\nhttp = everywhere:80\n");
    ASSERT_EQ(bad.problems.size(), 1);
    EXPECT_TRUE(bad.problems[0].contains(":3: http: 'everywhere' is not an IP address"))
        << bad.problems[0].toStdString();
}

} // namespace
