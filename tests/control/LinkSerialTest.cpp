// The serial side of the link controller without a window: the framing of received batches, the
// port on a pseudo-terminal standing in for the meter's line, and the errors said once.

#include "control/LinkTestSupport.h"
#include "serial/PseudoTerminal.h"
#include "support/CaseName.h"

#include "link/SerialFramer.h"
#include "serial/CommDriver.h"
#include "sim/SimHidBus.h"

#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace {

class LinkSerialTest : public ::testing::Test {
protected:
    LinkSerialTest() { link->StartSerial(); }

    // Hands the bytes to the port's receive handler in batches, as its polling would.
    void Receive(const QByteArray& bytes, qsizetype batchSize = 0) {
        if (batchSize <= 0)
            batchSize = bytes.size();
        TCommPortDriver& port = link->SerialPort();
        for (qsizetype at = 0; at < bytes.size(); at += batchSize) {
            const QByteArray batch = bytes.mid(at, batchSize);
            port.OnReceiveData()(&port, reinterpret_cast<const uint8_t*>(batch.constData()),
                                 int32_t(batch.size()));
        }
    }
    void UsePort(const QByteArray& path) {
        link->SerialPort().SetPortPathResolver(
            [path](TComPortNumber port) { return port == pnCOM2 ? path : QByteArray(); });
    }

    TSimHidBus bus; // no HID devices: the machine's stay out of it
    TLinkTold told;
    TProgramState state;
    TReadout readout;
    std::unique_ptr<TLinkController> link =
        std::make_unique<TLinkController>(told, state, readout, &bus);
};

struct TStreamCase {
    const char* name;
    QByteArray bytes;
    std::vector<int> humidities; // tenths of the readings decoded, in order
    QByteArray frameText;        // the last closed frame
    QByteArray waiting;          // digits of an unfinished frame
};

class LinkSerialStreamTest : public LinkSerialTest,
                             public ::testing::WithParamInterface<std::tuple<TStreamCase, int>> {};

