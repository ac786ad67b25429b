#pragma once
// The records of a camera's resource trees (models, templates): one stored entry and one group of
// them, in the camera's list order. Copied by value; any thread. Both travel through queued
// signals of the resource tasks, so they are registered meta types.

#include <QList>
#include <QMetaType>
#include <QString>

struct VisionResInfo
{
    QString uuid;
    QString name;
    QString path;
    QString op; // the operator (tool) the entry belongs to
};

struct VisionResGroup
{
    QString uuid;
    QString name;
    QList<VisionResInfo> items;
};

Q_DECLARE_METATYPE(VisionResInfo)
Q_DECLARE_METATYPE(VisionResGroup)

// Registers both under their own names; safe to call again, from any thread.
void registerVisionResTypes();
