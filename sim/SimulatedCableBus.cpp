#include "sim/SimulatedCableBus.h"

#include "sim/SimCableOnBus.h"
#include "sim/SimReplayFile.h"

TSimulatedCableBus MakeSimulatedCableBus(TSimCablePacing pacing, const QString& replayFile,
                                         int cables) {
    TSimulatedCableBus simulated;
    TSimReplay replay;
    if (!replayFile.isEmpty()) {
        replay = LoadReplayFile(replayFile);
        if (!replay.error.isEmpty()) {
            simulated.error = replay.error;
            return simulated;
        }
    }
    simulated.bus = std::make_unique<TSimHidBus>();
    for (int i = 0; i < std::max(1, cables); ++i) {
        auto cable = std::make_shared<TSimSerialCable>(pacing, uint32_t(47 + i));
        if (!replayFile.isEmpty())
            cable->SetReplayFrames(replay.frames);
        TSimCableOptions options;
        if (cables > 1)
            options.usbPort = "1-1." + QByteArray::number(i + 1);
        auto plug = std::make_unique<TSimPluggedCable>(*simulated.bus, cable,
                                                       SimCableInterface(cable, options));
        plug->FollowUnplugs(replay.unplugs);
        plug->Plug();
        if (i == 0)
            simulated.cable = cable;
        simulated.plugs.push_back(std::move(plug));
    }
    return simulated;
}
