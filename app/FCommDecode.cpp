// Frame decoding onto the LCD readout: the link controller decodes, the window shows.

#include "app/TFCOMM.h"

#include "app/LabWindowTools.h"
#include "control/LinkController.h"

void TFCOMM::LcdDisplay55(int /*unused*/) {
    Link->DecodeFrame(); // ShowDecodedFrame follows
}

void TFCOMM::ShowDecodedFrame(const std::optional<TMeasurement>& measurement, bool complete) {
    LastMeasurement = measurement;
    LastMeasurementOffered = false;
    // The readout labels show whatever the decode set, also when it stops at a failing conversion.
    ShowReadout();
    if (!complete)
        return;
    if (TLabWindowTools* lab = LabTools())
        lab->ReadingDecoded();
    AlarmReading();
    INDataToTable();
}

TLabWindowTools* TFCOMM::LabTools() const {
    return findChild<TLabWindowTools*>(QStringLiteral("LabWindowTools"),
                                       Qt::FindDirectChildrenOnly);
}
