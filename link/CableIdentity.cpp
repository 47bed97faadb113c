#include "link/CableIdentity.h"

#include "hid/HidControllerClass.h"

#include <QRegularExpression>

QString UsbPortName(const THidPnPInfo& pnp) {
    // A USB device's own folder is named bus-port[.port...]; its interfaces add ":config.if".
    static const QRegularExpression portFolder(QStringLiteral("^\\d+-\\d+(\\.\\d+)*$"));
    const QList<QByteArray> parts = pnp.PropPhysicalDeviceObjectName.split('/');
    QString port;
    for (const QByteArray& part : parts) {
        const QString folder = QString::fromLatin1(part);
        if (portFolder.match(folder).hasMatch())
            port = folder; // the deepest one: hubs come first
    }
    return port.isEmpty() ? QString() : QStringLiteral("usb-") + port;
}

QString TCableIdentity::Text() const {
    if (!serial.isEmpty())
        return serial;
    if (!port.isEmpty())
        return port;
    return QString::fromLocal8Bit(path);
}

TCableIdentity CableIdentityOf(THidDevice& device) {
    return {device.GetSerialText(), UsbPortName(device.PnP()), device.PnP().InterfacePath};
}

bool SameCable(const TCableIdentity& a, const TCableIdentity& b) {
    if (!a.serial.isEmpty() || !b.serial.isEmpty())
        return a.serial == b.serial;
    if (!a.port.isEmpty() || !b.port.isEmpty())
        return a.port == b.port;
    return a.path == b.path;
}
