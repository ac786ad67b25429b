/*
 * Implements the workflow editor's output step page and its one output item. The constructor
 * builds a settings area holding a single WFCommonOutputSetting under "WorkflowOutputs", plus a
 * right-aligned test button row. Loading, saving and change tracking go to the shared output-item
 * helpers over the `items` map. The item's "output_image" choice is filled from the node page (key
 * 10) in two ways: when its description is completed, and when OnNodeEditChanged receives a signal
 * from that page. The test buttons call the owning WFEditFrame's doTest with an empty ZDNodeData,
 * and a running continuous test disables the settings area.
 */
#include "WFOutputConfig.h"

#include "WFEditFrame.h"
#include "WFNodeEdit.h"
#include "WorkflowTestButtons.h"

#include "base/ZDI18nUtil.h"
#include "controls/ZDControlBase.h"
#include "controls/ZDPropertyInfo.h"
#include "controls/ZDPropertyText.h"
#include "controls/ZDPropertyWidget.h"
#include "widgets/StyleConstants.h"

#include <QDebug>
#include <QDomDocument>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

// ---------------------------------------------------------------------------------------------
// WFCommonOutputSetting

WFCommonOutputSetting::WFCommonOutputSetting(QWidget *parent)
    : CommonOutputSetting(parent)
{
}

WFCommonOutputSetting::~WFCommonOutputSetting() = default;

void WFCommonOutputSetting::setItems(const QString &controlId, const QVariant &entries)
{
    if (ZDControlBase *control = propertyWidget->control(controlId))
        control->setItems(entries);
}

// Without an "output_image" item or a `page`, the description keeps the list it came with.
// Otherwise the item's "StringList" child gets the node page's image sources.
void WFCommonOutputSetting::completeDescription(_tagZDPropertyInfo *info)
{
    _tagZDPropertyItem *item = info ? info->findItem(QStringLiteral("output_image")) : nullptr;
    if (!item || !page)
        return;
    EditNavFrame *frame = page->owner();
    // The cast gives null when the owner has no page under key 10 or it is not a WFNodeEdit; the
    // list is then left unchanged.
    auto *nodes = frame ? qobject_cast<WFNodeEdit *>(frame->pageByKey(10)) : nullptr;
    if (nodes)
        item->setChildValue(QStringLiteral("StringList"), nodes->imageSources());
}

// ---------------------------------------------------------------------------------------------
// WFOutputConfig

WFOutputConfig::WFOutputConfig(QWidget *parent)
    : EditNavPage(parent)
{
    setObjectName(QStringLiteral("WFOutputConfig"));
    resize(488, 585);
    setWindowTitle(QStringLiteral("Form"));
    auto *verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    widget = new QWidget(this);
    widget->setObjectName(QStringLiteral("widget"));
    verticalLayout->addWidget(widget);

    auto *box = new QVBoxLayout(widget);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    settingsWidget = new QWidget(widget);
    settingsWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto *settingsBox = new QVBoxLayout(settingsWidget);
    settingsBox->setAlignment(Qt::AlignTop);
    settingsBox->setContentsMargins(0, 0, 0, 0);
    settingsBox->setSpacing(6);
    box->addWidget(settingsWidget);
    widgetBtns = new QWidget(widget);
    widgetBtns->setObjectName(QStringLiteral("widgetBtns"));
    box->addWidget(widgetBtns);

    // `page` must be set for completeDescription to reach the owner frame and the node page.
    auto *item = new WFCommonOutputSetting(this);
    item->page = this;
    item->setObjectName(QStringLiteral("WorkflowOutputs"));
    item->setTitle(translateText(QStringLiteral("#IDS_OutputConfig_ResultOutput")));
    // Keyed by object name: item(id), the load and save helpers, setConnector and
    // OnNodeEditChanged all go through this map.
    items.insert(item->objectName(), item);
    connect(item, &OutputConfigItem::configChanged, this, &EditNavPage::pageValueChanged);
    settingsBox->addWidget(item);

    // The row layout must exist before setButtons, because buildWorkflowTestButtons appends each
    // button to widgetBtns->layout().
    widgetBtns->setFixedHeight(32);
    widgetBtns->setStyleSheet(PrimaryButtonStyle);
    auto *row = new QHBoxLayout(widgetBtns);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->setAlignment(Qt::AlignRight);
    setButtons({QStringLiteral("ID_TEST_ONCE"), QStringLiteral("ID_TEST")});
}

