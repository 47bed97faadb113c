#pragma once
// The window's links to the meter without the window: the USB link through the HID controller
// (the device list, the device objects it checks out, the reader of the connected one, the
// watchdog) and the serial port with its framing. What the user sees of them goes to a listener:
// the device list, the link going down, each decoded frame, the trace and history lines and the
// messages. Qt Core only; everything runs on the event thread.
//
// Deliveries: a device's reader hands each input report to the event thread and waits until the
// handler has returned. Stopping that reader (or releasing its device) from inside the delivery,
// or from a nested event loop such as a message box opened inside it, would wait for a reader
// that waits for us. Such stops, and device-list rebuilds, are therefore deferred until no
// delivery is running and then run from the event loop.

#include "base/ProgramState.h"
#include "link/FrameDecoder.h"
#include "link/Readout.h"
#include "link/UsbLink.h"
#include "records/Measurement.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class IHidPlatform;
class THidDevice;
class THidDeviceController;
class TCommPortDriver;

// What the user sees of the links, and the two settings the window holds for them. Every
// message, error or not, reaches the user through Message, once.
class ILinkListener {
public:
    virtual ~ILinkListener() = default;

    // ---- Settings read when they are used ----
    // The cable's serial speed that the feature report sets.
    virtual uint32_t LineBaudRate() { return 2400; }
    // The decimal separator and the plotted quantity of the readout's decode.
    virtual TDecodeSettings DecodeSettings() { return {}; }

    // ---- What the user sees ----
    // The device list was rebuilt: its lines and the line chosen (-1: none).
    virtual void DeviceListChanged(const QStringList& /*captions*/, int /*selectedRow*/) {}
    // The USB link is down (the Connect button goes up).
    virtual void UsbLinkDown() {}
    // The serial port closed on a failed read.
    virtual void SerialLinkDown() {}
    // A frame was decoded onto the readout: `measurement` is the frame's reading (none when its
    // bytes do not make one). `complete` false: the readout's decode stopped at a failing
    // conversion (the error follows to the caller); the readout shows what it got to.
    virtual void FrameDecoded(const std::optional<TMeasurement>& /*measurement*/,
                              bool /*complete*/) {}
    // The readout's frame texts (USBtxt, USBtxt1) changed.
    virtual void FrameTextChanged() {}
    // The readout's link images changed.
    virtual void ReadoutChanged() {}
    // A line of the history: reports sent, arrivals, removals, read and decode errors.
    virtual void HistoryLine(const QString& /*line*/) {}
    // A line of the trace of input reports with payload.
    virtual void TraceLine(const QString& /*line*/) {}
    // A message box: a failure, a hint, the speed set.
    virtual void Message(const QString& /*text*/) {}
};

class TLinkController : public QObject, private IUsbLinkHost {
    Q_OBJECT
public:
    // The listener, the state and the readout outlive the controller. The HID controller is built
    // on `platform` (null: the machine's) and lists the devices at once.
    TLinkController(ILinkListener& listener, TProgramState& state, TReadout& readout,
                    IHidPlatform* platform, QObject* parent = nullptr);
    ~TLinkController() override;

    // ---- USB: the device list ----
    const QStringList& DeviceCaptions() const { return captions_; }
    // The user chose a line of the device list (-1: none).
    void SelectRow(int row) { selectedRow_ = row; }
    int SelectedRow() const { return selectedRow_; }
    // The device of the chosen line, or null.
    THidDevice* SelectedDevice() const;
    // The device the last step acted on, or null.
    THidDevice* CurrentDevice() const { return currentDevice_; }
    bool IsListedDevice(const THidDevice* device) const;
    // A report of a listed device is being handled (nested deliveries count).
    bool InDelivery() const { return deliveryDepth_ > 0; }
    THidDeviceController& Hid() { return *hid_; }

    // ---- USB: the HID controller's events (the window's HidCtl* handlers) ----
    bool Enumerate(THidDevice* hidDev, int32_t idx);
    void DeviceChange();
    void Arrival(THidDevice* hidDev);
    void Removal(THidDevice* hidDev);
    void DeviceDataError(THidDevice* hidDev, uint32_t error);
    // One input report as a reader delivers it.
    void TakeReport(THidDevice* hidDev, uint8_t reportId, const uint8_t* data, uint16_t size);

