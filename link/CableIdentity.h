#pragma once
// Which cable a HID interface is, across unplug and plug: its serial number when it reports one,
// else the USB port it is plugged into, else its device node. A cable that comes back into the
// same port (or with the same serial number) is the same cable, whatever node the system gives it.

#include <QByteArray>
#include <QString>

class THidDevice;
class THidPnPInfo;

// "usb-1-1.2": the USB port of the interface, from its system path
// (/sys/devices/.../usb1/1-1/1-1.2/1-1.2:1.0/...); empty when it is not on USB.
QString UsbPortName(const THidPnPInfo& pnp);

struct TCableIdentity {
    QString serial; // empty: none reported
    QString port;   // empty: not known
    QByteArray path;

    // The serial number, else the port, else the node: what names the cable to the user.
    QString Text() const;
};

// The device must be accessible (checked out, or inside an event) for its serial number.
TCableIdentity CableIdentityOf(THidDevice& device);
bool SameCable(const TCableIdentity& a, const TCableIdentity& b);
