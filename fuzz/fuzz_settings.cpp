// Fuzzes what a user (or a service file) hands the command line: the replay file of --simulate,
// the password file, the TLS authority file, serve's settings file (INI), and the options of
// publish (broker URL, topic prefix, metrics address). Beyond
// not crashing: the replay must not depend on where the file is cut, every frame must fit the
// link, and a refused input always comes with its reason.
//
// The first byte chooses the reader (0 replay, 1 password, 2 options, 3 authority,
// 4 serve's settings); the rest is its
// input (options: arguments split at zero bytes).

#include "cli/CliArgs.h"
#include "cli/MetricsServer.h"
#include "cli/MqttSettings.h"
#include "cli/RunOptions.h"
#include "cli/ServeConfig.h"
#include "sim/SimReplayFile.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <cstdlib>
#include <unistd.h>

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

// A file of this process for the readers that take a path; removed when the fuzzer ends.
QString ScratchFile(const char* extension) {
    struct TScratch {
        QStringList paths;
        ~TScratch() {
            for (const QString& path : paths)
                QFile::remove(path);
        }
    };
    static TScratch scratch;
    const QString path = QStringLiteral("/tmp/fuzz-settings-%1.%2")
                             .arg(QCoreApplication::applicationPid())
                             .arg(QLatin1String(extension));
    if (!scratch.paths.contains(path))
        scratch.paths << path;
    return path;
}

void FuzzReplay(const QByteArray& text) {
    const TSimReplay whole = ParseReplayText(text);
    Check(whole.error.isEmpty() != whole.frames.empty());
    for (size_t i = 0; i < whole.frames.size(); ++i) {
        Check(whole.frames[i].size() <= kMaxReplayFrameBytes);
        Check(whole.frames.LineOf(i) >= 1);
    }
    // The same bytes through a file, which is read in chunks.
    static const QString path = ScratchFile("hex");
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(text);
        file.close();
        const TSimReplay read = LoadReplayFile(path);
        Check(read.frames.size() == whole.frames.size());
        Check(read.error.isEmpty() == whole.error.isEmpty());
    }
}

void FuzzPasswordFile(const QByteArray& text) {
    static const QString path = ScratchFile("pw");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file.write(text);
    file.close();
    QByteArray password;
    QString error;
    const bool ok = ReadPasswordFile(path, password, error);
    Check(ok ? !password.isEmpty() && !password.contains('\n') : !error.isEmpty());
}

void FuzzCertificateFile(const QByteArray& text) {
    static const QString path = ScratchFile("pem");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file.write(text);
    file.close();
    QString error;
    if (!CheckCertificateFile(path, error))
        Check(!error.isEmpty());
}

void FuzzServeSettings(const QByteArray& text) {
    static const QString path = ScratchFile("conf");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file.write(text);
    file.close();
    const TServeSettingsRead read = ReadServeSettings(path);
    for (const QString& problem : read.problems)
        Check(problem.startsWith(path + QLatin1Char(':')));
}

void FuzzOptions(const QByteArray& text) {
    QStringList arguments;
    for (const QByteArray& part : text.split('\0'))
        arguments << QString::fromUtf8(part);
    std::vector<TOptionDef> definitions = {{QStringLiteral("mqtt"), TOptionDef::Value},
                                           {QStringLiteral("prefix"), TOptionDef::Value},
                                           {QStringLiteral("count"), TOptionDef::Value}};
    for (TOptionDef& shared : RunOptionDefs())
        definitions.push_back(std::move(shared));
    const TParsedArgs args = ParseArgs(arguments, definitions);
    QString error;
    TRunOptions options;
    if (args.error.isEmpty() && !ParseRunOptions(args, options, error))
        Check(!error.isEmpty());
    for (const QString& argument : arguments) {
        TMqttSettings settings;
        QString urlError;
        if (!ParseBrokerUrl(argument, settings, urlError))
            Check(!urlError.isEmpty());
        else
            Check(!settings.host.isEmpty() && settings.port > 0 && settings.port < 65536);
        ValidTopicPrefix(argument);
        QString addressError;
        if (!ParseMetricsAddress(argument, addressError))
            Check(!addressError.isEmpty());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size == 0)
        return 0;
    static int argc = 1;
    static char name[] = "fuzz_settings";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    const QByteArray input(reinterpret_cast<const char*>(bytes + 1), qsizetype(size - 1));
    switch (bytes[0] % 5) {
    case 0:
        FuzzReplay(input);
        break;
    case 1:
        FuzzPasswordFile(input);
        break;
    case 3:
        FuzzCertificateFile(input);
        break;
    case 4:
        FuzzServeSettings(input);
        break;
    default:
        FuzzOptions(input);
        break;
    }
    return 0;
}
