/*
 * Output settings page built from OutputConfigItem widgets, keyed by object name, each owning one
 * "Config" element of an "Outputs" document. loadOutputItems splits the incoming XML into Config
 * texts by Id and hands each item its own text. saveOutputItems reparses each item's toXml and
 * gathers the results under one root. CommonOutputSetting shows a device command's tool page
 * behind an on/off toggle; the toggle's "Default" property and the property widget's changed
 * controls are what it uses to track edits. OutputConfig builds one such item and routes
 * connector, load, save and change calls through the shared helpers, so setConnector has to come
 * before loadXml.
 */
#include "OutputConfig.h"

#include "ZDXml.h"
#include "base/ZDI18nUtil.h"
#include "controls/ZDControlBase.h"
#include "controls/ZDParamTree.h"
#include "controls/ZDPropertyWidget.h"
#include "device/ZDDeviceCommand.h"
#include "device/ZDDeviceConnector.h"
#include "widgets/ToggleButton.h"

#include <QDomDocument>
#include <QHBoxLayout>
#include <QLabel>
#include <QTextStream>
#include <QVBoxLayout>

namespace {

// Serializes the node with its children at the given indent. It is used both to cut out Config
// texts and to pass a Property element to paramsFromXml.
QString nodeText(const QDomNode &node, int indent)
{
    QString text;
    QTextStream stream(&text);
    node.save(stream, indent);
    stream.flush();
    return text;
}

} // namespace

bool loadOutputItems(const QMap<QString, OutputConfigItem *> &items, const QString &xml)
{
    // An item with no matching Config gets an empty string. Items are visited in key order, and
    // the loop stops at the first one that fails, leaving the later items unloaded.
    const QMap<QString, QString> configs = outputConfigsById(xml);
    for (auto it = items.cbegin(); it != items.cend(); ++it)
        if (!it.value()->loadXml(configs.value(it.key())))
            return false;
    return true;
}

// Each item's XML is parsed and its root element imported under a new root named elementName.
bool saveOutputItems(const QMap<QString, OutputConfigItem *> &items, const QString &elementName, QString &xml)
{
    QDomDocument doc;
    QDomElement root = doc.createElement(elementName);
    doc.appendChild(root);
    bool ok = true;
    for (OutputConfigItem *item : qAsConst(items)) {
        const QString text = item->toXml();
        QDomDocument part;
        // An empty or unparsable item stops the loop and makes the call return false. xml is still
        // set to the items gathered before it.
        if (text.isEmpty() || !ZDXml::setContent(part, text)) {
            ok = false;
            break;
        }
        root.appendChild(doc.importNode(part.documentElement(), true));
    }
    xml = doc.toString(1);
    return ok && !xml.isEmpty();
}

bool outputItemsChanged(const QMap<QString, OutputConfigItem *> &items)
{
    for (OutputConfigItem *item : qAsConst(items))
        if (item->isChanged())
            return true;
    return false;
}

void outputItemsSaved(const QMap<QString, OutputConfigItem *> &items)
{
    for (OutputConfigItem *item : qAsConst(items))
        item->changesSaved();
}

QMap<QString, QString> outputConfigsById(const QString &xml)
{
    QMap<QString, QString> configs;
    QDomDocument doc;
    // Returns an empty map if the XML does not parse or its root is not "Outputs". Config elements
    // without an Id are skipped, and for a repeated Id the later element replaces the earlier one.
    if (!ZDXml::setContent(doc, xml) || doc.documentElement().tagName() != QLatin1String("Outputs"))
        return configs;
    for (QDomElement c = doc.documentElement().firstChildElement(QStringLiteral("Config")); !c.isNull();
         c = c.nextSiblingElement(QStringLiteral("Config"))) {
        if (!c.hasAttribute(QStringLiteral("Id")))
            continue;
        configs.insert(c.attribute(QStringLiteral("Id")), nodeText(c, 4));
    }
    return configs;
}

// ---------------------------------------------------------------------------------------------
// OutputConfigItem

OutputConfigItem::OutputConfigItem(QWidget *parent)
    : QWidget(parent)
{
}

OutputConfigItem::~OutputConfigItem() = default;

