#pragma once
// Stand-in for the vision tool kit of a camera's resource package until the vision subsystem
// lands: it remembers the package folder and its "toolkit" folder and loads the kit's common
// pages, which the command model fills like setting pages. GUI thread.

#include "device/DeviceHooks.h"

#include <QObject>
#include <QPointer>
#include <QString>

struct _tagZDPropertyInfo;
class ZDDeviceResource;

class ZDVisionTools : public IVisionToolKit
{
    Q_OBJECT
public:
    ZDVisionTools(QPointer<ZDDeviceResource> resource, QObject *parent);

    void init(const QString &packageDir) override;
    QString packageDir() const { return m_packageDir; }
    QString toolkitDir() const { return m_toolkitDir; }

    // <toolkit>/common/<name>.xml, every page, texts translated; null when it does not load or
    // before init. The caller owns the result.
    _tagZDPropertyInfo *loadCommonXml(const QString &name) const override;

private:
    QPointer<ZDDeviceResource> m_resource;
    QString m_packageDir;
    QString m_toolkitDir;
};
