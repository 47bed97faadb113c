#pragma once
// What --simulate puts under either program: a simulated HID bus with the simulated "USB to
// Serial" cable plugged in (or several, each in a USB port of its own: 1-1.1, 1-1.2, ...), its
// logger making readings or replaying the frames of a file (at the end of the file the logger
// falls silent). The replay's "unplug SECONDS" lines pull the cable out for that long.

#include "sim/SimHidBus.h"
#include "sim/SimPluggedCable.h"
#include "sim/SimSerialCable.h"

#include <QString>
#include <memory>
#include <vector>

struct TSimulatedCableBus {
    // Null when the replay file could not be read (`error` says why). The bus must outlive every
    // controller and device made on it.
    std::unique_ptr<TSimHidBus> bus;
    std::shared_ptr<TSimSerialCable> cable;               // the first cable
    std::vector<std::unique_ptr<TSimPluggedCable>> plugs; // one per cable, in port order
    QString error;
};

// An empty `replayFile`: generated readings. One cable is plugged into port 1-1; more cables
// go into ports 1-1.1, 1-1.2, ... and their generated readings differ.
TSimulatedCableBus MakeSimulatedCableBus(TSimCablePacing pacing, const QString& replayFile,
                                         int cables = 1);
