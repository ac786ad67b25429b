#pragma once
// A shown property page with one item "X" (group "G", page "P"), without a device: the control
// type, its attributes as XML attribute text, and its stored value.

#include "controls/ZDPropertyReader.h"
#include "controls/ZDPropertyWidget.h"

#include <QDomDocument>

#include <memory>

namespace settingtest {

inline std::unique_ptr<ZDPropertyWidget> pageWith(const QString &type, const QString &attributes, const QString &value)
{
    QDomDocument doc;
    const QString xml = QStringLiteral("<Root><Pages><Page Id=\"P\" DisplayName=\"P\"><Group Id=\"G\" DisplayName=\"G\">"
                                       "<Item Id=\"X\" DisplayName=\"X\" ControlType=\"%1\" %2/>"
                                       "</Group></Page></Pages></Root>")
                            .arg(type, attributes);
    if (!doc.setContent(xml))
        return nullptr;
    ZDParamTree values;
    setParam(values, QStringLiteral("X"), ZDParamValue{value, QString(), QString(), false}, QStringLiteral("G"),
             QStringLiteral("P"));
    _tagZDPropertyInfo *info = parsePropertyInfo(doc, {});
    info->findItem(QStringLiteral("X"))->value = value; // the stored value, as a filled page has it
    auto panel = std::make_unique<ZDPropertyWidget>();
    panel->setProperty(info, values);
    panel->resize(700, 500);
    panel->show();
    return panel;
}

} // namespace settingtest
