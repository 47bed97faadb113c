#include "link/UsbSession.h"

#include "hid/HidControllerClass.h"
#include "link/MeasurementDecoder.h"
#include "link/ReportAssembly.h"

#include <array>

namespace {

constexpr int kWatchdogMs = 10;

// The code identities of the session's handlers.
const char kSessionHandlerTag = 0;
const char kSessionUnplugTag = 0;
const char kSessionErrorTag = 0;

} // namespace

TUsbSession::TUsbSession(THidDevice& device, const TDecodeSettings& settings)
    : device_(device), settings_(settings), link_(*this, state_, readout_) {
    watchdog_.setInterval(kWatchdogMs);
    QObject::connect(&watchdog_, &QTimer::timeout, [this] { link_.WatchdogTick(); });
}

TUsbSession::~TUsbSession() {
    Disconnect();
}

bool TUsbSession::Connect(QString& error) {
    if (!link_.Press(true)) {
        error = QStringLiteral("the interface cable cannot be opened for reading");
        return false;
    }
    device_.SetUnplugHandler(THidPlugEvent::WithCode(
        &kSessionUnplugTag, [this](THidDevice*) { Lost(QStringLiteral("unplugged")); }));
    device_.SetErrorHandler(
        THidDataErrorEvent::WithCode(&kSessionErrorTag, [this](THidDevice*, uint32_t code) {
            Lost(QStringLiteral("read error: %1 (%2)")
                     .arg(device_.SystemErrorText(code).trimmed())
                     .arg(code));
        }));
    watchdog_.start();
    return true;
}

void TUsbSession::Disconnect() {
    device_.SetUnplugHandler({});
    device_.SetErrorHandler({});
    if (!connected_)
        return;
    connected_ = false;
    watchdog_.stop();
    link_.Disconnect();
}

void TUsbSession::Lost(const QString& why) {
    device_.SetUnplugHandler({});
    device_.SetErrorHandler({});
    if (!connected_)
        return;
    connected_ = false;
    watchdog_.stop();
    device_.SetDataHandler({}); // no command 2: there is nobody to hear it
    if (OnCableLost)
        OnCableLost(why);
    else if (OnLinkFailed)
        OnLinkFailed(QStringLiteral("the interface cable was lost: ") + why);
}

void TUsbSession::StopSelectedReader() {
    device_.SetDataHandler({});
}

void TUsbSession::StartReader(THidDevice& device) {
    connected_ = true;
    device.SetDataHandler(
        THidDataEvent::WithCode(&kSessionHandlerTag, [this](THidDevice* from, uint8_t reportId,
                                                            const uint8_t* data, uint16_t size) {
            if (connected_) // else a delivery still pending when the link went down
                link_.TakeReport(from, reportId, std::span<const uint8_t>(data, size));
        }));
}

void TUsbSession::StopReader(THidDevice* device) {
    if (device != nullptr)
        device->SetDataHandler({});
}

void TUsbSession::ReleaseLink() {
    connected_ = false;
    watchdog_.stop();
}

void TUsbSession::ShowMessage(const QString& text) {
    if (OnLinkFailed)
        OnLinkFailed(text);
}

void TUsbSession::DecodeFailed(const QString& message) {
    if (OnLinkFailed)
        OnLinkFailed(message);
}

bool TUsbSession::UseFrame() {
    DecodeFrame(settings_, readout_, state_);
    if (OnReading) {
        TReading reading{state_.HumidityText, readout_.LCDTime, state_.TemperatureText,
                         state_.UnitText};
        // The received time is the consumer's (the run's clock).
        std::array<uint8_t, kMaxFramePayload> bytes;
        reading.Measurement =
            DecodeMeasurement(FrameBytesOfHex(state_.RxHex, bytes), kNoReceivedTime);
        OnReading(reading);
    }
    return connected_; // OnReading may have ended the link
}

void TUsbSession::FrameClosed() {
    ++framesClosed_;
    if (OnFrameClosed)
        OnFrameClosed();
}