// The base item accepts any connector and ignores it. Its other defaults likewise ignore items,
// report no change and save nothing.
bool OutputConfigItem::setConnector(QPointer<ZDDeviceConnector> connector)
{
    Q_UNUSED(connector)
    return true;
}

bool OutputConfigItem::setTitle(const QString &text)
{
    m_title = text;
    return true;
}

void OutputConfigItem::setItems(const QString &controlId, const QVariant &entries)
{
    Q_UNUSED(controlId)
    Q_UNUSED(entries)
}

bool OutputConfigItem::isChanged()
{
    return false;
}

void OutputConfigItem::changesSaved() {}

// ---------------------------------------------------------------------------------------------
// CommonOutputSetting

CommonOutputSetting::CommonOutputSetting(QWidget *parent)
    : OutputConfigItem(parent)
{
    auto *box = new QVBoxLayout(this);
    box->setSpacing(6);
    box->setContentsMargins(0, 0, 0, 0);
    auto *header = new QWidget(this);
    header->setFixedHeight(40);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(3, 3, 0, 3);
    labTitle = new QLabel(QStringLiteral("-"), header);
    labTitle->setStyleSheet(QStringLiteral("font-size:14px; font-weight:bold;"));
    row->addWidget(labTitle);
    toggle = new ToggleButton(header);
    toggle->setStyleSheet(QStringLiteral("font-size:14px;"));
    toggle->setFixedWidth(72);
    toggle->setMaximumHeight(28);
    toggle->setRectRadius(16);
    toggle->setSpace(4);
    toggle->setButtonStyle(ToggleButton::PillKnob);
    toggle->setBgColor(QColor(96, 96, 96), QColor(12, 52, 132));
    toggle->setSliderColor(Qt::white, Qt::white);
    toggle->setTextColor(Qt::white, Qt::white);
    toggle->setText(translateText(QStringLiteral("#IDS_Toggle_Off")), translateText(QStringLiteral("#IDS_Toggle_On")));
    // Off is "0" and on is "1".
    toggle->setUserData(QStringLiteral("0"), QStringLiteral("1"));
    row->addWidget(toggle);
    box->addWidget(header);
    propertyWidget = new ZDPropertyWidget(this);
    propertyWidget->setCompactMargins(true);
    box->addWidget(propertyWidget);
    connect(propertyWidget, &ZDPropertyWidget::valueChanged, this, &OutputConfigItem::configChanged);
    connect(propertyWidget, &ZDPropertyWidget::customChanged, this, &OutputConfigItem::configChanged);
    // Turning the toggle off hides the properties and turning it on shows them; either way a
    // change is reported.
    connect(toggle, &ToggleButton::checkedChanged, this, [this](bool on) {
        propertyWidget->setVisible(on);
        emit configChanged();
    });
    // "Default" holds the last loaded or saved toggle state, and isChanged compares against it.
    // Setting it to true before checking keeps a fresh item from counting as changed.
    toggle->setProperty("Default", true);
    toggle->setChecked(true);
    propertyWidget->show();
}

CommonOutputSetting::~CommonOutputSetting() = default;

bool CommonOutputSetting::setConnector(QPointer<ZDDeviceConnector> c)
{
    // A null connector is rejected and the previous one is kept.
    if (!c)
        return false;
    connector = c;
    return true;
}

bool CommonOutputSetting::setTitle(const QString &text)
{
    OutputConfigItem::setTitle(text);
    labTitle->setText(text);
    return true;
}

bool CommonOutputSetting::loadXml(const QString &xml)
{
    if (!connector)
        return false;
    QPointer<ZDDeviceCommand> command = connector->deviceCommand();
    if (!command)
        return false;
    ZDParamTree values;
    // The tool page is looked up under this item's object name and fills values with its defaults.
    // Without a device command or a page, nothing is shown.
    _tagZDPropertyInfo *info = command->loadToolPage(objectName(), &values);
    if (!info)
        return false;
    QDomDocument doc;
    // XML that does not parse, or whose root is not a Config with this item's Id, is ignored, and
    // the page shows its defaults. If there is no Enable attribute, the toggle keeps its state.
    if (ZDXml::setContent(doc, xml)) {
        const QDomElement config = doc.documentElement();
        if (config.tagName() == QLatin1String("Config") && config.attribute(QStringLiteral("Id")) == objectName()) {
            if (config.hasAttribute(QStringLiteral("Enable"))) {
                // Only "1" means on; "0", "true" or any other text mean off.
                const bool on = config.attribute(QStringLiteral("Enable")) == QLatin1String("1");
                toggle->setChecked(on);
                toggle->setProperty("Default", on);
                propertyWidget->setVisible(on);
            }
            const QDomElement property = config.firstChildElement(QStringLiteral("Property"));
            if (!property.isNull()) {
                if (!paramsFromXml(nodeText(property, 1), values) || !applyParamsToPropertyInfo(info, values)) {
                    // If the Property text cannot be read or applied, the info is freed and the
                    // widget is left as it was.
                    delete info;
                    return false;
                }
            }
        }
    }
    completeDescription(info);
    propertyWidget->setProperty(info, values);
    return true;
}

