#pragma once
// Values of a property description as plain data: page Id -> group Id -> parameter Id ->
// ZDParamValue, with an XML form ("Property"/"Page"/"Group"/"Param") and a compact JSON form,
// lookup and store, and the conversions from and into a description. Parameter maps are
// multi-maps: an Id read twice is kept twice, and a lookup gives the occurrence inserted last.
// Every walk runs in ascending key order. Free functions without state; any thread.

#include "controls/ZDPropertyInfo.h"

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QVariant>

struct ZDParamValue
{
    QVariant value;
    QString type;  // the item's returnType; the default names are left out of the text forms
    QString flags; // the item's flags, e.g. "Unstore"
    bool marked = false; // carried along with the value; no text form holds it
};

using ZDParamMap = QMultiMap<QString, ZDParamValue>;
using ZDParamGroups = QMap<QString, ZDParamMap>;
using ZDParamTree = QMap<QString, ZDParamGroups>;

// True for the type names the text forms leave out: empty, "string", "int", "float", "double".
bool isDefaultParamType(const QString &type);

// Indent 1, no XML declaration; empty groups and pages leave no trace.
bool paramsToXml(const ZDParamTree &tree, QString &xml);
// Adds the pages of `xml` to `tree` (a page read replaces the page of that Id). False, tree
// untouched, on a parse error or a document element other than "Property".
bool paramsFromXml(const QString &xml, ZDParamTree &tree);
// Only QString values are written; groups and pages left empty are left out.
bool paramsToJson(const ZDParamTree &tree, QJsonObject &json);
bool paramsToJsonText(const ZDParamTree &tree, QString &text);
bool paramsFromJson(const QJsonObject &json, ZDParamTree &tree);

// Empty groupId or pageId: any (pages and groups searched in ascending order).
bool findParam(const ZDParamTree &tree, const QString &paramId, ZDParamValue &out,
               const QString &groupId = QString(), const QString &pageId = QString());
// Completes missing Ids from where paramId already is; false when they stay incomplete.
bool setParam(ZDParamTree &tree, const QString &paramId, const ZDParamValue &value,
              const QString &groupId = QString(), const QString &pageId = QString(), bool replace = true);

ZDParamTree paramsFromPropertyInfo(const _tagZDPropertyInfo *info, bool visibleOnly);
bool applyParamsToPropertyInfo(_tagZDPropertyInfo *info, const ZDParamTree &tree);
