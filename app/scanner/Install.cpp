#include "scanner/Install.h"

#include "devicelist/DeviceListHooks.h"
#include "scanner/BCodeEditFrame.h"
#include "scanner/RFIDEditFrame.h"

void installScannerEditor()
{
    registerEditFrame(EditFrameKind::Scanner,
                      editFrameEntryOf<BCodeEditFrame>("BCodeEditFrame", QStringLiteral("BCodeEdit")));
    EditFrameEntry rfid;
    rfid.className = "RFIDEditFrame";
    rfid.create = [](QWidget *parent) -> IPluginWidget * { return new RFIDEditFrame(parent); };
    registerEditFrame(EditFrameKind::Rfid, rfid);
}
