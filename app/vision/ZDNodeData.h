#pragma once
// The workflow node records: a tool's identity (as the toolkit lists it and a stored node carries
// it) and a node, that identity followed by its parameter tree. Copied by value; any thread.

#include "controls/ZDParamTree.h"

#include <QMetaType>
#include <QString>

struct ZDToolNode
{
    QString method;      // the tool function, e.g. "vxCamera"
    QString type;
    QString uuid;
    QString displayName;
    int displayNo = -1;  // -1: none
    int index = -1;      // the stored node's "Index"
    int maxCount = -1;   // -1 or 0: no limit
};

// A node's tool parameters: page -> group -> parameter values.
using ZDPropertyValue = ZDParamTree;

struct ZDNodeData : ZDToolNode
{
    ZDPropertyValue properties;
};

Q_DECLARE_METATYPE(ZDToolNode)
Q_DECLARE_METATYPE(ZDPropertyValue)
Q_DECLARE_METATYPE(ZDNodeData)

// Registers ZDNodeData (and its two halves) under their own names for QVariant and queued
// signals; safe to call again.
void registerNodeDataType();
