/*
 * Holds the edited connector and the frame kind in file-level globals. Once the connector is
 * destroyed, its QPointer reads null and the kind is no longer reported.
 */
#include "devicelist/CurrentEditDevice.h"

#include "device/ZDDeviceConnector.h"

namespace {

QPointer<ZDDeviceConnector> g_editDevice;
QString g_editKind;

} // namespace

QPointer<ZDDeviceConnector> currentEditDevice(QString *kind)
{
    if (g_editDevice && kind)
        *kind = g_editKind;
    return g_editDevice;
}

void setCurrentEditDevice(ZDDeviceConnector *connector, const QString &kind)
{
    g_editDevice = connector;
    g_editKind = kind;
}