TEST_P(LinkSerialStreamTest, FramesBecomeReadingsInOrderHoweverTheBatchesFall) {
    const auto& [stream, batchSize] = GetParam();
    Receive(stream.bytes, batchSize);
    EXPECT_EQ(told.Humidities(), stream.humidities);
    EXPECT_EQ(state.FrameText, stream.frameText);
    EXPECT_EQ(link->SerialDigits(), stream.waiting);
    EXPECT_EQ(readout.USBtxt, stream.waiting.isEmpty() ? stream.frameText : stream.waiting);
    EXPECT_TRUE(told.messages.isEmpty());
    EXPECT_EQ(told.incompleteFrames, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, LinkSerialStreamTest,
    ::testing::Combine(
        ::testing::Values(
            TStreamCase{"OneFrame", "\n123456789\r", {123}, "123456789DA", ""},
            TStreamCase{"ThreeFrames",
                        "\n453234000\r\n454234000\r\n455234000\r",
                        {453, 454, 455},
                        "455234000DA",
                        ""},
            // Joined in the middle of a frame: one rejected frame, then aligned.
            TStreamCase{"JoinedMidFrame", "234000\r\n455234000\r", {455}, "455234000DA", ""},
            // Unit digit "C", then sign digit "E": dropped quietly between two good ones.
            TStreamCase{"UndecodableBetweenGoodOnes",
                        "\n453234000\r\n1112220<0\r\n111222>00\r\n666777000\r",
                        {453, 666},
                        "666777000DA",
                        ""},
            TStreamCase{
                "UnfinishedFrameWaits", "\n453234000\r\n4532", {453}, "453234000DA", "A4532"},
            // A line that never ends a frame costs no more than the digit cap.
            TStreamCase{
                "EndlessLine", QByteArray(500, '1'), {}, "", QByteArray(kMaxSerialDigits, '1')}),
        ::testing::Values(0, 1, 3, 7)),
    [](const auto& c) {
        return CaseName(c.index, std::string(std::get<0>(c.param).name) + "_by_" +
                                     std::to_string(std::get<1>(c.param)));
    });

TEST_F(LinkSerialTest, AFailedReadingIsSaidOnceAndTheRestOfTheBatchIsStillRead) {
    int calls = 0;
    told.onFrame = [&] {
        if (++calls == 1)
            throw std::runtime_error("the table is full");
    };
    Receive("\n453234000\r\n454234000\r\n455234000\r");
    EXPECT_EQ(told.messages, QStringList{"the table is full"});
    EXPECT_EQ(told.Humidities(), (std::vector<int>{453, 454, 455}));
}

TEST_F(LinkSerialTest, ASerialFrameLeavesTheUsbFrameBeingCollected) {
    const QByteArray usbBytes = "023435333233343030303030303030303030";
    state.RxHex = usbBytes;
    Receive("\n111222000\r");
    EXPECT_EQ(state.RxHex, usbBytes);
    EXPECT_EQ(told.Humidities(), std::vector<int>{111});
}

TEST_F(LinkSerialTest, APortThatDoesNotOpenIsSaidOnce) {
    UsePort("/nonexistent/ttyRX47");
    EXPECT_FALSE(link->OpenSerialPort());
    EXPECT_FALSE(link->SerialConnected());
    EXPECT_EQ(told.messages,
              QStringList{"Cannot open COM2: No such file or directory (/nonexistent/ttyRX47)"});
}

TEST_F(LinkSerialTest, ReadingsArriveFromTheOpenPortInOrder) {
    TPseudoTerminal pty;
    ASSERT_TRUE(pty.Ok());
    UsePort(pty.slavePath);
    link->SerialPort().SetComPortPollingDelay(2);
    ASSERT_TRUE(link->OpenSerialPort());
    ASSERT_TRUE(pty.Send("\n4532"));
    ASSERT_TRUE(pty.Send("34000\r\n454234000\r"));
    ASSERT_TRUE(pty.Send("\n455234000\r"));
    EXPECT_TRUE(WaitUntil([&] { return told.frames.size() == 3; }));
    EXPECT_EQ(told.Humidities(), (std::vector<int>{453, 454, 455}));
    link->CloseSerialPort();
    EXPECT_FALSE(link->SerialConnected());
    EXPECT_TRUE(told.messages.isEmpty());
}

TEST_F(LinkSerialTest, ALineThatGoesAwayIsOneHistoryLineAndTheLinkDown) {
    auto pty = std::make_unique<TPseudoTerminal>();
    ASSERT_TRUE(pty->Ok());
    UsePort(pty->slavePath);
    link->SerialPort().SetComPortPollingDelay(2);
    ASSERT_TRUE(link->OpenSerialPort());
    pty.reset(); // the adapter is pulled: reads fail
    EXPECT_TRUE(WaitUntil([&] { return told.serialDowns == 1; }));
    EXPECT_FALSE(link->SerialConnected());
    EXPECT_EQ(told.HistoryCount("READ ERROR: "), 1);
    EXPECT_TRUE(told.messages.isEmpty());
}

struct TSpeedCase {
    TComPortBaudRate before;
    TComPortBaudRate after;
    const char* message; // null: none
};

class LinkSpeedTest : public LinkSerialTest, public ::testing::WithParamInterface<TSpeedCase> {};

TEST_P(LinkSpeedTest, TheSpeedStepsAndSaysSo) {
    link->SerialPort().SetComPortSpeed(GetParam().before);
    link->StepSerialSpeed();
    EXPECT_EQ(link->SerialPort().ComPortSpeed(), GetParam().after);
    EXPECT_EQ(told.messages, GetParam().message
                                 ? QStringList{QString::fromLatin1(GetParam().message)}
                                 : QStringList{});
}

INSTANTIATE_TEST_SUITE_P(Speeds, LinkSpeedTest,
                         ::testing::Values(TSpeedCase{br2400, br4800, "Baud Rate:4800"},
                                           TSpeedCase{br19200, br1200, "Baud Rate:1200"},
                                           TSpeedCase{br1200, br1200, "Baud Rate:1200"},
                                           TSpeedCase{br57600, br57600, nullptr}),
                         [](const auto& c) {
                             return CaseName(c.index,
                                             std::to_string(BaudRateValue(c.param.before)));
                         });

} // namespace
