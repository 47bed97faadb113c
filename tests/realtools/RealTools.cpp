#include "RealTools.h"

#include "support/WaitUntil.h"

#include <QFile>
#include <QStandardPaths>
#include <QTcpSocket>
#include <memory>
#include <vector>

QString FindTool(const QString& name) {
    const QString found = QStandardPaths::findExecutable(name);
    if (!found.isEmpty())
        return found;
    // Daemons in sbin are not on every user's PATH; soffice lives in LibreOffice's own folder.
    return QStandardPaths::findExecutable(
        name, {"/usr/sbin", "/usr/local/sbin", "/usr/lib/libreoffice/program"});
}

bool ToolsRequired() {
    return !qEnvironmentVariableIsEmpty("RX47_REALTOOLS_REQUIRED");
}

bool LocaleInstalled(const QString& locale) {
    // `locale -a` spells "de_DE.UTF-8" as "de_DE.utf8".
    const QString wanted = QString(locale).replace("UTF-8", "utf8", Qt::CaseInsensitive);
    const TCliResult installed = RunTool(QStringLiteral("locale"), {"-a"});
    for (const QByteArray& line : installed.out.split('\n')) {
        if (QString::fromLatin1(line.trimmed()).compare(wanted, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

TServerProcess::TServerProcess(const QString& program, const QStringList& arguments,
                               const QString& logPath)
    : logPath_(logPath) {
    process_.setProgram(program);
    process_.setArguments(arguments);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.setStandardOutputFile(logPath);
}

TServerProcess::~TServerProcess() {
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.terminate();
    if (!process_.waitForFinished(10000))
        process_.kill();
    process_.waitForFinished(10000);
}

bool TServerProcess::Start(const std::function<bool()>& ready, std::chrono::milliseconds timeout) {
    process_.start();
    if (!process_.waitForStarted(30000))
        return false;
    return WaitUntil([&] { return process_.state() != QProcess::Running || ready(); }, timeout) &&
           process_.state() == QProcess::Running;
}

QByteArray TServerProcess::Log() const {
    QFile log(logPath_);
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}

bool Listening(quint16 port) {
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port);
    return probe.waitForConnected(200);
}

namespace {

THttpAnswer Curl(const QStringList& arguments, const QByteArray& input) {
    // The status code on a line of its own after the body.
    const TCliResult run = RunTool(
        QStringLiteral("curl"),
        QStringList{"-s", "--max-time", "20", "-o", "-", "-w", "\n%{http_code}"} + arguments, input,
        std::chrono::seconds(30));
    THttpAnswer answer;
    const qsizetype cut = run.out.lastIndexOf('\n');
    if (cut < 0)
        return answer;
    answer.status = run.out.mid(cut + 1).trimmed().toInt();
    answer.body = run.out.left(cut);
    return answer;
}

} // namespace

THttpAnswer HttpGet(const QString& url) {
    return Curl({url}, {});
}

THttpAnswer HttpPost(const QString& url, const QByteArray& body, const QByteArray& contentType) {
    return Curl({"-X", "POST", "-H", QStringLiteral("Content-Type: %1").arg(contentType),
                 "--data-binary", "@-", url},
                body);
}

QProcessEnvironment LocaleEnvironment(const QString& locale) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("LANGUAGE"));
    environment.remove(QStringLiteral("LC_NUMERIC"));
    environment.insert(QStringLiteral("LANG"), locale);
    environment.insert(QStringLiteral("LC_ALL"), locale);
    return environment;
}

TCliResult RunTool(const QString& program, const QStringList& arguments, const QByteArray& input,
                   std::chrono::milliseconds timeout, const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments);
    TCliResult result;
    if (!process.waitForStarted(30000)) {
        result.err = process.errorString().toUtf8();
        return result;
    }
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(int(timeout.count()))) {
        process.kill();
        process.waitForFinished(10000);
        result.err = program.toUtf8() + " did not end in time";
    }
    result.out = process.readAllStandardOutput();
    result.err += process.readAllStandardError();
    if (process.exitStatus() == QProcess::NormalExit)
        result.exitCode = process.exitCode();
    return result;
}

QString CliPath() {
    return QStringLiteral(RX47_CLI_PATH);
}

TCliResult RunCli(const QStringList& arguments, const QProcessEnvironment& environment) {
    return RunTool(CliPath(), arguments, {}, std::chrono::seconds(120), environment);
}

QList<TCliResult> RunClis(const QList<QStringList>& runs, const QProcessEnvironment& environment) {
    std::vector<std::unique_ptr<QProcess>> processes;
    for (const QStringList& arguments : runs) {
        processes.push_back(std::make_unique<QProcess>());
        processes.back()->setProcessEnvironment(environment);
        processes.back()->start(CliPath(), arguments);
    }
    QList<TCliResult> results;
    for (const auto& process : processes) {
        TCliResult result;
        if (!process->waitForFinished(120000)) {
            process->kill();
            process->waitForFinished(10000);
            result.err = "rx47-cli did not end in time: ";
        }
        result.out = process->readAllStandardOutput();
        result.err += process->readAllStandardError();
        if (process->exitStatus() == QProcess::NormalExit)
            result.exitCode = process->exitCode();
        results.append(result);
    }
    return results;
}

QString ReplayFixture(const QString& name) {
    return QStringLiteral(RX47_FIXTURES_DIR "/sim/") + name;
}
