#include "sim/SimCableOnBus.h"

TSimHidInterface SimCableInterface(std::shared_ptr<TSimSerialCable> cable,
                                   const TSimCableOptions& options) {
    TSimHidInterface description;
    description.product = options.product;
    description.serial = options.serial;
    description.vendorId = TSimSerialCable::kVendorId;
    description.productId = TSimSerialCable::kProductId;
    description.inputReportLength = TSimSerialCable::kInputReportLength;
    description.outputReportLength = TSimSerialCable::kOutputReportLength;
    description.featureReportLength = TSimSerialCable::kFeatureReportLength;
    description.model = std::move(cable);
    // As udev shows a hidraw node of a USB cable: the port's device, its interface, the HID device.
    const QByteArray bus = options.usbPort.left(options.usbPort.indexOf('-'));
    description.sysPath = "/sys/devices/platform/sim-hcd/usb" + bus + '/' + options.usbPort + '/' +
                          options.usbPort + ":1.0/0003:1A86:E008.0001/hidraw/hidraw0";
    return description;
}
