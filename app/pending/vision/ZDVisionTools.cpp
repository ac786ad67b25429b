/*
 * Init stores the package folder and derives its toolkit folder from it, and loadCommonXml reads a
 * named page file from that folder and translates its texts.
 */
#include "vision/ZDVisionTools.h"

#include "controls/ZDPropertyReader.h"
#include "device/ZDDeviceResource.h"

ZDVisionTools::ZDVisionTools(QPointer<ZDDeviceResource> resource, QObject *parent)
    : IVisionToolKit(parent), m_resource(std::move(resource))
{
}

void ZDVisionTools::init(const QString &packageDir)
{
    m_packageDir = packageDir;
    // An empty package folder leaves the toolkit folder empty, so every load returns null; "/pkg"
    // gives "/pkg/toolkit".
    m_toolkitDir = packageDir.isEmpty() ? QString() : packageDir + QStringLiteral("/toolkit");
}

_tagZDPropertyInfo *ZDVisionTools::loadCommonXml(const QString &name) const
{
    // A tool name is one file name of the kit's common folder.
    if (m_toolkitDir.isEmpty() || name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return nullptr;
    // For example, the name "blob" loads "/pkg/toolkit/common/blob.xml".
    _tagZDPropertyInfo *info = loadPropertyInfo(QStringLiteral("%1/common/%2.xml").arg(m_toolkitDir, name));
    translatePropertyPage(info);
    return info;
}