WFOutputConfig::~WFOutputConfig() = default;

bool WFOutputConfig::setConnector(QPointer<ZDDeviceConnector> c)
{
    // The items only get the connector the base page accepted.
    if (!EditNavPage::setConnector(c))
        return false;
    for (OutputConfigItem *item : qAsConst(items))
        item->setConnector(c);
    return true;
}

bool WFOutputConfig::canLeave()
{
    // settingsWidget is disabled by OnBtnTestClicked while a continuous test runs, so leaving the
    // page is refused until it stops.
    return settingsWidget ? settingsWidget->isEnabled() : true;
}

bool WFOutputConfig::loadXml(const QString &xml, const QVariant &param)
{
    Q_UNUSED(param)
    return loadOutputItems(items, xml);
}

bool WFOutputConfig::saveXml(QString &xml, const QVariant &param)
{
    Q_UNUSED(param)
    return saveOutputItems(items, elementName(), xml);
}

bool WFOutputConfig::isChanged()
{
    return outputItemsChanged(items);
}

void WFOutputConfig::changesSaved()
{
    outputItemsSaved(items);
}

void WFOutputConfig::setButtons(const QStringList &ids)
{
    buildWorkflowTestButtons(this, widgetBtns, ids);
}

void WFOutputConfig::OnNodeEditChanged()
{
    // Only a signal from the node page is answered; a direct call (no sender) does nothing.
    auto *nodes = qobject_cast<WFNodeEdit *>(sender());
    if (!nodes)
        return;
    const QVariantList sources = nodes->imageSources();
    for (const QVariant &v : sources) {
        const ZDFeatureInfo f = v.value<ZDFeatureInfo>();
        qDebug() << "WFOutputConfig::OnNodeEditChanged..." << f.key << f.name << f.value;
    }
    // Each item gets the same list; WFCommonOutputSetting passes it on only if its panel has an
    // "output_image" control.
    for (OutputConfigItem *item : qAsConst(items))
        item->setItems(QStringLiteral("output_image"), QVariant(sources));
}

void WFOutputConfig::OnBtnTestOnceClicked()
{
    qDebug() << "WFOutputConfig::OnBtnTestOnceClicked";
    if (!widgetBtns)
        return;
    // The row stays disabled during doTest, so a second click cannot start another test.
    widgetBtns->setEnabled(false);
    QPointer<WFOutputConfig> self(this);
    if (auto *frame = qobject_cast<WFEditFrame *>(owner()))
        frame->doTest(SOLOpTestOnce, ZDNodeData());
    // `self` tells whether the page survived doTest; only then are the buttons touched again.
    if (self)
        widgetBtns->setEnabled(true);
}

void WFOutputConfig::OnBtnTestClicked(bool checked)
{
    qDebug() << "WFOutputConfig::OnBtnTestClicked" << checked;
    auto *frame = qobject_cast<WFEditFrame *>(owner());
    if (!frame)
        return;
    auto *button = qobject_cast<QPushButton *>(sender());
    QPointer<WFOutputConfig> self(this);
    const bool ok = frame->doTest(checked ? SOLOpTestStart : SOLOpTestStop, ZDNodeData());
    // When the page is gone or doTest fails, the page's enabled states and the button text stay as
    // they were.
    if (!self || !ok)
        return;
    settingsWidget->setEnabled(!checked);
    if (!button)
        return;
    // While testing runs, every other button in the row is disabled (e.g. test once), and the
    // clicked button turns into the stop button.
    for (QPushButton *b : widgetBtns->findChildren<QPushButton *>())
        if (b != button)
            b->setEnabled(!checked);
    button->setText(translateText(checked ? QStringLiteral("#IDS_Stop_Test") : QStringLiteral("#IDS_Run_Test")));
}
