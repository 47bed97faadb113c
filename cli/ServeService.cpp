#include "cli/ServeService.h"

#include "cli/CliOutput.h"
#include "cli/MetricsMerge.h"
#include "cli/ReadingFormats.h"
#include "hid/HidControllerClass.h"
#include "link/CableIdentity.h"
#include "link/DeviceList.h"
#include "records/AuditWriter.h"
#include "records/CalibrationAudit.h"

#include <QDir>

namespace {

const char kServeChangeTag = 0;
const char kServeEnumerateTag = 0;

} // namespace

TServeService::TServeService(const TCliEnvironment& environment, TServeSettings settings)
    : environment_(environment), settings_(std::move(settings)) {
    shared_.output = environment.output;
    shared_.decode.DecimalSep = CliDecimalSep(environment);
    shared_.mqtt = settings_.mqtt;
    shared_.now = [&environment] { return CliNow(environment).toMSecsSinceEpoch(); };
    shared_.audit = [this](const QString& what, const QString& oldValue, const QString& newValue,
                           const QString& why) { Audit(what, oldValue, newValue, why); };
    seconds_.setInterval(1000);
    QObject::connect(&seconds_, &QTimer::timeout, &context_, [this] {
        for (auto& [name, logger] : loggers_)
            logger->Tick();
        UpdateStatus();
    });
}

TServeService::~TServeService() {
    Stop();
    loggers_.clear(); // the devices go back before the controller goes
    controller_.reset();
}

bool TServeService::Start(QString& error) {
    if (settings_.http) {
        web_ = std::make_unique<TWebServer>(
            StateFolder(), TCsvStyle::ForDecimalSeparator(CliDecimalSep(environment_)));
        web_->MetricsSource = [this] { return MetricsText(); };
        web_->Live().LabFor = [this](const QString& name) { return settings_.LabFor(name); };
        if (!web_->Listen(*settings_.http, error)) {
            error.replace(QStringLiteral("--http"), QStringLiteral("http"));
            return false;
        }
        shared_.observers.push_back(&web_->Live());
    }
    try {
        controller_ = std::make_unique<THidDeviceController>(environment_.hidPlatform);
        controller_->OnAnnouncedChangeError = [this](const TException& e) {
            ServeLog(*shared_.output, TServeLevel::Error,
                     QStringLiteral("following the USB bus: %1").arg(e.Message()));
        };
        // The first change comes at once: every cable present now.
        controller_->SetOnDeviceChange(THidNotifyEvent::WithCode(
            &kServeChangeTag, [this](THidDeviceController*) { BusChanged(); }));
    } catch (const TException& e) {
        error = e.Message();
        return false;
    }
    if (settings_.metrics) {
        metrics_ = std::make_unique<TMetricsServer>();
        metrics_->TextSource = [this] { return MetricsText(); };
        if (!metrics_->Listen(*settings_.metrics, error)) {
            error.replace(QStringLiteral("--metrics"), QStringLiteral("metrics"));
            return false;
        }
    }
    seconds_.start();
    ServeLog(*shared_.output, TServeLevel::Info,
             QStringLiteral("following the USB bus; journals in %1").arg(StateFolder()));
    SayOverdueCalibrations();
    AuditCalibrations(QStringLiteral("settings at start"));
    notify_.Ready();
    UpdateStatus();
    return true;
}

void TServeService::BusChanged() {
    if (stopped_)
        return;
    controller_->OnEnumerate = THidEnumerateEvent::WithCode(
        &kServeEnumerateTag, [this](THidDevice* device, int32_t index) {
            TakeCable(*device, index);
            return true;
        });
    controller_->EnumerateDevices();
    if (seconds_.isActive()) // after READY=1
        UpdateStatus();
}

void TServeService::TakeCable(THidDevice& offered, int32_t index) {
    if (offered.CheckedOut() || offered.GetProductText() != QString::fromUtf16(kCableProductText))
        return;
    const TCableIdentity cable = CableIdentityOf(offered);
    THidDevice* claimed = nullptr;
    if (!controller_->ClaimDeviceAt(claimed, index))
        return;
    std::unique_ptr<THidDevice> device(claimed);
    QString name = NameFor(cable);
    auto found = loggers_.find(name);
    if (found != loggers_.end() && found->second->HoldsCable()) {
        // Two cables that would share a name (the same serial number on two cheap cables):
        // the second one goes by its port.
        const QString byPort = cable.port.isEmpty() ? SafeLoggerName(cable.Text()) : cable.port;
        ServeLog(*shared_.output, TServeLevel::Warning,
                 QStringLiteral("%1 is already connected; the cable on %2 is logged as %3 (give it "
                                "a section with 'port = %2' to name it)")
                     .arg(name, cable.port.isEmpty() ? cable.Text() : cable.port, byPort));
        name = byPort;
        found = loggers_.find(name);
        if (found != loggers_.end() && found->second->HoldsCable())
            return; // device released: nothing sensible to name it by
    }
    if (found == loggers_.end()) {
        const TServeLoggerSettings* configured = settings_.LoggerFor(cable.serial, cable.port);
        const TRecorderSettings policy = configured ? configured->policy : settings_.policy;
        found = loggers_
                    .emplace(name, std::make_unique<TServeLogger>(
                                       shared_, name, policy, QDir(StateFolder()).filePath(name),
                                       settings_.LabFor(name), settings_.AlarmsFor(name)))
                    .first;
    }
    found->second->Attach(std::move(device), cable);
}

