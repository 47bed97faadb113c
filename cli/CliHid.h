#pragma once
// The HID interfaces a run of rx47-cli works with: the machine's, a test's platform, or a bus with
// the simulated cable (--simulate, --simulate=FILE replaying recorded frames). Lists them as the
// window's device list does and checks every device out, so that the caller may connect to one.

#include "hid/HidControllerClass.h"
#include "link/CableIdentity.h"
#include "link/DeviceList.h"
#include "sim/SimulatedCableBus.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

struct TCliEnvironment;
struct TParsedArgs;

struct TSimulateChoice {
    bool on = false;
    QString replayFile; // empty: generated readings
};

// --simulate / --simulate=FILE of a parsed command line.
TSimulateChoice SimulateChoice(const TParsedArgs& args);

class TCliHid {
public:
    TCliHid() = default;
    ~TCliHid();
    TCliHid(const TCliHid&) = delete;
    TCliHid& operator=(const TCliHid&) = delete;

    // False with `error` set when the replay file or the HID services fail.
    bool Open(const TCliEnvironment& environment, const TSimulateChoice& simulate, QString& error);

    // One line per interface, the window's device text.
    const QStringList& Captions() const { return captions_; }
    const std::vector<std::unique_ptr<THidDevice>>& Devices() const { return devices_; }
    // The line the window selects (the cable); -1 when there is none.
    int CableIndex() const { return SelectCableLine(captions_); }
    // The cable `choice` names: its node path ("/dev/hidraw3") or "serial:SERIAL"; empty: the
    // window's choice. -1 with `error` set when no cable fits.
    int ChosenCable(const QString& choice, QString& error) const;
    QString SerialOf(int index) const { return serials_.value(index); }
    // Takes the device of a listed line out of the list (its slot becomes empty).
    std::unique_ptr<THidDevice> TakeDevice(int index);
    // Calls `onChange` after every change of the bus from now on (a first call comes at once).
    void FollowChanges(std::function<void()> onChange);
    // Checks out the plugged "USB to Serial" interface of that cable; null when it is not there.
    std::unique_ptr<THidDevice> ClaimCable(const TCableIdentity& cable);

    // The simulated cable, or null.
    TSimSerialCable* SimulatedCable() const { return simulated_.cable.get(); }

private:
    TSimulatedCableBus simulated_; // outlives the controller and the devices
    std::unique_ptr<THidDeviceController> controller_;
    std::vector<std::unique_ptr<THidDevice>> devices_;
    QStringList captions_;
    QStringList products_, serials_;
};
