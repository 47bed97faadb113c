#include "sim/SimulatedCableBus.h"

#include "sim/SimCableOnBus.h"
#include "sim/SimReplayFile.h"

TSimulatedCableBus MakeSimulatedCableBus(TSimCablePacing pacing, const QString& replayFile) {
    TSimulatedCableBus simulated;
    auto cable = std::make_shared<TSimSerialCable>(pacing);
    if (!replayFile.isEmpty()) {
        TSimReplay replay = LoadReplayFile(replayFile);
        if (!replay.error.isEmpty()) {
            simulated.error = replay.error;
            return simulated;
        }
        // Read as a line of its own kind; the simulated cable does not follow it yet, and a
        // replay that leaves out what the file asks for would mislead.
        if (!replay.unplugs.empty()) {
            simulated.error = QStringLiteral("%1, line %2: unplug is not supported by this cable")
                                  .arg(replayFile)
                                  .arg(replay.unplugs.front().line);
            return simulated;
        }
        cable->SetReplayFrames(std::move(replay.frames));
    }
    simulated.bus = std::make_unique<TSimHidBus>();
    simulated.bus->Plug(SimCableInterface(cable));
    simulated.cable = std::move(cable);
    return simulated;
}
