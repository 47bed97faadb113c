// The USB side of the link controller without a window: the HID transport with its real reader
// thread on the simulated bus, the simulated cable and its logger.

#include "control/LinkTestSupport.h"
#include "support/CaseName.h"
#include "support/WaitUntil.h"

#include "hid/HidAccessHint.h"
#include "hid/HidControllerClass.h"
#include "sim/SimCableOnBus.h"
#include "sim/SimRx47Logger.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <thread>

namespace {

const QString kNotConnected =
    QStringLiteral("USB interface cable is not securely connected, please check and re-try.");
const QString kNotAnswering = QStringLiteral(
    "USB interface cable is securely connected, please check if the meter is ready.");

QByteArray FrameOf(int humidityTenths) {
    TSimReading reading;
    reading.humidityTenths = humidityTenths;
    reading.temperatureTenths = 234;
    return TSimRx47Logger::EncodeFrame(reading);
}

QStringList Hex(const std::vector<QByteArray>& reports) {
    QStringList out;
    for (const QByteArray& report : reports)
        out << QString::fromLatin1(report.toHex(' ').toUpper());
    return out;
}

const QString kStart = QStringLiteral("00 01 5A 00 00 00 00 00 00");
const QString kNext = QStringLiteral("00 01 02 00 00 00 00 00 00");

// Lets queued work run for a moment (only to give a wrong reaction its chance).
void Settle() {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 100)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

class LinkUsbTest : public ::testing::Test {
protected:
    void TearDown() override {
        link.reset(); // its devices use the bus
        bus.reset();
    }
    std::shared_ptr<TSimSerialCable> PlugCable() {
        auto model = std::make_shared<TSimSerialCable>();
        ids.push_back(bus->Plug(SimCableInterface(model)));
        return model;
    }
    void Make() { link = std::make_unique<TLinkController>(told, state, readout, bus.get()); }
    void ConnectOneCable() {
        cable = PlugCable();
        cable->SetFrameBudget(0); // the test sends the frames
        Make();
        ASSERT_TRUE(link->Press(true));
        ASSERT_TRUE(WaitUntil([&] { return Reading(); }));
    }
    bool Reading() const { return link->CurrentDevice() && link->CurrentDevice()->HasReader(); }

