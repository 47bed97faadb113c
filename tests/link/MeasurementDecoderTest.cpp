// The measurement of a frame, from its bytes: every class of frame the readout tells apart, the
// refusals with their reasons, and agreement with the readout's own texts on every digit value.

#include "link/MeasurementDecoder.h"
#include "base/Exceptions.h"
#include "link/FrameDecoder.h"
#include "records/ReadingValues.h"

#include <array>
#include <gtest/gtest.h>

namespace {

// A 19-byte frame: humidity digits in bytes 2-4, the second figure in 5-7, sign 8, unit 14, time
// 16 and 17, CR LF. Digit bytes carry 0x30 in their high bits, as the logger sends them.
QByteArray FrameBytes(uint8_t h3, uint8_t h2, uint8_t h1, uint8_t t3, uint8_t t2, uint8_t t1,
                      uint8_t sign, uint8_t unit, uint8_t timeA = 0x05, uint8_t timeB = 0x3B) {
    QByteArray bytes(19, '\x30');
    bytes[0] = 0x02;
    const uint8_t digits[] = {h3, h2, h1, t3, t2, t1, sign};
    for (int i = 0; i < 7; ++i)
        bytes[1 + i] = char(0x30 | digits[i]);
    bytes[13] = char(0x30 | unit);
    bytes[15] = char(timeA);
    bytes[16] = char(timeB);
    bytes[17] = 0x0D;
    bytes[18] = 0x0A;
    return bytes;
}

constexpr TReceivedTime kDecodedAt = 1796898005123;

struct TMeasurementCase {
    const char* name;
    QByteArray frame;
    std::optional<int32_t> humidity, second;
    TSecondQuantity quantity;
    TDegreeUnit unit;
    const char* loggerTime;
};

const auto kT = TSecondQuantity::Temperature;
const auto kD = TSecondQuantity::DewPoint;
const auto kC = TDegreeUnit::Celsius;
const auto kF = TDegreeUnit::Fahrenheit;
const auto kNone = std::nullopt;

class MeasurementDecoderTest : public ::testing::TestWithParam<TMeasurementCase> {};

TEST_P(MeasurementDecoderTest, DecodesTheFrame) {
    const TMeasurementCase& c = GetParam();
    QString refusal;
    const auto m = DecodeMeasurement(c.frame, kDecodedAt, &refusal);
    ASSERT_TRUE(m) << refusal.toStdString();
    EXPECT_EQ(m->HumidityTenths, c.humidity);
    EXPECT_EQ(m->SecondTenths, c.second);
    EXPECT_EQ(m->Second, c.quantity);
    EXPECT_EQ(m->Unit, c.unit);
    EXPECT_EQ(m->LoggerTimeText(), c.loggerTime);
    EXPECT_EQ(m->Received, kDecodedAt);
    // A dew-point reading never carries a temperature, nor a temperature reading a dew point.
    EXPECT_EQ(m->Temperature().has_value(), c.second && c.quantity == kT);
    EXPECT_EQ(m->DewPoint().has_value(), c.second && c.quantity == kD);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, MeasurementDecoderTest,
    ::testing::Values(
        TMeasurementCase{"plain", FrameBytes(4, 5, 3, 2, 3, 4, 0, 0), 453, 234, kT, kC, "05:59"},
        TMeasurementCase{"blank_tens", FrameBytes(0xA, 5, 3, 0xA, 0, 7, 0, 0), 53, 7, kT, kC, "05:59"},
        TMeasurementCase{"blank_tens_and_units", FrameBytes(0xA, 0xA, 3, 2, 3, 4, 0, 0), 3, 234, kT, kC, "05:59"},
        TMeasurementCase{"blank_tenths_is_no_number", FrameBytes(4, 5, 0xA, 2, 3, 0xA, 0, 0), kNone, kNone, kT, kC,
              "05:59"},
        TMeasurementCase{"all_blank_is_no_number", FrameBytes(0xA, 0xA, 0xA, 2, 3, 4, 0, 0), kNone, 234, kT, kC,
              "05:59"},
        TMeasurementCase{"no_humidity_hides_the_time", FrameBytes(4, 0xB, 3, 2, 3, 4, 0, 0), kNone, 234, kT, kC,
              "00:00"},
        TMeasurementCase{"no_temperature", FrameBytes(4, 5, 3, 2, 0xB, 4, 1, 0), 453, kNone, kT, kC, "05:59"},
        TMeasurementCase{"negative", FrameBytes(4, 5, 3, 2, 3, 4, 1, 0), 453, -234, kT, kC, "05:59"},
        TMeasurementCase{"other_sign_digits_are_positive", FrameBytes(4, 5, 3, 2, 3, 4, 9, 0), 453, 234, kT, kC,
              "05:59"},
        TMeasurementCase{"negative_zero", FrameBytes(4, 5, 3, 0xA, 0, 0, 1, 0), 453, 0, kT, kC, "05:59"},
        TMeasurementCase{"dew_point_celsius", FrameBytes(4, 5, 3, 0xA, 8, 7, 0, 1), 453, 87, kD, kC, "05:59"},
        TMeasurementCase{"fahrenheit", FrameBytes(4, 5, 3, 7, 1, 2, 0, 2), 453, 712, kT, kF, "05:59"},
        TMeasurementCase{"dew_point_fahrenheit", FrameBytes(4, 5, 3, 4, 7, 1, 1, 3), 453, -471, kD, kF, "05:59"},
        TMeasurementCase{"unit_digits_above_3_are_fahrenheit", FrameBytes(4, 5, 3, 2, 3, 4, 0, 9), 453, 234, kT,
              kF, "05:59"},
        TMeasurementCase{"letters_in_digits_are_no_number", FrameBytes(4, 0xC, 3, 0xB, 3, 4, 0, 0), kNone, kNone,
              kT, kC, "05:59"},
        TMeasurementCase{"whole_time_bytes", FrameBytes(4, 5, 3, 2, 3, 4, 0, 0, 0xFF, 0x00), 453, 234, kT, kC,
              "255:00"},
        TMeasurementCase{"high_bits_of_digits_ignored", [] {
                  QByteArray f = FrameBytes(4, 5, 3, 2, 3, 4, 1, 1);
                  f[1] = char(0xF4);
                  f[7] = char(0x81);
                  f[13] = char(0xE1);
                  return f;
              }(),
              453, -234, kD, kC, "05:59"},
        TMeasurementCase{"seventeen_bytes_are_enough", FrameBytes(4, 5, 3, 2, 3, 4, 0, 0).left(17), 453, 234, kT,
              kC, "05:59"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(MeasurementDecoder, RefusesWhatTheReadoutStopsAtWithTheReason) {
    const struct {
        QByteArray frame;
        const char* reason;
    } cases[] = {
        {QByteArray(), "the frame has 0 bytes; a reading needs 17"},
        {FrameBytes(4, 5, 3, 2, 3, 4, 0, 0).left(16), "the frame has 16 bytes; a reading needs 17"},
        {FrameBytes(4, 5, 3, 2, 3, 4, 0, 0xC), "byte 14 (unit and dew point) is no digit: 0x3C"},
        {FrameBytes(4, 5, 3, 2, 3, 4, 0xA, 0), "byte 8 (sign) is no digit: 0x3A"},
    };
    for (const auto& c : cases) {
        QString refusal;
        EXPECT_EQ(DecodeMeasurement(c.frame, kDecodedAt, &refusal), std::nullopt);
        EXPECT_EQ(refusal, QString::fromLatin1(c.reason));
        EXPECT_EQ(DecodeMeasurement(c.frame, kDecodedAt), std::nullopt); // the reason is optional
    }
}

// Every digit value in every digit position, sign and unit: the measurement says what the
// readout's texts say, the readout's decode stops only where the measurement is refused or the
// plotted quantity is no number, and the logger time is the readout's time text.
// (ParseReadingNumber reads the texts here only to check against them.)
TEST(MeasurementDecoder, AgreesWithTheReadoutOnEveryDigit) {
    for (uint8_t position = 0; position < 8; ++position) {
        for (uint8_t value = 0; value < 16; ++value) {
            uint8_t d[8] = {4, 5, 3, 2, 3, 4, 0, 0};
            d[position] = value;
            const QByteArray frame = FrameBytes(d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7]);
            SCOPED_TRACE(frame.toHex().toStdString());
            const auto m = DecodeMeasurement(frame, kDecodedAt);
            for (const bool plotTemperature : {false, true}) {
                TProgramState state;
                state.RxHex = frame.toHex().toUpper();
                TReadout readout;
                bool stopped = false;
                try {
                    DecodeFrame({".", plotTemperature}, readout, state);
                } catch (const EConvertError&) {
                    stopped = true;
                }
                const auto plotted =
                    m ? (plotTemperature ? m->SecondTenths : m->HumidityTenths) : std::nullopt;
                if (!m) {
                    EXPECT_TRUE(stopped);
                    continue;
                }
                if (stopped) {
                    // Only a plotted quantity that is no number (and has a reading) stops it.
                    EXPECT_EQ(plotted, std::nullopt);
                    continue;
                }
                // A blank tenths digit is where the readout's texts and its chart disagree ("45."
                // is 45 as text, 4.5 as a chart point): the measurement says no number.
                const auto humidity =
                    d[2] == 0xA ? std::nullopt : ParseReadingNumber(state.HumidityText);
                const auto second =
                    d[5] == 0xA ? std::nullopt : ParseReadingNumber(state.TemperatureText);
                EXPECT_EQ(m->Humidity(), humidity) << state.HumidityText.constData();
                EXPECT_EQ(m->SecondValue(), second) << state.TemperatureText.constData();
                EXPECT_EQ(m->LoggerTimeText(), readout.LCDTime);
                EXPECT_EQ(m->Second == TSecondQuantity::DewPoint, IsDewPoint(state.UnitText));
                EXPECT_EQ(m->Unit == TDegreeUnit::Fahrenheit,
                          UnitOf(state.UnitText) == TTemperatureUnit::Fahrenheit);
            }
        }
    }
}

// The link holds a frame as hexadecimal text; its bytes come back whole, and no more than fit.
TEST(MeasurementDecoder, FrameBytesBackFromTheLinksText) {
    const QByteArray frame = FrameBytes(4, 5, 3, 2, 3, 4, 1, 3, 0xFF, 0xA0);
    std::array<uint8_t, 64> buffer{};
    const auto bytes = FrameBytesOfHex(frame.toHex().toUpper(), buffer);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())),
              frame);
    EXPECT_EQ(DecodeMeasurement(bytes, kDecodedAt), DecodeMeasurement(frame, kDecodedAt));
    std::array<uint8_t, 4> small{};
    EXPECT_EQ(FrameBytesOfHex("0A0B0C0D0E0F", small).size(), 4u);
    EXPECT_EQ(small[3], 0x0D);
    EXPECT_EQ(FrameBytesOfHex("0A0", small).size(), 1u);
}

} // namespace
