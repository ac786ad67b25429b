/*
 * Makes the solution object, keeping a guarded pointer to its camera's connection.
 */
#include "vision/ZDVisionSolution.h"

ZDVisionSolution::ZDVisionSolution(QPointer<ZDDeviceConnector> connector, QObject *parent)
    : QObject(parent), m_connector(std::move(connector))
{
}
