#pragma once
// The measurement of one logger frame, decoded from the frame's bytes (numbered from 1 below; only
// the low four bits of a digit byte count):
//   2-4   humidity tens, units, tenths        5-7  second figure tens, units, tenths
//   8     sign of the second figure: 1 = negative, any other digit positive
//   14    v <= 1 Celsius, v >= 2 Fahrenheit; v = 1 or 3: the second figure is a dew point
//   16,17 the logger's two time fields (whole bytes)
//
// A digit is 0-9, or 0xA for a blank position. A quantity has no value when the logger shows no
// reading for it (0xB in its units digit, "----" / "--.-" on the readout) and also when its digits
// are no number: another letter, a blank tenths digit, or all three blank. Blanks elsewhere are
// dropped, as the readout drops them ("A 5 3" is 5.3). The time is shown unless the humidity
// has no reading (the readout then shows "00:00").
//
// Refused (nullopt, with the reason): a frame too short to hold the time fields (17 bytes), and a
// unit or sign byte that is no decimal digit. These are the frames the readout's decode stops at
// whatever it plots, so a frame the readout accepts always has a measurement.

#include "records/Measurement.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <span>

// The fewest bytes a frame needs for a measurement.
inline constexpr qsizetype kMeasurementFrameBytes = 17;

std::optional<TMeasurement> DecodeMeasurement(std::span<const uint8_t> frame,
                                              TReceivedTime received, QString* refusal = nullptr);

// The frame's bytes back from the link's hexadecimal text (two upper-case digits a byte, as
// RxHex holds them), into `bytes` without allocating; the span covers the bytes written (at most
// bytes.size(); a text of odd length ends at its last whole byte).
std::span<const uint8_t> FrameBytesOfHex(const QByteArray& hex, std::span<uint8_t> bytes);

// The same over a frame held as bytes in a QByteArray.
inline std::optional<TMeasurement>
DecodeMeasurement(const QByteArray& frame, TReceivedTime received, QString* refusal = nullptr) {
    return DecodeMeasurement(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(frame.constData()),
                                 size_t(frame.size())),
        received, refusal);
}