    std::unique_ptr<TSimHidBus> bus = std::make_unique<TSimHidBus>();
    std::vector<uint32_t> ids;
    std::shared_ptr<TSimSerialCable> cable;
    TLinkTold told;
    TProgramState state;
    TReadout readout;
    std::unique_ptr<TLinkController> link;
};

TEST_F(LinkUsbTest, FramesAreDecodedInOrderEachAnsweredByOneRequest) {
    ConnectOneCable();
    const std::vector<int> sent{453, 454, 0, 999, 455};
    for (int humidity : sent)
        cable->SendFrame(FrameOf(humidity));
    ASSERT_TRUE(WaitUntil([&] { return told.frames.size() == sent.size(); }));
    ASSERT_TRUE(WaitUntil([&] { return cable->OutputReports().size() == sent.size() + 1; }));
    Settle();

    EXPECT_EQ(told.Humidities(), sent);
    EXPECT_EQ(told.incompleteFrames, 0);
    EXPECT_EQ(Hex(cable->OutputReports()),
              (QStringList{kStart, kNext, kNext, kNext, kNext, kNext}));
    EXPECT_EQ(Hex(cable->FeatureReports()), QStringList{"00 60 09 00 00 03 00 00 00 00"});
    EXPECT_EQ(told.trace.size(), 3 * int(sent.size())); // 7 + 7 + 5 payload bytes a frame
    EXPECT_EQ(state.HumidityText, "45.5%RH");
    EXPECT_EQ(readout.USBtxt, "DA");
    EXPECT_EQ(told.usbDowns, 0);
    EXPECT_TRUE(told.messages.isEmpty());
}

TEST_F(LinkUsbTest, TheListenersLineSpeedGoesIntoTheFeatureReport) {
    cable = PlugCable();
    Make();
    told.baudRate = 9600;
    link->SendFeatureReport();
    EXPECT_EQ(Hex(cable->FeatureReports()), QStringList{"00 80 25 00 00 03 00 00 00 00"});
    EXPECT_EQ(told.history, QStringList{"80 25 00 00 03 00 00 00 00 "});
}

// ---- The device list

struct TListCase {
    const char* name;
    std::vector<TSimHidInterface> plugged; // in plug order
    QStringList captions;
    int selected;
};

TSimHidInterface CableWith(std::optional<std::u16string> serial) {
    TSimCableOptions options;
    options.serial = std::move(serial);
    return SimCableInterface(std::make_shared<TSimSerialCable>(), options);
}

TSimHidInterface Nameless() {
    TSimHidInterface other;
    other.product = u"";
    other.vendorId = 0x1234;
    other.productId = 0xABCD;
    other.inputReportLength = 9;
    return other;
}

class LinkDeviceListTest : public LinkUsbTest, public ::testing::WithParamInterface<TListCase> {};

TEST_P(LinkDeviceListTest, TheLastPlainCableLineIsChosen) {
    for (const TSimHidInterface& plugged : GetParam().plugged)
        bus->Plug(plugged);
    Make();
    EXPECT_EQ(told.listChanges, 1);
    EXPECT_EQ(told.captions, GetParam().captions);
    EXPECT_EQ(told.selectedRow, GetParam().selected);
    EXPECT_EQ(link->SelectedRow(), GetParam().selected);
    EXPECT_EQ(link->SelectedDevice() != nullptr, GetParam().selected >= 0);
}

INSTANTIATE_TEST_SUITE_P(
    Buses, LinkDeviceListTest,
    ::testing::Values(TListCase{"Empty", {}, {}, -1},
                      TListCase{"OneCable", {CableWith(std::nullopt)}, {"USB to Serial"}, 0},
                      TListCase{"TwoCables",
                                {CableWith(std::nullopt), CableWith(std::nullopt)},
                                {"USB to Serial", "USB to Serial"},
                                1},
                      TListCase{"CableWithASerialNumber",
                                {CableWith(u"0042")},
                                {"USB to Serial (Serial=0042)"},
                                -1},
                      TListCase{"NamelessDeviceBeforeACable",
                                {Nameless(), CableWith(std::nullopt)},
                                {"Device VID=1234 PID=ABCD", "USB to Serial"},
                                1}),
    [](const auto& c) { return CaseName(c.index, c.param.name); });

// ---- Unplug, errors and messages: each said once

TEST_F(LinkUsbTest, UnplugWhileConnectedIsSaidOnceAndTheLinkIsDown) {
    ConnectOneCable();
    bus->Unplug(ids[0]);
    ASSERT_TRUE(WaitUntil([&] { return told.captions.isEmpty() && told.listChanges == 2; }));
    Settle();
    EXPECT_EQ(told.HistoryCount("Removal of USB to Serial"), 1);
    EXPECT_GE(told.usbDowns, 1);
    EXPECT_TRUE(told.messages.isEmpty());
    EXPECT_EQ(link->CurrentDevice(), nullptr);
    EXPECT_EQ(link->SelectedRow(), -1);

    // Back again: listed and chosen, not reconnected by itself.
    ids.push_back(bus->Plug(SimCableInterface(cable)));
    ASSERT_TRUE(WaitUntil([&] { return told.selectedRow == 0; }));
    EXPECT_EQ(told.HistoryCount("Arrival of USB to Serial"), 1);
    EXPECT_EQ(Hex(cable->OutputReports()), QStringList{kStart});
}

TEST_F(LinkUsbTest, ConnectWithoutACableIsSaidOnce) {
    Make();
    EXPECT_FALSE(link->Press(true));
    EXPECT_EQ(told.messages, QStringList{kNotConnected});
    EXPECT_EQ(told.usbDowns, 1);
    EXPECT_TRUE(told.history.isEmpty());
}

struct TSilenceCase {
    int emptyReports;
    bool givesUp;
};

class LinkWatchdogTest : public LinkUsbTest, public ::testing::WithParamInterface<TSilenceCase> {};

TEST_P(LinkWatchdogTest, ASilentLoggerIsSaidOnce) {
    ConnectOneCable();
    cable->InjectEmptyReports(GetParam().emptyReports);
    ASSERT_TRUE(WaitUntil([&] { return state.EmptyReports == GetParam().emptyReports; }));
    for (int i = 0; i < 12; ++i)
        link->WatchdogTick();
    if (GetParam().givesUp) {
        EXPECT_EQ(told.messages, QStringList{kNotAnswering});
        EXPECT_EQ(told.usbDowns, 1);
        EXPECT_TRUE(WaitUntil([&] { return !Reading(); }));
    } else {
        EXPECT_TRUE(told.messages.isEmpty());
        EXPECT_EQ(told.usbDowns, 0);
        EXPECT_TRUE(Reading());
    }
    EXPECT_FALSE(readout.CONokVisible);
}

INSTANTIATE_TEST_SUITE_P(Counts, LinkWatchdogTest,
                         ::testing::Values(TSilenceCase{3000, true}, TSilenceCase{2999, false}),
                         [](const auto& c) {
                             return CaseName(c.index, std::to_string(c.param.emptyReports));
                         });

TEST_F(LinkUsbTest, UndecodableFrameEndsTheLinkWithOneHistoryLineAndOnePressRecovers) {
    cable = PlugCable();
    cable->SetFrameBudget(2);
    cable->InjectFault(TSimFrameFault::Undecodable);
    Make();
    link->Press(true);
    ASSERT_TRUE(WaitUntil([&] { return told.usbDowns == 1 && !Reading(); }));
    Settle();
    EXPECT_EQ(told.HistoryCount("DECODE ERROR: "), 1);
    EXPECT_EQ(told.incompleteFrames, 1); // the readout showed what it got to
    EXPECT_TRUE(told.frames.empty());
    EXPECT_TRUE(told.messages.isEmpty());
    EXPECT_EQ(Hex(cable->OutputReports()), QStringList{kStart}); // the failed one is not answered

    link->Press(true);
    ASSERT_TRUE(WaitUntil([&] { return told.frames.size() == 1; }));
    EXPECT_TRUE(Reading());
    EXPECT_EQ(told.HistoryCount("DECODE ERROR: "), 1);
}

// The window's work on a frame fails (a full disk, a table that cannot grow). The next frame is
// already read, waiting for the event thread, when the stop of the reader runs: the stop delivers
// what waits, and a link that is down must not handle it.
TEST_F(LinkUsbTest, AFailureWhileTheFrameIsShownEndsTheLinkOnceAndStopsTheReader) {
    ConnectOneCable();
    std::atomic<int> handedOut = 0;
    cable->SetDeliveryHook([&](const QByteArray&) { ++handedOut; });
    told.onFrame = [&] {
        if (told.frames.size() == 1) {
            const int before = handedOut;
            cable->SendFrame(FrameOf(454));
            THidDevice* device = link->CurrentDevice();
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while ((handedOut < before + 3 || !device->ReaderDeliveryPending()) &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            EXPECT_TRUE(device->ReaderDeliveryPending());
        }
        throw std::runtime_error("disk full");
    };
    cable->SendFrame(FrameOf(453));
    ASSERT_TRUE(WaitUntil([&] { return !Reading(); }));
    Settle();
    EXPECT_EQ(told.history.filter("DECODE ERROR").join('|').toStdString(),
              "DECODE ERROR: disk full");
    EXPECT_EQ(told.Humidities(), std::vector<int>{453});
    EXPECT_EQ(told.usbDowns, 1);
    EXPECT_TRUE(told.messages.isEmpty());
    EXPECT_EQ(Hex(cable->OutputReports()), QStringList{kStart});
}

TEST_F(LinkUsbTest, ACableRefusedForLackOfPermissionIsNamedOncePerRun) {
    TSimHidInterface refused = SimCableInterface(std::make_shared<TSimSerialCable>());
    refused.openFailure = TSimOpenFailure::ReadWrite;
    uint32_t id = bus->Plug(refused);
    Make();
    EXPECT_TRUE(told.messages.isEmpty()); // said from the event loop, not while being made
    ASSERT_TRUE(WaitUntil([&] { return told.messages.size() == 1; }));
    EXPECT_EQ(told.messages[0], HidAccessDeniedMessage(TSimHidBus::PathOf(id)));

    bus->Unplug(id);
    ASSERT_TRUE(WaitUntil([&] { return told.captions.isEmpty(); }));
    id = bus->Plug(refused);
    ASSERT_TRUE(WaitUntil([&] { return told.selectedRow == 0; }));
    link->Press(true); // a cable it cannot read: no reader, no word
    Settle();
    EXPECT_EQ(told.messages.size(), 1u);
    EXPECT_FALSE(link->CurrentDevice()->HasReader());
}

// ---- Deliveries: one at a time, stops deferred until the delivery has returned

TEST_F(LinkUsbTest, DisconnectFromInsideADeliveryStopsTheReaderAfterIt) {
    ConnectOneCable();
    bool readerInside = false;
    told.onFrame = [&] {
        EXPECT_TRUE(link->InDelivery());
        link->Press(false); // the user's disconnect from a nested event loop
        readerInside = link->CurrentDevice()->HasReader();
    };
    cable->SendFrame(FrameOf(453));
    ASSERT_TRUE(WaitUntil([&] { return told.frames.size() == 1; }));
    ASSERT_TRUE(WaitUntil([&] { return !Reading(); }));
    EXPECT_TRUE(readerInside); // stopping it inside would wait for itself
    EXPECT_FALSE(link->InDelivery());
    // The disconnect's command 2, then the answer to the frame.
    EXPECT_EQ(Hex(cable->OutputReports()), (QStringList{kStart, kNext, kNext}));
    EXPECT_TRUE(told.messages.isEmpty());
}

TEST_F(LinkUsbTest, DeviceChangeInsideADeliveryRebuildsTheListAfterIt) {
    ConnectOneCable();
    int listChangesInside = -1;
    told.onFrame = [&] {
        link->DeviceChange();
        listChangesInside = told.listChanges;
    };
    cable->SendFrame(FrameOf(453));
    ASSERT_TRUE(WaitUntil([&] { return told.listChanges == 2; }));
    EXPECT_EQ(listChangesInside, 1);
    EXPECT_EQ(told.usbDowns, 1); // the rebuild released the reading device
    EXPECT_FALSE(Reading());
    EXPECT_EQ(told.selectedRow, 0);
}

TEST_F(LinkUsbTest, GoingWhileReadingStopsTheReader) {
    cable = PlugCable();
    Make();
    link->Press(true); // unlimited frames: deliveries are pending when the controller goes
    ASSERT_TRUE(WaitUntil([&] { return cable->FramesSent() > 20; }));
    link.reset();
    const int sent = cable->FramesSent();
    Settle();
    EXPECT_EQ(cable->FramesSent(), sent);
}

} // namespace
