/*
 * Builds the tool property panel: a title bar with a Base/Advance mode switch, a scrolling
 * ZDPropertyWidget and a button row rebuilt for each node. setParam fills the widget and the row;
 * the buttons only emit operationChanged with the node and, for OK and the tests, the widget's
 * current parameters. The edit page answers tests through OnDoTestResult, which unlocks or locks
 * the controls; closeEvent sends a stop for a running continuous test before emitting closed. With
 * WA_DeleteOnClose set, each close ends the panel.
 */
#include "visioneditor/workflow/PropertySettingPanel.h"

#include "base/ZDI18nUtil.h"
#include "controls/ZDControlBase.h"
#include "controls/ZDPropertyInfo.h"
#include "controls/ZDPropertyWidget.h"
#include "widgets/GuiHelpers.h"
#include "widgets/StyleConstants.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// Object name of the continuous test button; OnDoTestResult and closeEvent find the button by it.
const char *const kRunTestId = "ID_TEST";

QPushButton *makePanelButton(QWidget *parent, const QString &objectName, const QString &text)
{
    auto *button = new QPushButton(translateText(text), parent);
    button->setObjectName(objectName);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Without auto-default a focused button does not become the default button that Enter presses
    // in a dialog.
    button->setAutoDefault(false);
    return button;
}

} // namespace

void registerSOLOperationType()
{
    qRegisterMetaType<SOLOperation>("SOLOperation");
    registerNodeDataType();
}

PropertySettingPanel::PropertySettingPanel(QWidget *parent) : QWidget(parent)
{
    // Done before any connection, so SOLOperation can travel through queued signals and QVariant.
    registerSOLOperationType();
    // Closing deletes the panel later, so whoever holds a pointer to it must expect it to go after
    // close().
    setAttribute(Qt::WA_DeleteOnClose);
    setFramelessForm(this, true, false, true);
    // A panel sits where the workflow editor puts it.
    QObject::setProperty("canMove", false);
    setStyleSheet(QStringLiteral(".PropertySettingPanel{background-color:#f0f0f0;}"));

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(5);
    layout->setContentsMargins(1, 1, 1, 1);

    auto *title = new QWidget(this);
    title->setObjectName(QStringLiteral("widgetTitle1"));
    title->setFixedHeight(40);
    title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    title->setStyleSheet(QStringLiteral(
        "QWidget#widgetTitle1{background-color:#f0f0f0; border-radius:0px; border-top-left-radius:8px; "
        "border-top-right-radius:8px; border-bottom-width:1px; border-bottom-style:solid; border-color:#d9d9d9;}"));
    auto *titleLayout = new QHBoxLayout(title);
    titleLayout->setContentsMargins(9, 0, 9, 0);
    m_labTitle = new QLabel(title);
    m_labTitle->setObjectName(QStringLiteral("labTitle"));
    m_labTitle->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_labTitle->setStyleSheet(QStringLiteral("color:#000000; font-size:14px; font-weight:bold;"));
    titleLayout->addWidget(m_labTitle);
    titleLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Expanding));

    m_widgetShowMode = new QWidget(title);
    m_widgetShowMode->setObjectName(QStringLiteral("widgetShowMode"));
    m_widgetShowMode->setStyleSheet(QStringLiteral(
        "QWidget#widgetShowMode{background-color:transparent; border-radius:0px; border-bottom-width:1px; "
        "border-bottom-style:solid; border-color:#d9d9d9;}QPushButton{font-size:14px; background-color:transparent; "
        "border-radius:0px; border:0px solid #0c3484; color:#000000;}QPushButton:checked{font-weight:bold; "
        "color:#0c3484; border-bottom-width:2px;}"));
    auto *modeLayout = new QHBoxLayout(m_widgetShowMode);
    modeLayout->setContentsMargins(0, 0, 0, 0);
    modeLayout->setSpacing(6);
    auto *modeGroup = new QButtonGroup(m_widgetShowMode);
    modeGroup->setExclusive(true);
    // Pairs of text id and show level; level 1 (Base) starts checked, and the exclusive group
    // keeps just one of the two checked.
    const QPair<const char *, int> modes[] = {{"#IDS_PropertyMode_Base", 1}, {"#IDS_PropertyMode_Advance", 2}};
    for (const auto &mode : modes) {
        auto *button = new QPushButton(translateText(QString::fromLatin1(mode.first)), m_widgetShowMode);
        button->setObjectName(mode.second == 1 ? QStringLiteral("btnModeBase") : QStringLiteral("btnModeAdvance"));
        button->setCheckable(true);
        button->setChecked(mode.second == 1);
        button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        modeGroup->addButton(button);
        modeLayout->addWidget(button);
        const int level = mode.second;
        // The level is captured by value per button, so Base sets show level 1 and Advance 2 on
        // the property widget.
        connect(button, &QPushButton::clicked, this, [this, level]() {
            if (m_propertyWidget)
                m_propertyWidget->setShowLevel(level);
        });
    }
    titleLayout->addWidget(m_widgetShowMode);
    layout->addWidget(title);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("scrollAreaClient"));
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral(".QScrollArea{background-color: #d9d9d9;}"));
    m_widgetClient = new QWidget(scroll);
    m_widgetClient->setObjectName(QStringLiteral("widgetClient"));
    m_widgetClient->setStyleSheet(QStringLiteral(".QWidget{background-color: rgb(240, 240, 240);border-radius:3px;}"));
    auto *clientLayout = new QVBoxLayout(m_widgetClient);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    clientLayout->setSpacing(6);

    m_propertyWidget = new ZDPropertyWidget(m_widgetClient);
    m_propertyWidget->setCompactMargins(true);
    m_propertyWidget->useUnderlineTabStyleLarge();
    clientLayout->addWidget(m_propertyWidget);

    m_widgetBtns = new QWidget(m_widgetClient);
    m_widgetBtns->setObjectName(QStringLiteral("widgetBtns"));
    m_widgetBtns->setFixedHeight(32);
    auto *btnLayout = new QHBoxLayout(m_widgetBtns);
    btnLayout->setContentsMargins(0, 0, 0, 0);
    btnLayout->setSpacing(6);
    btnLayout->setAlignment(Qt::AlignRight);
    clientLayout->addWidget(m_widgetBtns);
    scroll->setWidget(m_widgetClient);
    layout->addWidget(scroll);

    connect(m_propertyWidget, &ZDPropertyWidget::valueChanged, this, &PropertySettingPanel::OnPropertyValueChanged);
    connect(m_propertyWidget, &ZDPropertyWidget::customChanged, this, &PropertySettingPanel::OnPropertyCustomChanged);
}

