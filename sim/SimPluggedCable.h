#pragma once
// A simulated cable that can be pulled out of the simulated bus and plugged in again, into the
// same USB port (so it comes back under the same system path), and that follows the "unplug
// SECONDS" lines of a replay: once the logger has sent the frames before such a line and the
// program has read them, the cable is away for the seconds given. The logger answers no frame
// beyond the next unplug until then, so nothing is sent into the gap.
//
// Runs on the event thread (the bus's); the timers die with the object.

#include "sim/SimHidBus.h"
#include "sim/SimReplayFile.h"
#include "sim/SimSerialCable.h"

#include <QObject>
#include <QTimer>
#include <memory>
#include <vector>

class TSimPluggedCable : public QObject {
public:
    TSimPluggedCable(TSimHidBus& bus, std::shared_ptr<TSimSerialCable> cable,
                     TSimHidInterface description);

    void Plug();
    void Unplug();
    bool IsPlugged() const { return devInstance_ != 0; }
    // Follows the replay's unplug lines from now on.
    void FollowUnplugs(std::vector<TReplayUnplug> unplugs);

    TSimSerialCable& Cable() const { return *cable_; }
    int TimesUnplugged() const { return timesUnplugged_; }

private:
    void Check();
    void LimitFramesToNextUnplug();

    TSimHidBus& bus_;
    std::shared_ptr<TSimSerialCable> cable_;
    TSimHidInterface description_;
    uint32_t devInstance_ = 0;
    std::vector<TReplayUnplug> unplugs_;
    size_t nextUnplug_ = 0;
    int quietPolls_ = 0; // looks in a row that found the frames before the unplug read
    int timesUnplugged_ = 0;
    QTimer poll_, away_;
};
