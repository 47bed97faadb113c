// Frame decoding onto the LCD readout.

#include "app/TFCOMM.h"

#include "link/FrameDecoder.h"
#include "link/MeasurementDecoder.h"
#include "link/ReportAssembly.h"

#include <QCheckBox>
#include <array>

void TFCOMM::LcdDisplay55(int /*unused*/) {
    TDecodeSettings settings;
    settings.DecimalSep = DecimalSep;
    settings.PlotTemperature = RHORTEMP->isChecked();
    // The same frame's measurement, from its bytes: a frame the readout's decode accepts always
    // has one; a frame it stops at has none (or, stopped at its chart digits, the one it shows).
    std::array<uint8_t, kMaxFramePayload> bytes;
    LastMeasurement = DecodeMeasurement(FrameBytesOfHex(State.RxHex, bytes), ReceivedNow());
    LastMeasurementOffered = false;
    // The readout labels show whatever the decode set, also when it stops at a failing conversion.
    try {
        DecodeFrame(settings, Readout, State);
    } catch (...) {
        ShowReadout();
        throw;
    }
    ShowReadout();
    AlarmReading();
    INDataToTable();
}
