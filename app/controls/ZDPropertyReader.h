#pragma once
// Reads property description files (QDomDocument) into the records of ZDPropertyInfo.h.
// Items that give no "ReturnType" take the value type the control factory registered for their
// control type. A file that does not load gives null (or an empty list), silently.
// GUI thread (the factory is a GUI-thread singleton).

#include "controls/ZDPropertyInfo.h"

#include <QDomDocument>
#include <QList>
#include <QPair>

// One description of the pages whose Id is in `pageIds` (every page when empty); caller owns it.
_tagZDPropertyInfo *loadPropertyInfo(const QString &file, const QStringList &pageIds = QStringList());
// One description per page, paired with the page Id; the caller owns the descriptions.
QList<QPair<QString, _tagZDPropertyInfo *>> loadPropertyPages(const QString &file);

// The steps, one per element kind.
bool loadXmlDocument(const QString &file, QDomDocument &document);
_tagZDPropertyInfo *parsePropertyInfo(const QDomDocument &document, const QStringList &pageIds);
QList<QPair<QString, _tagZDPropertyInfo *>> parsePropertyPages(const QDomDocument &document);
_tagZDPropertyPage *parsePropertyPage(const QDomElement &element);
_tagZDPropertyGroup *parsePropertyGroup(const QDomElement &element);
_tagZDPropertyItem *parsePropertyItem(const QDomElement &element);
