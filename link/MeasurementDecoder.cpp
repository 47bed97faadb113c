#include "link/MeasurementDecoder.h"

namespace {

constexpr uint8_t kBlank = 0xA;
constexpr uint8_t kNoReading = 0xB;

// Byte n (1-based) of the frame, which the caller has checked is long enough.
uint8_t ByteAt(std::span<const uint8_t> frame, size_t n) {
    return frame[n - 1];
}

uint8_t LowDigit(std::span<const uint8_t> frame, size_t n) {
    return ByteAt(frame, n) & 0x0F;
}

// The tenths the three digits at bytes first..first+2 show, or none (see the header).
std::optional<int32_t> QuantityTenths(std::span<const uint8_t> frame, size_t first) {
    const uint8_t digits[3] = {LowDigit(frame, first), LowDigit(frame, first + 1),
                               LowDigit(frame, first + 2)};
    if (digits[1] == kNoReading || digits[2] == kBlank)
        return std::nullopt;
    int32_t tenths = 0;
    for (const uint8_t d : digits) {
        if (d == kBlank)
            continue;
        if (d > 9)
            return std::nullopt;
        tenths = tenths * 10 + d;
    }
    return tenths;
}

QString ByteText(uint8_t byte) {
    return QStringLiteral("0x") + QString::number(byte, 16).toUpper().rightJustified(2, u'0');
}

std::nullopt_t Refuse(QString* refusal, const QString& reason) {
    if (refusal)
        *refusal = reason;
    return std::nullopt;
}

} // namespace

std::optional<TMeasurement> DecodeMeasurement(std::span<const uint8_t> frame,
                                              TReceivedTime received, QString* refusal) {
    if (qsizetype(frame.size()) < kMeasurementFrameBytes) {
        return Refuse(refusal, QStringLiteral("the frame has %1 bytes; a reading needs %2")
                                   .arg(frame.size())
                                   .arg(kMeasurementFrameBytes));
    }
    const uint8_t unit = LowDigit(frame, 14);
    if (unit > 9) {
        return Refuse(refusal, QStringLiteral("byte 14 (unit and dew point) is no digit: %1")
                                   .arg(ByteText(ByteAt(frame, 14))));
    }
    const uint8_t sign = LowDigit(frame, 8);
    if (sign > 9) {
        return Refuse(
            refusal,
            QStringLiteral("byte 8 (sign) is no digit: %1").arg(ByteText(ByteAt(frame, 8))));
    }

    TMeasurement m;
    m.HumidityTenths = QuantityTenths(frame, 2);
    m.SecondTenths = QuantityTenths(frame, 5);
    if (m.SecondTenths && sign == 1)
        *m.SecondTenths = -*m.SecondTenths;
    m.Unit = unit <= 1 ? TDegreeUnit::Celsius : TDegreeUnit::Fahrenheit;
    m.Second = unit == 1 || unit == 3 ? TSecondQuantity::DewPoint : TSecondQuantity::Temperature;
    m.LoggerTimeA = ByteAt(frame, 16);
    m.LoggerTimeB = ByteAt(frame, 17);
    m.LoggerTimeShown = LowDigit(frame, 3) != kNoReading;
    m.Received = received;
    return m;
}

std::span<const uint8_t> FrameBytesOfHex(const QByteArray& hex, std::span<uint8_t> bytes) {
    const auto nibble = [](char c) { return uint8_t(c >= 'A' ? (c & ~0x20) - 'A' + 10 : c - '0'); };
    const size_t count = std::min(bytes.size(), size_t(hex.size() / 2));
    for (size_t k = 0; k < count; ++k)
        bytes[k] = uint8_t(nibble(hex[2 * k]) << 4 | nibble(hex[2 * k + 1]));
    return bytes.first(count);
}