    // ---- USB: commands ----
    // Connect (true) or disconnect (false), as the Connect button pressed or released.
    bool Press(bool connect);
    // Stops the reader of the chosen line's device; false when that device cannot read (the
    // Read button goes up), true otherwise, also when no line is chosen.
    bool StopReaderOfSelected();
    void SendFeatureReport();
    void SendCommand(uint8_t command);
    void SendDataReport();
    // The link watchdog, every 10 ms.
    void WatchdogTick();

    // ---- The readout ----
    // Decodes the frame in State.RxHex onto the readout; the listener hears FrameDecoded. A
    // conversion that fails raises EConvertError after the listener heard of the part decoded.
    void DecodeFrame();

    // ---- Serial ----
    TCommPortDriver& SerialPort() { return *serial_; }
    bool SerialConnected() const;
    // Digits of the frame being received.
    const QByteArray& SerialDigits() const { return serialDigits_; }
    // Installs the port's receive and read-error handlers.
    void StartSerial();
    // A received batch: framed, each accepted frame decoded. An error of one reading is raised
    // once the batch is done, so it does not cost the frames after it.
    void TakeSerialBytes(const uint8_t* data, int32_t size);
    // An accepted frame's nine data digits as a reading through the frame decoder; a frame the
    // decoder cannot read is dropped quietly.
    void ShowSerialReading(const QByteArray& digits);
    // Connects the port; one that does not open is said ("Cannot open COM2: ...").
    bool OpenSerialPort();
    void CloseSerialPort();
    // 2400 -> 4800 -> 9600 -> 19200 -> 1200, which stays; says the speed set. Other speeds do not
    // step and say nothing.
    void StepSerialSpeed();

private:
    // IUsbLinkHost
    THidDevice* SelectLinkDevice() override;
    THidDevice* LinkDevice() override { return currentDevice_; }
    void StopSelectedReader() override { StopReaderOfSelected(); }
    void StartReader(THidDevice& device) override;
    void StopReader(THidDevice* device) override { RequestReaderStop(device); }
    uint32_t LineBaudRate() override { return listener_.LineBaudRate(); }
    void ReleaseLink() override;
    void ShowMessage(const QString& text) override { listener_.Message(text); }
    void DecodeFailed(const QString& message) override;
    bool UseFrame() override;
    void ReportSent(const QByteArray& trace) override;
    void PayloadReceived(const QByteArray& trace) override;
    void FrameClosed() override { listener_.FrameTextChanged(); }
    void FrameCleared() override { listener_.FrameTextChanged(); }
    void LinkImagesChanged() override { listener_.ReadoutChanged(); }

    void RequestReaderStop(THidDevice* device);
    void PostDeferredLinkWork();
    void RunDeferredLinkWork();
    void ShowAccessHintOnce();
    void ReleaseDevices();
    // Runs work posted to the event loop; what it raises is said once.
    template <class F> void Said(F&& work);

    ILinkListener& listener_;
    TProgramState& state_;
    TReadout& readout_;
    TUsbLink usbLink_;

    // The checked-out device object of each list line, in line order (null when the check-out
    // failed). Released before the HID controller goes.
    std::vector<std::unique_ptr<THidDevice>> devices_;
    QStringList captions_;
    bool releasing_ = false;  // deliveries that come while the devices are released are dropped
    uint64_t generation_ = 0; // rises with every release: older device pointers are stale
    int selectedRow_ = -1;
    THidDevice* currentDevice_ = nullptr;
    bool usbPressed_ = false; // the Connect button is down
    int deliveryDepth_ = 0;
    std::vector<std::pair<THidDevice*, uint64_t>> pendingReaderStops_;
    bool deviceChangePending_ = false;
    bool deferredWorkPosted_ = false;
    bool accessHintShown_ = false;
    std::unique_ptr<THidDeviceController> hid_;

    std::unique_ptr<TCommPortDriver> serial_;
    QByteArray serialDigits_;
};