QString TServeService::NameFor(const TCableIdentity& cable) const {
    if (const TServeLoggerSettings* configured = settings_.LoggerFor(cable.serial, cable.port))
        return configured->name;
    if (!cable.serial.isEmpty())
        return QString::fromLatin1(SafeLoggerName(cable.serial));
    if (!cable.port.isEmpty())
        return cable.port;
    return QString::fromLatin1(SafeLoggerName(QString::fromLocal8Bit(cable.path)));
}

void TServeService::Reload(TServeSettings settings) {
    settings.stateFolder = settings_.stateFolder; // the journals stay where they are
    settings_ = std::move(settings);
    for (auto& [name, logger] : loggers_) {
        const TServeLoggerSettings* configured =
            settings_.LoggerFor(logger->Cable().serial, logger->Cable().port);
        logger->SetPolicy(configured && configured->name == name ? configured->policy
                                                                 : settings_.policy);
        logger->SetLab(settings_.LabFor(name));
        const TAlarmSettings& alarms = settings_.AlarmsFor(name);
        const QString before = AlarmSettingsText(logger->Alarms().Settings());
        const QString after = AlarmSettingsText(alarms);
        if (before != after) {
            // What is alarmed changed: the audit trail keeps who and when.
            Audit(QStringLiteral("alarm rules of %1").arg(name), before, after,
                  QStringLiteral("settings reloaded"));
        }
        logger->SetAlarms(alarms);
    }
    SayOverdueCalibrations();
    AuditCalibrations(QStringLiteral("settings reloaded"));
    ServeLog(
        *shared_.output, TServeLevel::Notice,
        QStringLiteral("settings reloaded: %1 loggers configured").arg(settings_.loggers.size()));
}

void TServeService::Audit(const QString& what, const QString& oldValue, const QString& newValue,
                          const QString& why) {
    AuditWriter().Append(what, oldValue, newValue, why);
}

TAuditWriter& TServeService::AuditWriter() {
    // Made at its first entry; a log that cannot be written is said once, the service goes on.
    if (!audit_)
        audit_ = std::make_unique<TAuditWriter>(StateFolder(), [this](const QString& message) {
            QMetaObject::invokeMethod(
                &context_,
                [this, message] { ServeLog(*shared_.output, TServeLevel::Warning, message); },
                Qt::QueuedConnection);
        });
    return *audit_;
}

void TServeService::SayOverdueCalibrations() {
    const QDate today = CliNow(environment_).date();
    for (const auto& [name, calibration] : settings_.calibrations) {
        if (calibration.Overdue(today))
            ServeLog(*shared_.output, TServeLevel::Warning,
                     QStringLiteral("%1: calibration overdue: %2")
                         .arg(name, CalibrationStatusText(calibration, today)));
    }
}

void TServeService::AuditCalibrations(const QString& why) {
    AuditWriter().AppendFromLog([calibrations = settings_.calibrations, why](const auto& logged) {
        return CalibrationChanges(logged, calibrations, why);
    });
}

void TServeService::Stop() {
    if (stopped_)
        return;
    stopped_ = true;
    seconds_.stop();
    notify_.Stopping();
    for (auto& [name, logger] : loggers_)
        logger->Stop();
}

QString TServeService::StatusText() const {
    QStringList parts;
    int connected = 0;
    for (const auto& [name, logger] : loggers_) {
        parts << logger->Status();
        connected += logger->Connected() ? 1 : 0;
    }
    return QStringLiteral("%1 of %2 loggers connected%3")
        .arg(connected)
        .arg(loggers_.size())
        .arg(parts.isEmpty() ? QString() : QStringLiteral(": ") + parts.join(QStringLiteral("; ")));
}

void TServeService::UpdateStatus() {
    notify_.Status(StatusText());
}

QByteArray TServeService::MetricsText() const {
    std::vector<QByteArray> texts;
    for (const auto& [name, logger] : loggers_)
        texts.push_back(::MetricsText(logger->Metrics()));
    return MergedMetricsText(texts);
}
