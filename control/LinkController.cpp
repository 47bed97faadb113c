#include "control/LinkController.h"

#include "base/Ansi.h"
#include "base/Exceptions.h"
#include "hid/HidAccessHint.h"
#include "hid/HidControllerClass.h"
#include "link/DeviceList.h"
#include "link/MeasurementDecoder.h"
#include "link/ReportAssembly.h"
#include "link/SerialFramer.h"
#include "records/RecordTable.h"
#include "serial/CommDriver.h"

#include <QTimer>
#include <algorithm>
#include <array>
#include <exception>
#include <functional>
#include <span>

namespace {

// Counts a delivery while it runs; when the outermost one ends, `onOutermostEnd` runs.
class TLinkDeliveryScope {
public:
    TLinkDeliveryScope(int& depth, std::function<void()> onOutermostEnd)
        : depth_(depth), onEnd_(std::move(onOutermostEnd)) {
        ++depth_;
    }
    ~TLinkDeliveryScope() {
        if (--depth_ == 0)
            onEnd_();
    }
    TLinkDeliveryScope(const TLinkDeliveryScope&) = delete;
    TLinkDeliveryScope& operator=(const TLinkDeliveryScope&) = delete;

private:
    int& depth_;
    std::function<void()> onEnd_;
};

} // namespace

TLinkController::TLinkController(ILinkListener& listener, TProgramState& state, TReadout& readout,
                                 IHidPlatform* platform, QObject* parent)
    : QObject(parent), listener_(listener), state_(state), readout_(readout),
      usbLink_(*this, state, readout) {
    serial_ = std::make_unique<TCommPortDriver>(this);
    serial_->setObjectName(QStringLiteral("Comm2"));

    hid_ = std::make_unique<THidDeviceController>(platform);
    // A handler that fails inside a rescan the system announced is reported like any other.
    hid_->OnAnnouncedChangeError = [this](const TException& error) {
        listener_.Message(error.Message());
    };
    // In this order: assigning the change handler already runs the first change, which fills the
    // device list before the error and removal handlers are set.
    hid_->OnArrival = THidPlugEvent(this, &TLinkController::Arrival);
    hid_->OnEnumerate = THidEnumerateEvent(this, &TLinkController::Enumerate);
    hid_->SetOnDeviceChange(THidNotifyEvent(this, &TLinkController::DeviceChange));
    hid_->SetOnDeviceDataError(THidDataErrorEvent(this, &TLinkController::DeviceDataError));
    hid_->OnRemoval = THidPlugEvent(this, &TLinkController::Removal);
}

TLinkController::~TLinkController() {
    // The devices go before their controller; their readers' last deliveries touch nothing.
    ReleaseDevices();
}

template <class F> void TLinkController::Said(F&& work) {
    try {
        std::forward<F>(work)();
    } catch (...) {
        listener_.Message(ExceptionMessage());
    }
}

// ---- Device objects -------------------------------------------------------------------------

void TLinkController::ReleaseDevices() {
    // Releasing a device stops its reader, which runs the deliveries it still has pending; they
    // find `releasing_` set and touch nothing.
    releasing_ = true;
    devices_.clear();
    releasing_ = false;
    ++generation_;
}

THidDevice* TLinkController::SelectedDevice() const {
    if (selectedRow_ < 0 || selectedRow_ >= int(devices_.size()))
        return nullptr;
    return devices_[size_t(selectedRow_)].get();
}

bool TLinkController::IsListedDevice(const THidDevice* device) const {
    if (device == nullptr)
        return false;
    return std::any_of(
        devices_.begin(), devices_.end(),
        [device](const std::unique_ptr<THidDevice>& d) { return d.get() == device; });
}

void TLinkController::RequestReaderStop(THidDevice* device) {
    if (!IsListedDevice(device))
        return; // nothing listed to stop: a released device has no reader any more
    if (deliveryDepth_ > 0) {
        pendingReaderStops_.emplace_back(device, generation_);
        return;
    }
    device->SetDataHandler({});
}

void TLinkController::PostDeferredLinkWork() {
    if (deferredWorkPosted_ || (pendingReaderStops_.empty() && !deviceChangePending_))
        return;
    deferredWorkPosted_ = true;
    QTimer::singleShot(0, this, [this] {
        deferredWorkPosted_ = false;
        Said([this] { RunDeferredLinkWork(); });
    });
}

void TLinkController::RunDeferredLinkWork() {
    if (deliveryDepth_ > 0)
        return; // posted again when that delivery ends
    // The stops stay pending while they run: a stopping reader delivers what it had read, and a
    // link that is down drops that as it dropped it before (TakeReport).
    const auto stops = pendingReaderStops_;
    for (const auto& [device, generation] : stops) {
        if (generation == generation_ && IsListedDevice(device))
            device->SetDataHandler({});
    }
    pendingReaderStops_.erase(pendingReaderStops_.begin(),
                              pendingReaderStops_.begin() +
                                  ptrdiff_t(std::min(stops.size(), pendingReaderStops_.size())));
    // A connect made meanwhile (from a nested event loop) wants its device reading.
    if (usbPressed_ && IsListedDevice(currentDevice_) && currentDevice_->ReadWriteAccess() &&
        !currentDevice_->DataHandler())
        StartReader(*currentDevice_);
    if (std::exchange(deviceChangePending_, false))
        DeviceChange();
}

