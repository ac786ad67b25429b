/*
 * Builds the advanced settings page: a left column with the device card over a navigation list,
 * and on the right the tools bar over a stack of property pages. setConnector rebuilds the
 * navigation buttons from the "AdvancedSettings" layout for the new device's command and opens the
 * first one. A button click or locate shows a page, which is built on its first request and then
 * reused by object name. A change to the IPPOPM control becomes the stream-mode signal, and the
 * tools bar's two signals are passed on under the same names.
 */
#include "scanner/AdvancedSettingsWidget.h"

#include "controls/ZDControlBase.h"
#include "device/ZDDeviceCommand.h"
#include "device/ZDDeviceConfigs.h"
#include "devicelist/DeviceCardWidget.h"
#include "scanner/BCodePropertyWidget.h"
#include "scanner/BCodeToolsWidget.h"
#include "widgets/ButtonsEx.h"
#include "widgets/LayoutWidgets.h"

#include <QCoreApplication>
#include <memory>
#include <QDebug>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Style for each navigation button; the checked state shares the hover look, so the page in front
// stays marked.
const char kNavStyle[] =
    "ToolButtonEx{border:1px solid #d9d9d9; border-radius:4px; padding:5px; padding-left:24px; padding-right:24px; "
    "font-size:14px; background:#f9f9f9; color:#595959;}QToolButton::menu-button {border: 0px solid gray;width: 16px; }"
    "ToolButtonEx:hover{background:#0C3484; color:#ffffff;}ToolButtonEx:checked{background:#0C3484; color:#ffffff;}";
// The leading dot limits the rule to plain QWidget instances, so the controls inside the panels
// keep their own backgrounds.
const char kPanelStyle[] = ".QWidget{background-color: rgb(240, 240, 240);border-radius:3px;}";

// Makes a vertical layout with no margins, installed on widget; the object name only labels it.
QVBoxLayout *column(QWidget *widget, const char *name, int spacing)
{
    auto *layout = new QVBoxLayout(widget);
    layout->setObjectName(QString::fromLatin1(name));
    layout->setSpacing(spacing);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

} // namespace

AdvancedSettingsWidget::AdvancedSettingsWidget(QWidget *parent)
    : IPluginWidget(parent)
{
    // setupUi must run first, because the navigation list and the tools bar used below are created
    // there.
    setupUi();
    m_nav->setStyleSheet(QStringLiteral("ListingOptions{background-color: rgb(255, 0, 0);}"));
    m_nav->setOrientation(1);
    m_nav->setContentsMargins(16, 16, 16, 16);
    m_nav->setSpacing(24);
    // The tools bar's stream-mode and device-log signals are re-emitted as this widget's own, for
    // the frame that owns the page to handle.
    connect(m_tools, &BCodeToolsWidget::OnSignalConfigLibStreamMode, this,
            &AdvancedSettingsWidget::OnSignalConfigLibStreamMode);
    connect(m_tools, &BCodeToolsWidget::OnSignalBtnDeviceLogClick, this,
            &AdvancedSettingsWidget::OnSignalBtnDeviceLogClick);
}

AdvancedSettingsWidget::~AdvancedSettingsWidget()
{
    qDebug() << "AdvancedSettingsWidget::~AdvancedSettingsWidget...";
}

