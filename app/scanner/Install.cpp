/*
 * Registers the barcode and RFID editing frames with the device list and installs a callback that
 * yields the command model of the open barcode frame's device.
 */
#include "scanner/Install.h"

#include "devicelist/DeviceListHooks.h"
#include "scanner/BCodeEditFrame.h"
#include "scanner/RFIDEditFrame.h"
#include "device/ZDDeviceConnector.h"
#include "scannerview/ScannerViewHooks.h"

void installScannerEditor()
{
    registerEditFrame(EditFrameKind::Scanner,
                      editFrameEntryOf<BCodeEditFrame>("BCodeEditFrame", QStringLiteral("BCodeEdit")));
    EditFrameEntry rfid;
    rfid.className = "RFIDEditFrame";
    // The entry's factory builds a new RFID frame under the given parent and hands it back as an
    // IPluginWidget.
    rfid.create = [](QWidget *parent) -> IPluginWidget * { return new RFIDEditFrame(parent); };
    registerEditFrame(EditFrameKind::Rfid, rfid);
    // The barcode-information field dialog reads the open frame's device.
    setEditFrameCommandSource([]() -> QPointer<ZDDeviceCommand> {
        BCodeEditFrame *frame = BCodeEditFrame::instance();
        // No open frame, or a frame without a connector, gives an empty pointer here, and the
        // callback then returns an empty command pointer.
        const QPointer<ZDDeviceConnector> connector = frame ? frame->connector() : nullptr;
        return connector ? connector->deviceCommand() : QPointer<ZDDeviceCommand>();
    });
}
