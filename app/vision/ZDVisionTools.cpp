/*
 * Reads a vision tool package from disk and turns it into what the editor shows: toolkit settings
 * and tool groups from toolkit/toolkit.xml, each tool's property.xml, help text and sample image,
 * shared pages from the common folder and the UI layout. init() sets the package folder, and every
 * later lookup goes through packageFile, so before init, or with an empty folder, each query
 * returns an empty or null result. Property pages are assembled by merging a shared camera or
 * barcode page and then the groups that each vxKit attribute names from ZDVxKitUtils. Returned
 * _tagZDPropertyInfo objects belong to the caller.
 */
#include "vision/ZDVisionTools.h"

#include "ZDXml.h"
#include "base/ZDConfig.h"
#include "base/ZDI18nUtil.h"
#include "controls/ZDPropertyInfo.h"
#include "controls/ZDPropertyReader.h"
#include "device/ZDDeviceResource.h"

#include <QDebug>
#include <QDomDocument>
#include <QDomElement>
#include <QDomNodeList>
#include <QFile>

namespace {

// Passed as the last argument of getVxKitPropertyInfo when kit groups are built.
constexpr unsigned kToolKitRecords = 300;
// Passed as the last argument of getVxKitFunctionParams.
constexpr unsigned kToolKitSlots = 50;

// The document of a package file; false when it is missing, unreadable or no XML.
bool toolsReadXml(const QString &path, QDomDocument &doc)
{
    if (path.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    return ZDXml::setContent(doc, &file);
}

// A decimal integer attribute; 0 when it is not one.
int toolsInt(const QDomElement &e, const QString &name)
{
    return e.attribute(name).toInt();
}

} // namespace

ZDVisionTools::ZDVisionTools(QPointer<ZDDeviceResource> resource, QObject *parent)
    : IVisionToolKit(parent), m_resource(std::move(resource))
{
}

void ZDVisionTools::init(const QString &packageDir)
{
    m_packageDir = packageDir;
    // Both folders stay empty together, so later lookups can test either one.
    m_toolkitDir = packageDir.isEmpty() ? QString() : packageDir + QStringLiteral("/toolkit");
    qDebug() << "ZDVisionTools::init..." << m_packageDir << m_toolkitDir;
}

QString ZDVisionTools::packageFile(const QStringList &parts) const
{
    return m_packageDir.isEmpty() ? QString() : findPackagePath(m_packageDir, parts);
}

QMap<QString, QString> ZDVisionTools::toolkitSettings() const
{
    QMap<QString, QString> settings;
    QDomDocument doc;
    if (!toolsReadXml(packageFile({QStringLiteral("toolkit"), QStringLiteral("toolkit.xml")}), doc))
        return settings;
    // Every Settings element under the root is read; a Param without an Id is skipped, and a
    // repeated Id keeps the text of its last occurrence.
    for (QDomElement s = doc.documentElement().firstChildElement(QStringLiteral("Settings")); !s.isNull();
         s = s.nextSiblingElement(QStringLiteral("Settings")))
        for (QDomElement p = s.firstChildElement(QStringLiteral("Param")); !p.isNull();
             p = p.nextSiblingElement(QStringLiteral("Param"))) {
            const QString id = p.attribute(QStringLiteral("Id"));
            if (!id.isEmpty())
                settings.insert(id, p.text());
        }
    return settings;
}

QVector<VisionToolGroup> ZDVisionTools::toolGroups() const
{
    QVector<VisionToolGroup> groups;
    QDomDocument doc;
    if (!toolsReadXml(packageFile({QStringLiteral("toolkit"), QStringLiteral("toolkit.xml")}), doc))
        return groups;
    for (QDomElement g = doc.documentElement().firstChildElement(QStringLiteral("Group")); !g.isNull();
         g = g.nextSiblingElement(QStringLiteral("Group"))) {
        VisionToolGroup group;
        // Groups and tools keep their order in the file; attributes that are absent leave the
        // VisionToolInfo defaults in place, and a non-numeric DisplayNo or MaxCount becomes 0.
        group.id = g.attribute(QStringLiteral("Id"));
        group.displayName = translateText(g.attribute(QStringLiteral("DisplayName")));
        for (QDomElement t = g.firstChildElement(QStringLiteral("Tool")); !t.isNull();
             t = t.nextSiblingElement(QStringLiteral("Tool"))) {
            VisionToolInfo tool;
            tool.method = t.attribute(QStringLiteral("Id"));
            tool.displayName = translateText(t.attribute(QStringLiteral("DisplayName")));
            if (t.hasAttribute(QStringLiteral("DisplayNo")))
                tool.displayNo = toolsInt(t, QStringLiteral("DisplayNo"));
            if (t.hasAttribute(QStringLiteral("Uuid")))
                tool.uuid = t.attribute(QStringLiteral("Uuid"));
            if (t.hasAttribute(QStringLiteral("Type")))
                tool.type = t.attribute(QStringLiteral("Type"));
            if (t.hasAttribute(QStringLiteral("MaxCount")))
                tool.maxCount = toolsInt(t, QStringLiteral("MaxCount"));
            group.tools.append(tool);
        }
        groups.append(group);
    }
    return groups;
}

QString ZDVisionTools::toolSamplePath(const QString &tool) const
{
    // A name that ZDConfig::safeFolderName would change is refused before it becomes part of a
    // path.
    if (m_toolkitDir.isEmpty() || tool.isEmpty() || ZDConfig::safeFolderName(tool) != tool)
        return QString();
    const QString found = packageFile({QStringLiteral("toolkit"), tool, QStringLiteral("sample.png")});
    // When the package holds no sample, the expected path under the toolkit folder is returned
    // anyway, so callers must check that the file exists.
    return found.isEmpty() ? QStringLiteral("%1/%2/sample.png").arg(m_toolkitDir, tool) : found;
}

QString ZDVisionTools::toolHelpTips(const QString &tool) const
{
    QDomDocument doc;
    if (!toolsReadXml(packageFile({QStringLiteral("toolkit"), tool, QStringLiteral("property.xml")}), doc))
        return QString();
    // The first non-empty HelpTips element at any depth in the document is used.
    const QDomNodeList tips = doc.elementsByTagName(QStringLiteral("HelpTips"));
    for (int i = 0; i < tips.size(); ++i) {
        const QString text = tips.at(i).toElement().text();
        if (!text.isEmpty())
            return text;
    }
    return QString();
}

_tagZDPropertyInfo *ZDVisionTools::toolProperty(const QString &tool) const
{
    const QString path = packageFile({QStringLiteral("toolkit"), tool, QStringLiteral("property.xml")});
    if (path.isEmpty())
        return nullptr;
    _tagZDPropertyInfo *info = loadPropertyInfo(path);
    if (!info)
        return nullptr;

    // Only vxCamera and vxAIBD receive a shared page, which is merged into the tool's pages and
    // then deleted.
    _tagZDPropertyInfo *common = nullptr;
    if (tool == QLatin1String("vxCamera"))
        common = cameraSettingsPage();
    else if (tool == QLatin1String("vxAIBD"))
        common = barcodeSettingsPage();
    if (common) {
        info->mergePages(common->pages);
        delete common;
    }

    // Iterates copies of the page and group vectors, so kit groups inserted into page->groups
    // below do not disturb the loop and are not themselves scanned for vxKit.
    const QVector<_tagZDPropertyPage *> pages = info->pages;
    for (_tagZDPropertyPage *page : pages) {
        const QVector<_tagZDPropertyGroup *> groups = page->groups;
        for (_tagZDPropertyGroup *group : groups) {
            const auto kitValue = group->attributes.constFind(QStringLiteral("vxKit"));
            if (kitValue == group->attributes.cend())
                continue;
            const QString text = kitValue->toString();
            const QStringList parts = text.split(QLatin1Char(':'));
            // A value "label:function" is split at the colon, e.g. "Out:Blob" gives function
            // "Blob" and label "Out"; without a colon the whole text is the function and the label
            // is empty.
            const QString function = parts.size() >= 2 ? parts.at(1) : text;
            const QString label = parts.size() >= 2 ? parts.at(0) : QString();
            _tagZDPropertyInfo *kit = ZDVxKitUtils::getVxKitPropertyInfo(m_packageDir, function, label, kToolKitRecords);
            if (!kit)
                continue;
            // Kit groups go before the page's first group that carries a Fixed attribute, or at
            // the end when none does; the position is searched again for each vxKit group.
            int insertAt = -1;
            for (int i = 0; i < page->groups.size(); ++i)
                if (page->groups.at(i)->attributes.contains(QStringLiteral("Fixed"))) {
                    insertAt = i;
                    break;
                }
            for (_tagZDPropertyPage *kitPage : kit->pages) {
                // Walking from the back keeps the remaining indices valid while groups are
                // removed, and the moved groups arrive in that last-to-first order.
                for (int i = kitPage->groups.size() - 1; i >= 0; --i) {
                    _tagZDPropertyGroup *kitGroup = kitPage->groups.at(i);
                    // A kit group with the same id as the group that names the kit gives only its
                    // items, which are moved over and cleared from the kit group before the kit is
                    // deleted.
                    if (kitGroup->id == group->id) {
                        group->items += kitGroup->items;
                        kitGroup->items.clear();
                        continue;
                    }
                    // Other kit groups are removed from the kit page before the page takes them,
                    // so deleting the kit afterwards leaves them with the page.
                    kitPage->groups.removeAt(i);
                    if (insertAt < 0)
                        page->groups.append(kitGroup);
                    else
                        page->groups.insert(insertAt++, kitGroup);
                }
            }
            delete kit;
        }
    }
    // Translation runs last, so merged common and kit texts are translated as well.
    translatePropertyPage(info);
    return info;
}

bool ZDVisionTools::loadToolProperty(const QString &tool, QString &method, ZDParamTree &params) const
{
    _tagZDPropertyInfo *info = toolProperty(tool);
    if (!info)
        return false;
    method = info->method;
    // Only the method and the parameter tree are kept; the property info is freed right after it
    // is converted.
    params = paramsFromPropertyInfo(info, false);
    delete info;
    return true;
}

QPair<VxKitParamList, VxKitParamList> ZDVisionTools::toolFunctionParams(const QPair<QString, QString> &function) const
{
    // first is the function and second is the label.
    return nodeFunctionParams(function.first, function.second);
}

QPair<VxKitParamList, VxKitParamList> ZDVisionTools::nodeFunctionParams(const QString &function,
                                                                         const QString &label) const
{
    VxKitParamList inputs;
    VxKitParamList outputs;
    if (!ZDVxKitUtils::getVxKitFunctionParams(m_packageDir, function, label, inputs, outputs, kToolKitSlots))
        return {};
    return {inputs, outputs};
}

_tagZDPropertyInfo *ZDVisionTools::preparedCommonPage(const QString &file, ZDParamTree &values) const
{
    const QString path = packageFile({QStringLiteral("common"), file});
    _tagZDPropertyInfo *info = path.isEmpty() ? nullptr : loadPropertyInfo(path);
    // Without a device resource the page is returned without preparePage, and `values` stays as
    // the caller passed it.
    if (info && m_resource)
        m_resource->preparePage(info, values);
    return info;
}

_tagZDPropertyInfo *ZDVisionTools::cameraSettingsPage() const
{
    ZDParamTree values;
    // The prepared values are discarded; only the page is used, for merging in toolProperty.
    return preparedCommonPage(QStringLiteral("Camera Settings.xml"), values);
}

_tagZDPropertyInfo *ZDVisionTools::barcodeSettingsPage() const
{
    ZDParamTree values;
    return preparedCommonPage(QStringLiteral("Barcode Settings.xml"), values);
}

_tagZDPropertyInfo *ZDVisionTools::loadCommonPage(const QString &file, ZDParamTree &values) const
{
    return preparedCommonPage(file, values);
}

_tagZDPropertyInfo *ZDVisionTools::loadCommonXml(const QString &name) const
{
    if (name.isEmpty())
        return nullptr;
    // The name is given without extension; ".xml" is appended and the file is searched in the
    // common folder.
    const QString path = packageFile({QStringLiteral("common"), name + QStringLiteral(".xml")});
    _tagZDPropertyInfo *info = path.isEmpty() ? nullptr : loadPropertyInfo(path);
    translatePropertyPage(info);
    return info;
}

bool ZDVisionTools::uiLayout(const QString &tag, QVector<QMap<QString, QString>> &list) const
{
    QDomDocument doc;
    if (!toolsReadXml(packageFile({QStringLiteral("common"), QStringLiteral("UILayout.xml")}), doc))
        return false;
    const QDomElement root = doc.documentElement();
    // A file whose root is not a Layout element is rejected as a whole.
    if (root.tagName() != QLatin1String("Layout"))
        return false;
    // elementsByTagName matches at any depth, so every section named `tag` and every Tool nested
    // inside it is collected; a Tool without an id is skipped.
    const QDomNodeList sections = root.elementsByTagName(tag);
    for (int i = 0; i < sections.size(); ++i) {
        const QDomNodeList tools = sections.at(i).toElement().elementsByTagName(QStringLiteral("Tool"));
        for (int k = 0; k < tools.size(); ++k) {
            const QDomElement t = tools.at(k).toElement();
            const QString id = t.attribute(QStringLiteral("id"));
            if (id.isEmpty())
                continue;
            QMap<QString, QString> entry{{QStringLiteral("id"), id}};
            if (t.hasAttribute(QStringLiteral("text")))
                entry.insert(QStringLiteral("text"), translateText(t.attribute(QStringLiteral("text"))));
            if (t.hasAttribute(QStringLiteral("icon")))
                entry.insert(QStringLiteral("icon"), t.attribute(QStringLiteral("icon")));
            if (t.hasAttribute(QStringLiteral("property")))
                entry.insert(QStringLiteral("property"), t.attribute(QStringLiteral("property")));
            list.append(entry);
        }
    }
    // `list` is appended to and never cleared, so the result is true whenever it holds any entry,
    // including entries it held before the call.
    return !list.isEmpty();
}