// Hand-built widget tree: a left column pinned at 280 wide holds the 80-high device card and the
// navigation toolbar; a right column holds the 64-high tools bar and the property panel with the
// page stack.
void AdvancedSettingsWidget::setupUi()
{
    setObjectName(QStringLiteral("AdvancedSettingsWidget"));
    resize(960, 672);
    setWindowTitle(QCoreApplication::translate("AdvancedSettingsWidget", "Form"));
    QVBoxLayout *outer = column(this, "verticalLayout_5", 0);
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("widgetPanel"));
    auto *row = new QHBoxLayout(panel);
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(panel);

    auto *left = new QWidget(panel);
    left->setObjectName(QStringLiteral("widgetLeft"));
    left->setMinimumSize(280, 0);
    // 16777215 is Qt's maximum widget size, so only the width is pinned.
    left->setMaximumSize(280, 16777215);
    QVBoxLayout *leftColumn = column(left, "verticalLayout_7", 1);
    m_card = new DeviceCardWidget(left);
    m_card->setObjectName(QStringLiteral("widgetDeviceCard"));
    m_card->setFixedHeight(80);
    leftColumn->addWidget(m_card);
    auto *toolbar = new QWidget(left);
    toolbar->setObjectName(QStringLiteral("widgetToolbar"));
    toolbar->setStyleSheet(QString::fromLatin1(kPanelStyle));
    QVBoxLayout *toolbarColumn = column(toolbar, "verticalLayout_4", 2);
    m_nav = new ListingOptions(toolbar);
    m_nav->setObjectName(QStringLiteral("navToolbar"));
    toolbarColumn->addWidget(m_nav);
    leftColumn->addWidget(toolbar);
    row->addWidget(left);

    auto *right = new QWidget(panel);
    right->setObjectName(QStringLiteral("widgetRight"));
    auto *rightColumn = new QVBoxLayout(right);
    rightColumn->setObjectName(QStringLiteral("verticalLayout"));
    rightColumn->setSpacing(16);
    rightColumn->setContentsMargins(24, 16, 24, 16);
    m_tools = new BCodeToolsWidget(right);
    m_tools->setObjectName(QStringLiteral("widgetBarcodeTools"));
    m_tools->setFixedHeight(64);
    rightColumn->addWidget(m_tools);
    auto *property = new QWidget(right);
    property->setObjectName(QStringLiteral("widgetProperty"));
    property->setStyleSheet(QString::fromLatin1(kPanelStyle));
    auto *propertyColumn = new QVBoxLayout(property);
    propertyColumn->setObjectName(QStringLiteral("verticalLayout_2"));
    propertyColumn->setContentsMargins(70, 40, 70, 0);
    m_stack = new QStackedWidget(property);
    m_stack->setObjectName(QStringLiteral("stackedWidget"));
    propertyColumn->addWidget(m_stack);
    rightColumn->addWidget(property);
    row->addWidget(right);
}

// A null connector returns false. The same connector again returns true and keeps the pages
// already built for it. A new connector drops every built page and navigation button and rebuilds
// the buttons from the layout entries. With no command or no layout, it returns true with an empty
// navigation.
bool AdvancedSettingsWidget::setConnector(QPointer<ZDDeviceConnector> connector, QVariant)
{
    if (!connector)
        return false;
    // QPointer compares by the object it guards, so this check holds only for the very same
    // connector.
    if (connector == m_connector)
        return true;
    m_connector = connector;
    QPointer<ZDDeviceCommand> command = connector->deviceCommand();
    m_card->setDevice(connector);
    m_tools->setDeviceCommand(command);

    // Built pages are direct children of the stack; filtering on CommandPropertyWidget leaves its
    // other children in place.
    for (CommandPropertyWidget *page : m_stack->findChildren<CommandPropertyWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        m_stack->removeWidget(page);
        delete page;
    }
    // Each button is taken out of the navigation list's children before it is deleted, and the
    // list is cleared so that no pointer to a deleted button remains.
    for (QAbstractButton *button : m_navButtons) {
        button->setParent(nullptr);
        delete button;
    }
    m_navButtons.clear();
    m_nav->clearItems();

    QVector<QMap<QString, QString>> entries;
    if (!command || !ZDDeviceConfigs::instance()->loadUILayout(QStringLiteral("AdvancedSettings"), entries, true))
        return true;
    // Each entry is a key map; the keys read below are property (the page file), id, text and
    // icon.
    for (const QMap<QString, QString> &entry : entries) {
        const QString page = entry.value(QStringLiteral("property"));
        // A page the device's resource does not fill gets no button; the description is only
        // looked at here, then freed.
        ZDParamTree values;
        std::unique_ptr<_tagZDPropertyInfo> info(command->loadPage(page, &values, QString(), nullptr));
        if (!info || info->pages.isEmpty())
            continue;
        auto *button = new ToolButtonEx(m_nav);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        button->setStyleSheet(QString::fromLatin1(kNavStyle));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setFixedSize(248, 64);
        button->setIconSize(QSize(40, 40));
        button->setCursor(Qt::PointingHandCursor);
        button->setObjectName(entry.value(QStringLiteral("id")));
        // Two leading spaces set the text off from the icon; the tooltip gets the bare text.
        button->setText(QStringLiteral("  ") + entry.value(QStringLiteral("text")));
        button->setToolTip(entry.value(QStringLiteral("text")));
        button->setProperty("propertyId", page);
        // With icon "scan", the first arg fills %1 and gives ":/res/control/scan%2.png"; the next
        // args then give scan0.png for the normal icon and scan1.png for hover and checked.
        const QString icon = QStringLiteral(":/res/control/%1%2.png").arg(entry.value(QStringLiteral("icon")));
        button->normalIcon = icon.arg(0);
        button->hoverIcon = icon.arg(1);
        button->checkedIcon = icon.arg(1);
        button->refreshIcon();
        connect(button, &QAbstractButton::clicked, this, &AdvancedSettingsWidget::OnBtnToolClicked);
        // The button's id in the navigation list is its index in m_navButtons, because the button
        // is appended only after it is added.
        m_nav->addButton(button, m_navButtons.size());
        m_navButtons.append(button);
    }
    // Emitting the first button's clicked by hand opens its page through OnBtnToolClicked, where
    // sender() is that button.
    if (!m_navButtons.isEmpty()) {
        m_navButtons.first()->setChecked(true);
        emit m_navButtons.first()->clicked(true);
    }
    return true;
}