// ---- The HID controller's events ------------------------------------------------------------

bool TLinkController::Enumerate(THidDevice* hidDev, int32_t idx) {
    TListedDevice listed = ListDevice(*hid_, *hidDev, idx);
    captions_ << listed.caption;
    devices_.push_back(std::move(listed.device));
    return true;
}

void TLinkController::DeviceChange() {
    if (deliveryDepth_ > 0) {
        // Releasing the devices would wait for the reader of the running delivery.
        deviceChangePending_ = true;
        return;
    }
    const bool wasConnected = usbPressed_;
    StopReaderOfSelected();

    currentDevice_ = nullptr; // the objects it may point at are released now
    ReleaseDevices();
    captions_.clear();
    pendingReaderStops_.clear();

    hid_->EnumerateDevices();
    selectedRow_ = SelectCableLine(captions_);
    listener_.DeviceListChanged(captions_, selectedRow_);

    // Every listed reader was stopped: a link that was up is down now, and shows it.
    if (wasConnected) {
        usbPressed_ = false;
        listener_.UsbLinkDown();
    }
    ShowAccessHintOnce();
}

void TLinkController::ShowAccessHintOnce() {
    // Only the cable counts: most other HID nodes of a desktop are root's, and stay so with the
    // rule installed.
    const THidDevice* cable = SelectedDevice();
    if (accessHintShown_ || cable == nullptr || !HidAccessDenied(*cable))
        return;
    accessHintShown_ = true;
    // Posted: the first list is built while the controller is made, later ones inside the HID
    // controller's rescan; the box belongs on the event loop itself.
    QTimer::singleShot(0, this, [this, hint = HidAccessDeniedMessage(cable->PnP().InterfacePath)] {
        listener_.Message(hint);
    });
}

void TLinkController::Arrival(THidDevice* hidDev) {
    listener_.HistoryLine(QStringLiteral("Arrival of ") + ListedDeviceCaption(*hidDev));
}

void TLinkController::Removal(THidDevice* hidDev) {
    listener_.HistoryLine(QStringLiteral("Removal of ") + ListedDeviceCaption(*hidDev));
    ReleaseLink();
}

void TLinkController::DeviceDataError(THidDevice* hidDev, uint32_t error) {
    if (releasing_)
        return;
    TLinkDeliveryScope scope(deliveryDepth_, [this] { PostDeferredLinkWork(); });
    listener_.HistoryLine(QStringLiteral("READ ERROR: %1 (%2)")
                              .arg(hidDev->SystemErrorText(error))
                              .arg(QString::number(error, 16).toUpper()));
}

void TLinkController::TakeReport(THidDevice* hidDev, uint8_t reportId, const uint8_t* data,
                                 uint16_t size) {
    if (releasing_)
        return;
    if (std::any_of(pendingReaderStops_.begin(), pendingReaderStops_.end(),
                    [hidDev](const auto& stop) { return stop.first == hidDev; }))
        return; // its link is down; the reader stops once this delivery has returned
    TLinkDeliveryScope scope(deliveryDepth_, [this] { PostDeferredLinkWork(); });
    try {
        usbLink_.TakeReport(hidDev, reportId, std::span<const uint8_t>(data, size));
    } catch (...) {
        // Whatever went wrong, the link ends visibly (a history line, Connect up) and the reader
        // stops: an error that reached the reader would end it without a word.
        const QString message = ExceptionMessage();
        ReleaseLink();
        StopReader(hidDev);
        DecodeFailed(message);
    }
}

// ---- Commands -------------------------------------------------------------------------------

bool TLinkController::Press(bool connect) {
    usbPressed_ = connect; // a step that finds no cable releases it again
    return usbLink_.Press(connect);
}

bool TLinkController::StopReaderOfSelected() {
    currentDevice_ = SelectedDevice();
    if (currentDevice_ == nullptr)
        return true;
    if (!currentDevice_->ReadWriteAccess())
        return false;
    RequestReaderStop(currentDevice_);
    return true;
}

void TLinkController::SendFeatureReport() {
    usbLink_.SendFeatureReport();
}

void TLinkController::SendCommand(uint8_t command) {
    usbLink_.SendCommand(command);
}

void TLinkController::SendDataReport() {
    usbLink_.SendDataReport();
}

void TLinkController::WatchdogTick() {
    usbLink_.WatchdogTick();
}

// ---- The link's host ------------------------------------------------------------------------

THidDevice* TLinkController::SelectLinkDevice() {
    currentDevice_ = SelectedDevice();
    return currentDevice_;
}

void TLinkController::StartReader(THidDevice& device) {
    device.SetDataHandler(THidDataEvent(this, &TLinkController::TakeReport));
}

void TLinkController::ReleaseLink() {
    usbPressed_ = false;
    listener_.UsbLinkDown();
}

