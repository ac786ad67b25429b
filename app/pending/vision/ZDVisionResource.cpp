/*
 * Makes the resource object, keeping a guarded pointer to its camera's connection.
 */
#include "vision/ZDVisionResource.h"

ZDVisionResource::ZDVisionResource(QPointer<ZDDeviceConnector> connector, QObject *parent)
    : QObject(parent), m_connector(std::move(connector))
{
}