PropertySettingPanel::~PropertySettingPanel() = default;

void PropertySettingPanel::setParam(const ZDToolNode &node, _tagZDPropertyInfo *info, const ZDPropertyValue &values)
{
    qDebug() << "PropertySettingPanel::setParam" << node.uuid << node.displayName;
    m_toolNode = node;
    m_labTitle->setText(node.displayName);
    setWindowTitle(node.displayName);
    if (info) {
        // A node with a description hides the mode switch, so the show level stays whatever was
        // last set.
        m_widgetShowMode->hide();
        m_propertyWidget->setObjectName(node.uuid);
        m_propertyWidget->setProperty(info, values);
    }
    // A null description still gets a row, holding just Cancel and OK.
    setButtons(info ? info->buttons : QStringList());
    m_widgetBtns->setStyleSheet(PrimaryButtonStyle);
}

void PropertySettingPanel::setImageView(IImageView *view)
{
    if (m_propertyWidget)
        m_propertyWidget->setImageView(view);
}

void PropertySettingPanel::setButtons(const QStringList &ids)
{
    // findChildren is recursive and deleting a button also takes it out of the layout, so the row
    // starts empty and Cancel and OK are made anew each time.
    qDeleteAll(m_widgetBtns->findChildren<QPushButton *>());
    QLayout *layout = m_widgetBtns->layout();

    QPushButton *cancel = makePanelButton(m_widgetBtns, QStringLiteral("ID_CLOSE"), QStringLiteral("#IDS_Cancel"));
    connect(cancel, &QPushButton::clicked, this, &PropertySettingPanel::OnBtnCancelClicked);
    layout->addWidget(cancel);
    // Ids match exactly; unknown ones are skipped and a repeated id yields a second button. E.g.
    // {"ID_TEST_ONCE", "X", "ID_TEST"} gives Cancel, Test Once, Run Test, OK.
    for (const QString &id : ids) {
        if (id == QLatin1String(kRunTestId)) {
            QPushButton *test = makePanelButton(m_widgetBtns, id, QStringLiteral("#IDS_Run_Test"));
            // Its checked state records whether the continuous test runs, and clicked hands that
            // state to OnBtnTestClicked.
            test->setCheckable(true);
            test->setChecked(false);
            connect(test, &QPushButton::clicked, this, &PropertySettingPanel::OnBtnTestClicked);
            layout->addWidget(test);
        } else if (id == QLatin1String("ID_TEST_ONE") || id == QLatin1String("ID_TEST_ONCE")) {
            QPushButton *once = makePanelButton(m_widgetBtns, id, QStringLiteral("#IDS_Test_Once"));
            connect(once, &QPushButton::clicked, this, &PropertySettingPanel::OnBtnTestOnceClicked);
            layout->addWidget(once);
        }
    }
    QPushButton *ok = makePanelButton(m_widgetBtns, QStringLiteral("ID_OK"), QStringLiteral("#IDS_OK"));
    connect(ok, &QPushButton::clicked, this, &PropertySettingPanel::OnBtnOkClicked);
    layout->addWidget(ok);
}