QString CommonOutputSetting::toXml()
{
    QDomDocument doc;
    QDomElement config = doc.createElement(QStringLiteral("Config"));
    config.setAttribute(QStringLiteral("Id"), objectName());
    if (toggle)
        config.setAttribute(QStringLiteral("Enable"), toggle->isChecked() ? 1 : 0);
    doc.appendChild(config);
    QString property;
    // If the parameters cannot be turned into XML, or that XML does not parse, the Config is
    // written without a Property, for example <Config Id="SolutionOutputs" Enable="1"/>.
    if (paramsToXml(propertyWidget->toParams(false), property)) {
        QDomDocument values;
        if (ZDXml::setContent(values, property))
            config.appendChild(doc.importNode(values.documentElement(), true));
    }
    return doc.toString(1);
}

bool CommonOutputSetting::isChanged()
{
    // For example, if Enable="0" was loaded and the user switches the toggle on, the item counts
    // as changed until changesSaved runs.
    if (toggle->isChecked() != toggle->property("Default").toBool())
        return true;
    return !propertyWidget->changedControls().isEmpty();
}

void CommonOutputSetting::changesSaved()
{
    // The toggle's state becomes the new Default and every changed control accepts its value, so
    // isChanged returns false afterwards.
    if (toggle->isChecked() != toggle->property("Default").toBool())
        toggle->setProperty("Default", toggle->isChecked());
    for (ZDControlBase *control : propertyWidget->changedControls())
        control->acceptValue();
}

// ---------------------------------------------------------------------------------------------
// OutputConfig

OutputConfig::OutputConfig(QWidget *parent)
    : EditNavPage(parent)
{
    setObjectName(QStringLiteral("OutputConfig"));
    resize(488, 585);
    setWindowTitle(QStringLiteral("Form"));
    auto *verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    widget = new QWidget(this);
    widget->setObjectName(QStringLiteral("widget"));
    verticalLayout->addWidget(widget);
    auto *box = new QVBoxLayout(widget);
    box->setAlignment(Qt::AlignTop);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    auto *item = new CommonOutputSetting(widget);
    // The object name is both the Config Id that loadXml looks for and the item's key in items.
    item->setObjectName(QStringLiteral("SolutionOutputs"));
    item->setTitle(translateText(QStringLiteral("#IDS_OutputConfig_ResultOutput")));
    items.insert(item->objectName(), item);
    // An edit in the item marks the whole page as changed.
    connect(item, &OutputConfigItem::configChanged, this, &EditNavPage::pageValueChanged);
    box->addWidget(item);
}

OutputConfig::~OutputConfig() = default;

bool OutputConfig::setConnector(QPointer<ZDDeviceConnector> c)
{
    // Once the base accepts the connector, the page succeeds whatever the items return.
    if (!EditNavPage::setConnector(c))
        return false;
    for (OutputConfigItem *item : qAsConst(items))
        item->setConnector(c);
    return true;
}

bool OutputConfig::loadXml(const QString &xml, const QVariant &param)
{
    Q_UNUSED(param)
    return loadOutputItems(items, xml);
}

bool OutputConfig::saveXml(QString &xml, const QVariant &param)
{
    Q_UNUSED(param)
    return saveOutputItems(items, elementName(), xml);
}

bool OutputConfig::isChanged()
{
    return outputItemsChanged(items);
}

void OutputConfig::changesSaved()
{
    outputItemsSaved(items);
}
