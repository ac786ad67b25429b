#pragma once
// A camera's vision tool kit in its unpacked resource package: the kit's limits and tool groups
// (toolkit/toolkit.xml), each tool's help text, sample picture and property description
// (toolkit/<tool>/property.xml, completed from the vision kit's parameter descriptions), and
// the camera-wide setting pages and their layout (common/). Files are read afresh on every call.
// Every name from the package that becomes a path (tool names, layout pages) must be one plain
// file name; any other counts as a missing file. Every file is found as the resource package
// finds its pages (exact name, else the first match without regard to case).
//
// The resource package owns one and points it at the package folder after unpacking. GUI thread.

#include "device/DeviceHooks.h"
#include "vision/ZDNodeData.h"
#include "vision/ZDVxKitUtils.h"

#include <QMap>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QVector>

struct _tagZDPropertyInfo;
class ZDDeviceResource;

// A tool as toolkit.xml lists it: id is the node's method; the index stays -1.
using VisionToolInfo = ZDToolNode;

struct VisionToolGroup
{
    QString id;
    QString displayName; // translated
    QVector<VisionToolInfo> tools;
};

class ZDVisionTools : public IVisionToolKit
{
    Q_OBJECT
public:
    ZDVisionTools(QPointer<ZDDeviceResource> resource, QObject *parent);

    void init(const QString &packageDir) override;
    QString packageDir() const { return m_packageDir; }
    QString toolkitDir() const { return m_toolkitDir; }

    // "Settings"/"Param" Id -> text ("max_solutions", "max_workflows", "max_tools").
    QMap<QString, QString> toolkitSettings() const;
    QVector<VisionToolGroup> toolGroups() const;
    // The sample picture's path (not tested for existence); empty for an unusable name.
    QString toolSamplePath(const QString &tool) const;
    QString toolHelpTips(const QString &tool) const;
    // New description owned by the caller; null when property.xml does not load.
    _tagZDPropertyInfo *toolProperty(const QString &tool) const;
    // The description's method and the values of all its items.
    bool loadToolProperty(const QString &tool, QString &method, ZDParamTree &params) const;
    // (function name, label) -> (inputs, outputs); both empty when the kit has no lists.
    QPair<VxKitParamList, VxKitParamList> toolFunctionParams(const QPair<QString, QString> &function) const;
    QPair<VxKitParamList, VxKitParamList> nodeFunctionParams(const QString &function, const QString &label) const;

    // Camera-wide pages, prepared through the resource package (layout, texts, device values)
    // while it lives; owned by the caller, null when missing.
    _tagZDPropertyInfo *cameraSettingsPage() const;
    _tagZDPropertyInfo *barcodeSettingsPage() const;
    _tagZDPropertyInfo *loadCommonPage(const QString &file, ZDParamTree &values) const;
    // common/<name>.xml, only translated; null when missing or before init.
    _tagZDPropertyInfo *loadCommonXml(const QString &name) const override;
    // Appends every "Tool" (with an "id") below every `tag` element of common/UILayout.xml;
    // true when `list` is non-empty afterwards.
    bool uiLayout(const QString &tag, QVector<QMap<QString, QString>> &list) const;

private:
    QString packageFile(const QStringList &parts) const;
    _tagZDPropertyInfo *preparedCommonPage(const QString &file, ZDParamTree &values) const;

    QString m_packageDir;
    QString m_toolkitDir;
    QPointer<ZDDeviceResource> m_resource;
};