void TLinkController::DecodeFailed(const QString& message) {
    // The link is down visibly instead of leaving a dead reader behind a pressed button: one
    // press of Connect starts reading again.
    listener_.HistoryLine(QStringLiteral("DECODE ERROR: ") + message);
}

bool TLinkController::UseFrame() {
    DecodeFrame();
    return true;
}

void TLinkController::ReportSent(const QByteArray& trace) {
    listener_.HistoryLine(AnsiToQString(trace));
}

void TLinkController::PayloadReceived(const QByteArray& trace) {
    listener_.TraceLine(AnsiToQString(trace));
}

// ---- The readout ----------------------------------------------------------------------------

void TLinkController::DecodeFrame() {
    const TDecodeSettings settings = listener_.DecodeSettings();
    // The same frame's measurement, from its bytes: a frame the readout's decode accepts always
    // has one; a frame it stops at has none (or, stopped at its chart digits, the one it shows).
    std::array<uint8_t, kMaxFramePayload> bytes;
    const std::optional<TMeasurement> measurement =
        DecodeMeasurement(FrameBytesOfHex(state_.RxHex, bytes), ReceivedNow());
    try {
        ::DecodeFrame(settings, readout_, state_);
    } catch (...) {
        listener_.FrameDecoded(measurement, false);
        throw;
    }
    listener_.FrameDecoded(measurement, true);
}

// ---- Serial ---------------------------------------------------------------------------------
//
// A serial frame reaches the readout through the same decoder as a USB frame: its nine data
// digits are laid out as a logger frame (see SerialDigitsToRxHex) and decoded in place of RxHex,
// which is put back afterwards, so a USB frame being collected there is neither decoded nor lost.

bool TLinkController::SerialConnected() const {
    return serial_->Connected();
}

void TLinkController::StartSerial() {
    // An error raised while a batch is handled is said; polling goes on.
    serial_->SetOnReceiveData([this](TCommPortDriver*, const uint8_t* data, int32_t size) {
        Said([&] { TakeSerialBytes(data, size); });
    });
    // A failed read is reported as a failed USB read is: a history line, the link shown down.
    serial_->SetOnReadError([this](TCommPortDriver*, const QString& reason) {
        Said([&] {
            listener_.HistoryLine(QStringLiteral("READ ERROR: ") + reason);
            CloseSerialPort();
            listener_.SerialLinkDown();
        });
    });
}

void TLinkController::TakeSerialBytes(const uint8_t* data, int32_t size) {
    std::exception_ptr firstError;
    for (int32_t i = 0; i < size; ++i) {
        const std::optional<TSerialFrame> frame = FeedSerialByte(serialDigits_, data[i]);
        if (!frame) {
            readout_.USBtxt = serialDigits_;
            continue;
        }
        state_.FrameText = frame->FrameText;
        readout_.USBtxt = state_.FrameText;
        if (!frame->Accepted)
            continue; // dropped without a message
        try {
            ShowSerialReading(frame->Digits);
        } catch (...) {
            if (!firstError)
                firstError = std::current_exception();
        }
    }
    listener_.FrameTextChanged();
    if (firstError)
        std::rethrow_exception(firstError);
}

void TLinkController::ShowSerialReading(const QByteArray& digits) {
    const QByteArray frame = SerialDigitsToRxHex(digits);

    // A frame whose digits the decoder cannot read (a letter where the unit, the sign or the
    // plotted value needs a digit) is dropped quietly: a meter sends several frames a second, and
    // an error box for each would bury the window. A trial decode on copies finds them before the
    // readout changes.
    TReadout trialReadout = readout_;
    TProgramState trialState = state_;
    trialState.RxHex = frame;
    try {
        ::DecodeFrame(listener_.DecodeSettings(), trialReadout, trialState);
    } catch (const EConvertError&) {
        return;
    }

    struct TRestoreRxHex {
        QByteArray& rxHex;
        QByteArray saved;
        ~TRestoreRxHex() { rxHex = std::move(saved); }
    } restore{state_.RxHex, std::exchange(state_.RxHex, frame)};
    DecodeFrame();
}

bool TLinkController::OpenSerialPort() {
    if (serial_->Connect())
        return true;
    listener_.Message(
        QStringLiteral("Cannot open %1: %2")
            .arg(QString::fromLatin1(ComPortName(serial_->ComPort())), serial_->ConnectError()));
    return false;
}

void TLinkController::CloseSerialPort() {
    serial_->Disconnect();
}

void TLinkController::StepSerialSpeed() {
    TComPortBaudRate next;
    switch (serial_->ComPortSpeed()) {
    case br1200:
    case br19200:
        next = br1200;
        break;
    case br9600:
        next = br19200;
        break;
    case br4800:
        next = br9600;
        break;
    case br2400:
        next = br4800;
        break;
    default:
        return;
    }
    serial_->SetComPortSpeed(next); // an open port changes at once, its queues discarded
    listener_.Message(QStringLiteral("Baud Rate:%1").arg(BaudRateValue(next)));
}