// Does nothing without a connector or when the sender is not a tool button. The button's object
// name keys the cached page, and its propertyId names the page file to load.
void AdvancedSettingsWidget::OnBtnToolClicked()
{
    auto *button = qobject_cast<QToolButton *>(sender());
    if (!m_connector || !button)
        return;
    showPropertyPage(button->objectName(), button->property("propertyId").toString());
}

// Looks for a page with the given object name first, so each name is built once and afterwards
// only brought to the front; page is read only when a new panel is built.
CommandPropertyWidget *AdvancedSettingsWidget::showPropertyPage(const QString &objectName, const QString &page)
{
    for (int i = 0; i < m_stack->count(); ++i) {
        auto *panel = qobject_cast<CommandPropertyWidget *>(m_stack->widget(i));
        if (panel && panel->objectName() == objectName) {
            m_stack->setCurrentWidget(panel);
            return panel;
        }
    }
    // Built in the stack it ends in: moving a built page there re-styles every control of it
    // under the stack's style sheets, which took about a third of the page's build.
    auto *panel = new CommandPropertyWidget(m_stack);
    panel->setPageMaxWidth(700);
    panel->setLabelWidth(300);
    panel->setTabBarAutoHide(false);
    panel->useUnderlineTabStyle();
    panel->setObjectName(objectName);
    // Without a connector, the page is loaded with a null command.
    panel->loadPropertyPage(m_connector ? m_connector->deviceCommand() : nullptr, page);
    m_stack->addWidget(panel);
    // Connected only after loading, so any valueChanged that loadPropertyPage emits does not reach
    // OnPropertyValueChanged.
    connect(panel, &ZDPropertyWidget::valueChanged, this, &AdvancedSettingsWidget::OnPropertyValueChanged);
    m_stack->setCurrentWidget(panel);
    return panel;
}

// Only IPPOPM counts: stream mode is true when its value is 1, and false for any other value or
// when no page or control is found. The signal goes out even when the mode has not changed.
void AdvancedSettingsWidget::OnPropertyValueChanged(QString controlId)
{
    if (controlId != QLatin1String("IPPOPM"))
        return;
    bool stream = false;
    // The page that reported: a value shown (a copy, an import) reaches pages not in front too.
    auto *panel = qobject_cast<CommandPropertyWidget *>(sender());
    if (!panel)
        panel = qobject_cast<CommandPropertyWidget *>(m_stack->currentWidget());
    if (panel)
        if (ZDControlBase *c = panel->control(QStringLiteral("IPPOPM")))
            stream = c->value().toInt() == 1;
    emit OnSignalConfigLibStreamMode(stream);
}

void AdvancedSettingsWidget::locate(QVariant item)
{
    // A variant that does not hold a ZDPageItem becomes a default record. The page name gets its
    // extension here: page "Symbology" looks for a button whose propertyId is "Symbology.xml", and
    // no match does nothing.
    const ZDPageItem record = item.canConvert<ZDPageItem>() ? item.value<ZDPageItem>() : ZDPageItem();
    const QString target = record.page + QStringLiteral(".xml");
    for (QAbstractButton *button : m_navButtons) {
        if (button->property("propertyId").toString() != target)
            continue;
        // setChecked emits no clicked, so the page is shown directly and then focused on the
        // record's page id and command.
        button->setChecked(true);
        if (CommandPropertyWidget *panel = showPropertyPage(button->objectName(), button->property("propertyId").toString()))
            panel->focusControl(record.pageId, record.cmd);
        return;
    }
}
