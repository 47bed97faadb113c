#include "cli/LinkRun.h"

#include "cli/CliEnvironment.h"
#include "cli/CliOutput.h"
#include "cli/ExitCodes.h"
#include "cli/InterruptWatcher.h"
#include "hid/HidAccessHint.h"
#include "link/UsbSession.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <optional>

namespace {

constexpr int kRetryMs = 1000;

// The permission hint, once: for the cable when it was refused, else for the first device that
// was (it may be the cable under another name); true when one was shown.
bool ShowAccessHint(ICliOutput& output, const TCliHid& hid, const THidDevice* cable) {
    const THidDevice* refused = cable && HidAccessDenied(*cable) ? cable : nullptr;
    for (const auto& device : hid.Devices()) {
        if (!refused && device && HidAccessDenied(*device))
            refused = device.get();
    }
    if (!refused)
        return false;
    ReportError(output, HidAccessDeniedMessage(refused->PnP().InterfacePath));
    return true;
}

} // namespace

QString CableLostMessage(const QString& cable, const QString& why) {
    return QStringLiteral("the interface cable %1 was lost (%2)").arg(cable, why);
}

QString CableBackMessage(const QString& cable, qint64 awayMs) {
    return QStringLiteral("the interface cable %1 is back after %2 s")
        .arg(cable)
        .arg(double(awayMs) / 1000.0, 0, 'f', 1);
}

int RunLink(const TCliEnvironment& environment, const TSimulateChoice& simulate,
            const QString& deviceChoice, const TDecodeSettings& settings,
            const TLinkRunHooks& hooks, bool follow) {
    ICliOutput& output = *environment.output;
    TCliHid hid;
    QString error;
    if (!hid.Open(environment, simulate, error)) {
        ReportError(output, error);
        return kExitFailed;
    }
    const int cable = hid.ChosenCable(deviceChoice, error);
    if (cable < 0 && !deviceChoice.isEmpty()) {
        ReportError(output, error);
        return kExitNoDevice;
    }
    std::unique_ptr<THidDevice> device = hid.TakeDevice(cable);
    if (device == nullptr || HidAccessDenied(*device)) {
        if (!ShowAccessHint(output, hid, device.get()))
            ReportError(output, QStringLiteral("no USB interface cable (\"USB to Serial\") found"));
        return kExitNoDevice;
    }
    const TCableIdentity identity = CableIdentityOf(*device);

    auto session = std::make_unique<TUsbSession>(*device, settings);
    QEventLoop loop;
    bool finished = false;
    bool loopOver = false;
    int exitCode = kExitOk;
    int framesBefore = 0; // frames closed by the sessions of earlier links (a followed cable)
    std::optional<QElapsedTimer> away; // the cable is lost and waited for
    QTimer retry; // a cable whose reads failed may still be listed: look again now and then
    retry.setInterval(kRetryMs);
    const auto endLoop = [&] {
        loopOver = true;
        loop.quit();
    };
    const auto finish = [&](int code) {
        if (finished)
            return;
        finished = true;
        exitCode = code;
        retry.stop();
        const bool wasConnected = session && session->Connected();
        if (session)
            session->Disconnect();
        if (wasConnected && hooks.onDisconnected)
            hooks.onDisconnected();
        if (code == kExitOk && hooks.drain)
            hooks.drain(endLoop);
        else
            endLoop();
    };
    TSimSerialCable* simulated = hid.SimulatedCable();
    const auto framesClosed = [&] {
        return framesBefore + (session ? session->FramesClosed() : 0);
    };
    const auto runIsOver = [&] {
        const bool replayDone = simulated && !simulate.replayFile.isEmpty() &&
                                simulated->ReplayFinished() &&
                                framesClosed() >= simulated->FramesSent();
        return replayDone || (hooks.done && hooks.done());
    };

    std::function<void()> wire; // hooks the current session up
    const auto lost = [&](const QString& why) {
        const QString message = CableLostMessage(identity.Text(), why);
        if (hooks.onDisconnected)
            hooks.onDisconnected();
        if (!follow) {
            ReportError(output, message);
            finish(kExitFailed);
            return;
        }
        ReportError(output, message + QStringLiteral("; waiting for it to come back"));
        away.emplace();
        away->start();
        framesBefore += session->FramesClosed();
        // Released on the next turn of the loop: this runs inside the device's own events.
        auto gone =
            std::make_shared<std::pair<std::unique_ptr<TUsbSession>, std::unique_ptr<THidDevice>>>(
                std::move(session), std::move(device));
        QTimer::singleShot(0, &loop, [gone] {
            gone->first.reset();
            gone->second.reset();
        });
        retry.start();
    };
    const auto lookForCable = [&] {
        if (finished || !away || device)
            return;
        device = hid.ClaimCable(identity);
        if (!device)
            return;
        session = std::make_unique<TUsbSession>(*device, settings);
        wire();
        QString connectError;
        if (!session->Connect(connectError)) {
            ReportError(output, QStringLiteral("%1: %2").arg(identity.Text(), connectError));
            finish(kExitNoDevice);
            return;
        }
        retry.stop();
        ReportError(output, CableBackMessage(identity.Text(), away->elapsed()));
        away.reset();
        if (hooks.onReturned)
            hooks.onReturned();
    };
    QObject::connect(&retry, &QTimer::timeout, &loop, lookForCable);

    wire = [&] {
        session->OnReading = [&](const TReading& reading) {
            QString readingError;
            if (!hooks.onReading(reading, readingError)) {
                ReportError(output, readingError);
                finish(kExitFailed);
            }
        };
        session->OnFrameClosed = [&] {
            if (runIsOver())
                finish(exitCode);
        };
        session->OnLinkFailed = [&](const QString& message) {
            ReportError(output, message);
            finish(kExitFailed);
        };
        session->OnCableLost = lost;
    };
    wire();
    if (follow)
        hid.FollowChanges(lookForCable);
    TInterruptWatcher interrupts;
    QObject::connect(&interrupts, &TInterruptWatcher::Interrupted, &loop, [&](int) {
        if (finished)
            endLoop(); // a second Ctrl+C, or one while draining
        else
            finish(kExitOk);
    });
    QTimer seconds;
    if (hooks.onSecond) {
        seconds.setInterval(1000);
        QObject::connect(&seconds, &QTimer::timeout, &loop, [&] { hooks.onSecond(); });
        seconds.start();
    }

    if (hooks.attach) {
        hooks.attach([&](const QString& message) {
            ReportError(output, message);
            finish(kExitFailed);
        });
    }
    if (!session->Connect(error)) {
        ReportError(output, error);
        return kExitNoDevice;
    }
    if (hooks.onConnected)
        hooks.onConnected(hid.SerialOf(cable));
    if (!finished && runIsOver()) // an empty replay file
        finish(kExitOk);
    if (!loopOver)
        loop.exec();
    return exitCode;
}