void PropertySettingPanel::OnBtnOkClicked()
{
    qDebug() << "PropertySettingPanel::OnBtnOkClicked()...";
    // The parameters are read with toParams(false) before close(), which ends the panel.
    if (m_propertyWidget)
        emit operationChanged(SOLOpOk, m_toolNode, m_propertyWidget->toParams(false));
    close();
}

void PropertySettingPanel::OnBtnCancelClicked()
{
    qDebug() << "PropertySettingPanel::OnBtnCancelClicked()...";
    // Cancel sends empty values: nothing of the edit is carried back.
    emit operationChanged(SOLOpCancel, m_toolNode, ZDPropertyValue());
    close();
}

void PropertySettingPanel::OnBtnTestClicked(bool checked)
{
    qDebug() << "PropertySettingPanel::OnBtnTestClicked" << checked;
    // Checked means start with the current parameters; unchecked means stop, which needs none.
    if (checked) {
        if (m_propertyWidget)
            emit operationChanged(SOLOpTestStart, m_toolNode, m_propertyWidget->toParams(false));
    } else {
        emit operationChanged(SOLOpTestStop, m_toolNode, ZDPropertyValue());
    }
}

void PropertySettingPanel::OnBtnTestOnceClicked()
{
    qDebug() << "PropertySettingPanel::OnBtnTestOnceClicked";
    // The whole row stays disabled until OnDoTestResult gets SOLOpTestOnce, so a second single
    // test cannot be sent while one is pending.
    if (m_widgetBtns)
        m_widgetBtns->setEnabled(false);
    if (m_propertyWidget)
        emit operationChanged(SOLOpTestOnce, m_toolNode, m_propertyWidget->toParams(false));
}

void PropertySettingPanel::OnPropertyValueChanged(const QString &changedId)
{
    qDebug() << "PropertySettingPanel::OnPropertyValueChanged..." << changedId;
    ZDControlBase *control = m_propertyWidget ? m_propertyWidget->control(changedId) : nullptr;
    if (!control)
        return;
    // A control with no item counts as untyped and is not forwarded.
    const QString type = control->item() ? control->controlType() : QString();
    // Only template and benchmark toggle controls report at once; other changes wait for OK.
    if (type == QLatin1String("VxKitTmpl") || type == QLatin1String("VxKitBenchMarkToggle"))
        emit propertyValueChanged(type, changedId, control->value());
}

void PropertySettingPanel::OnPropertyCustomChanged(const QString &changedId, const QString &type,
                                                   const QVariant &params)
{
    // Only logs; the custom change is not forwarded.
    Q_UNUSED(params)
    ZDControlBase *control = m_propertyWidget ? m_propertyWidget->control(changedId) : nullptr;
    qDebug() << "PropertySettingPanel::OnPropertyCustomChanged..." << changedId << type << (control != nullptr);
}

void PropertySettingPanel::OnDoTestResult(SOLOperation op, bool ret)
{
    qDebug() << "PropertySettingPanel::OnDoTestResult..." << int(op) << ret;
    if (!m_widgetBtns)
        return;
    if (op == SOLOpTestOnce) {
        // Re-enabled whether or not the test succeeded, undoing the lock from
        // OnBtnTestOnceClicked.
        m_widgetBtns->setEnabled(true);
        return;
    }
    // A failed start or stop changes nothing here, so the controls keep their state.
    if ((op != SOLOpTestStart && op != SOLOpTestStop) || !ret)
        return;
    auto *test = m_widgetBtns->findChild<QPushButton *>(QLatin1String(kRunTestId));
    if (!test)
        return;
    // The button's checked state, set by the user's click, decides the lock. E.g. click Run Test:
    // checked is true and SOLOpTestStart succeeds, so the property controls, Cancel, OK and any
    // Test Once button are disabled and the text becomes Stop Test; clicking again unchecks it and
    // a successful stop unlocks them.
    const bool running = test->isChecked();
    if (m_propertyWidget)
        m_propertyWidget->setControlsEnabled(!running);
    for (QPushButton *button : m_widgetBtns->findChildren<QPushButton *>()) {
        if (button != test)
            button->setEnabled(!running);
    }
    test->setText(translateText(op == SOLOpTestStart ? QStringLiteral("#IDS_Stop_Test") : QStringLiteral("#IDS_Run_Test")));
}

void PropertySettingPanel::closeEvent(QCloseEvent *event)
{
    qDebug() << "PropertySettingPanel::closeEvent";
    auto *test = m_widgetBtns ? m_widgetBtns->findChild<QPushButton *>(QLatin1String(kRunTestId)) : nullptr;
    // A continuous test still running is stopped before the panel goes, so the camera does not
    // keep testing for a closed panel.
    if (test && test->isChecked())
        emit operationChanged(SOLOpTestStop, m_toolNode, ZDPropertyValue());
    emit closed();
    QWidget::closeEvent(event);
}
