#include "base/UsbNoticeRelay.h"

UsbNoticeRelay *UsbNoticeRelay::instance()
{
    // Never deleted: pages may disconnect from it while the program quits.
    static UsbNoticeRelay *relay = new UsbNoticeRelay;
    return relay;
}
