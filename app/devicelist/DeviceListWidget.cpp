/*
 * Builds the panel: a stack of two top bars over a stack of three NDeviceList views. It fills the
 * all-device list with offline models, then files ZDDeviceKit reports into the lists and turns
 * list clicks into the widget's own signals. m_currentDeviceId and m_currentDeviceInfo hold the
 * last selection. m_selectionMade records that a click or the first enumeration end has settled
 * it, so later reports and enumeration ends stop re-announcing it. refresh empties the lists and
 * clears that flag before the kit scans again. Group editing swaps both stacks and cuts the
 * enumeration-end connection until RebackDeviceListWidget restores it.
 */
#include "devicelist/DeviceListWidget.h"

#include "ZDDeviceKit.h"
#include "base/ZDDeviceAlias.h"
#include "base/ZDI18nUtil.h"
#include "base/ZDSettings.h"
#include "device/ZDDeviceConfigs.h"
#include "devicelist/AddDeviceDlg.h"
#include "devicelist/DeviceAliasEditDlg.h"
#include "devicelist/NDeviceList.h"
#include "devicelist/DeviceListHooks.h"
#include "widgets/GuiHelpers.h"
#include "widgets/StyleConstants.h"
#include "widgets/ToastLabel.h"
#include "widgets/ZDIconHelper.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <climits>

namespace {

// A tab is a plain push button whose enabled state marks the tab that is not current: the shown
// view's tab is disabled, so it cannot be clicked again.
QPushButton *makeTab(QWidget *parent, const QString &textKey)
{
    auto *tab = new QPushButton(translateText(textKey), parent);
    // As wide as the button's own size hint: the text as the style sheets draw it, with their
    // padding and font. A width measured from the font alone left the text cut on both sides.
    tab->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    tab->setStyleSheet(TabButtonStyle);
    QFont font = tab->font();
    font.setWeight(75);
    tab->setFont(font);
    return tab;
}

// A 30 by 30 icon-only button. `name` becomes the object name that the caller's style selects with
// #name, and `glyph` is the icon code ZDIconHelper draws at 16 px.
QPushButton *makeToolButton(QWidget *parent, const QString &name, const QString &style, int glyph)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(name);
    button->setFixedSize(30, 30);
    button->setCursor(Qt::PointingHandCursor);
    // No padding: the program's sheet pads buttons 10 px a side, which left a 30 px button too
    // little room for its 16 px glyph, and cut it.
    button->setStyleSheet(style + QStringLiteral("QAbstractButton{padding:0px;}"));
    ZDIconHelper::setIcon(button, glyph, 16);
    return button;
}

// A top bar: 46 pixels high, a rule under it, its row 24 pixels in from either side.
QWidget *makeBar(QWidget *parent)
{
    auto *bar = new QWidget(parent);
    bar->setFixedHeight(46);
    bar->setStyleSheet(QStringLiteral(".QWidget{border-radius:0px; border-bottom:1px solid #cbcfd6;}"));
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(24, 0, 24, 0);
    return bar;
}

} // namespace

int DeviceListWidget::broadcastPeriodMs(int seconds)
{
    // Multiplied in 64 bits so it cannot overflow. For example, 3 000 000 s gives 3 000 000 000
    // ms, which is above INT_MAX and is cut to 2 147 483 647; 0 or -5 gives 1000.
    const qint64 wanted = qint64(seconds) * 1000;
    const qint64 period = qBound<qint64>(1000, wanted, INT_MAX);
    // Warns only when the bound changed the value, so the log shows when the setting was not used
    // as given.
    if (period != wanted)
        qWarning() << "DeviceListWidget: netDevFreshTimes" << seconds << "s gives a broadcast period of" << period
                   << "ms";
    return int(period);
}

DeviceListWidget::DeviceListWidget(QWidget *parent)
    : QWidget(parent)
{
    // The program's own dialogs; tests hand in their own.
    m_aliasEditor = [](const ZDDeviceInfoMap &info, QString *alias) {
        DeviceAliasEditDlg dialog;
        dialog.setDeviceInfo(info);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        *alias = dialog.aliasText();
        return true;
    };
    m_addDeviceDialog = [] {
        AddDeviceDlg dialog;
        return dialog.exec() == QDialog::Accepted;
    };
    // buildPanel must come first, since addOfflineDevices writes into m_allList, which buildPanel
    // creates.
    buildPanel();
    addOfflineDevices();
    m_kit = ZDDeviceKit::Instance();
    // The kit's signals are connected before any scan is started, so no early report is missed.
    connect(m_kit, &ZDDeviceKit::deviceUpdated, this, &DeviceListWidget::OnDeviceUpdated);
    connect(m_kit, &ZDDeviceKit::deviceOffLine, this, &DeviceListWidget::OnDeviceOffLine);
    connect(m_kit, &ZDDeviceKit::serialPortDeviceEnumEnd, this, &DeviceListWidget::OnSerialPortDeviceEnumEnd);
    // Deferred by 300 ms with `this` as context, so the scan starts after construction returns and
    // never fires for a destroyed widget. netDevFreshTimes is read when the timer fires, not at
    // construction.
    QTimer::singleShot(300, this, [this] {
        const int seconds = ZDSettings::instance()->localSettingInt(QStringLiteral("netDevFreshTimes"));
        m_kit->startDeviceScan(ScanType_All, broadcastPeriodMs(seconds));
    });
    m_kit->setCheckDeviceAliveTime(ZDSettings::instance()->localSettingInt(QStringLiteral("deviceAliveTimes")));
}

DeviceListWidget::~DeviceListWidget()
{
    qInfo() << "DeviceListWidget::~DeviceListWidget";
    if (m_kit) {
        // Disconnects before stopping the scan, so nothing the kit emits while stopping reaches
        // this widget as it is destroyed.
        disconnect(m_kit, nullptr, this, nullptr);
        m_kit->stopDeviceScan(ScanType_All);
    }
}

void DeviceListWidget::buildPanel()
{
    // A `.QWidget` selector matches only widgets whose class is exactly QWidget, not subclasses,
    // so buttons and lists keep their own backgrounds.
    setStyleSheet(QStringLiteral(".QWidget{background-color:rgb(240, 240, 240);}"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 3, 0, 3);
    layout->setSpacing(0);
    m_topBarStack = new QStackedWidget(this);
    // Fixed at 46 px to match the bars makeBar builds, so switching bars never changes the panel's
    // layout.
    m_topBarStack->setFixedHeight(46);
    m_listStack = new QStackedWidget(this);
    layout->addWidget(m_topBarStack);
    layout->addWidget(m_listStack);

    m_normalBar = buildNormalBar();
    m_editBar = buildEditBar();
    m_topBarStack->addWidget(m_normalBar);
    m_topBarStack->addWidget(m_editBar);
    m_topBarStack->setCurrentWidget(m_normalBar);

    m_allList = new NDeviceList(this);
    m_allList->setObjectName(QStringLiteral("ALL_DEVICE_LIST"));
    m_allList->setMode(0);
    m_groupList = new NDeviceList(this);
    m_groupList->setObjectName(QStringLiteral("GROUP_DEVICE_LIST"));
    m_groupList->setMode(1);
    m_editList = new NDeviceList(this);
    m_editList->setObjectName(QStringLiteral("EDIT_GROUP_LIST"));
    m_editList->setMode(2);

    using namespace DeviceListGroups;
    m_allList->addGroup(local, translateText(QStringLiteral("#IDS_DeviceGroup_Local")), QString(), true);
    m_allList->addGroup(network, translateText(QStringLiteral("#IDS_DeviceGroup_Network")), QString(), true);
    m_allList->addGroup(offline, translateText(QStringLiteral("#IDS_DeviceGroup_Offline")), QString(), false);
    // The three offline subgroups name `offline` as their parent; addOfflineDevices files each
    // model into one of them by category.
    m_allList->addGroup(offlineHandHeld, translateText(QStringLiteral("#ID_STRING_HAND_HELD")), offline, false);
    m_allList->addGroup(offlineFixedMount, translateText(QStringLiteral("#ID_STRING_FIXED_MOUNT")), offline, false);
    m_allList->addGroup(offlineEngine, translateText(QStringLiteral("#ID_STRING_OEM_ENGINE")), offline, false);
    // Only the edit list is given its ungrouped group here; the group list gets no group before
    // OnDeviceUpdated files devices into it.
    m_editList->addGroup(ungrouped, translateText(QStringLiteral("#IDS_DeviceGroup_Unknow")), QString(), true);
    connectLists();

    m_listStack->addWidget(m_allList);
    m_listStack->addWidget(m_groupList);
    m_listStack->addWidget(m_editList);
    m_listStack->setCurrentWidget(m_allList);
    // m_currentList tracks the shown view. OnDeviceUpdated and OnSerialPortDeviceEnumEnd announce
    // a selection only while it is the all-device list.
    m_currentList = m_allList;
}

QWidget *DeviceListWidget::buildNormalBar()
{
    QWidget *bar = makeBar(this);
    // makeBar always installs a QHBoxLayout, so this cast holds.
    auto *layout = static_cast<QHBoxLayout *>(bar->layout());

    m_listTab = makeTab(bar, QStringLiteral("#IDS_DeviceList"));
    m_listTab->setObjectName(QStringLiteral("devListBtn"));
    // Starts disabled because the all-device list is the view shown first.
    m_listTab->setEnabled(false);
    connect(m_listTab, &QPushButton::clicked, this, &DeviceListWidget::OnListBtnClicked);
    m_groupTab = makeTab(bar, QStringLiteral("#IDS_DeviceGroup"));
    m_groupTab->setObjectName(QStringLiteral("devGroupBtn"));
    connect(m_groupTab, &QPushButton::clicked, this, &DeviceListWidget::OnGroupBtnClicked);

    m_groupEditButton = makeToolButton(
        bar, QStringLiteral("groupEditBtn"),
        QStringLiteral("#groupEditBtn{background:none; border:none; color:#0c3484;}"
                       "#groupEditBtn:hover{background:rgb(210, 210, 210);}"),
        0xF040);
    m_groupEditButton->setToolTip(translateText(QStringLiteral("#IDS_EditDeviceGroup")));
    // Hidden until the group view is shown: showGroupView reveals it and OnListBtnClicked hides it
    // again.
    m_groupEditButton->hide();
    connect(m_groupEditButton, &QPushButton::clicked, this, &DeviceListWidget::OnGroupEditBtnClicked);

    m_searchBox = new QLineEdit(bar);
    m_searchBox->setFixedHeight(30);
    m_searchBox->setStyleSheet(QStringLiteral("font-size:14px;"));
    m_searchBox->setPlaceholderText(translateText(QStringLiteral("#IDS_Device_Searsh")));
    // Every keystroke re-filters the all list and may change the announced selection; see
    // onSearchTextChanged.
    connect(m_searchBox, &QLineEdit::textChanged, this, &DeviceListWidget::onSearchTextChanged);

    auto *addButton = makeToolButton(
        bar, QStringLiteral("btnAddDevice"),
        QStringLiteral("QAbstractButton{background:none; border:none; color:#bfbfbf;}"
                       "QAbstractButton:hover{background:rgb(210, 210, 210);}"),
        0xF067);
    connect(addButton, &QPushButton::clicked, this, &DeviceListWidget::OnBtnAddDeviceClicked);
    auto *refreshButton = makeToolButton(
        bar, QStringLiteral("btnRefresh"),
        QStringLiteral("#btnRefresh{background:none; border:none; color:#bfbfbf;}"
                       "#btnRefresh:hover{background:rgb(210, 210, 210);}"),
        0xF021);
    refreshButton->setToolTip(translateText(QStringLiteral("#IDS_DeviceListFresh")));
    connect(refreshButton, &QPushButton::clicked, this, &DeviceListWidget::OnBtnRefreshClicked);

    layout->addWidget(m_listTab);
    layout->addWidget(m_groupTab);
    layout->addWidget(m_groupEditButton);
    layout->addWidget(m_searchBox);
    layout->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addWidget(addButton);
    layout->addWidget(refreshButton);
    return bar;
}

QWidget *DeviceListWidget::buildEditBar()
{
    QWidget *bar = makeBar(this);
    auto *layout = static_cast<QHBoxLayout *>(bar->layout());
    QPushButton *title = makeTab(bar, QStringLiteral("#IDS_NetworkGroupEdit"));
    title->setObjectName(QStringLiteral("editBtn"));
    // A disabled tab-styled title, drawn like the current tab of the normal bar.
    title->setEnabled(false);
    auto *back = makeToolButton(bar, QStringLiteral("btnReback"),
                                QStringLiteral("#btnReback{background:none; border:none; color:#bfbfbf;}"
                                               "#btnReback:hover{background:rgb(210, 210, 210);}"),
                                0xF112);
    back->setToolTip(translateText(QStringLiteral("#IDS_EditDeviceGroupReturn")));
    // The back button only emits finishEditNetGroup. The panel leaves edit mode when
    // RebackDeviceListWidget is called, not here.
    connect(back, &QPushButton::clicked, this, &DeviceListWidget::finishEditNetGroup);
    layout->addWidget(title);
    layout->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addWidget(back);
    return bar;
}

void DeviceListWidget::connectLists()
{
    // Clicks, double clicks and list changes are taken from the all and group lists only; the edit
    // list forwards only addDevToNetGroup.
    for (NDeviceList *list : {m_allList, m_groupList}) {
        connect(list, &NDeviceList::deviceClicked, this, &DeviceListWidget::OnDeviceClicked);
        connect(list, &NDeviceList::deviceDClicked, this, &DeviceListWidget::OnDeviceDClicked);
        // Connected signal to signal, so the list's deviceListChanged passes straight out of this
        // widget.
        connect(list, &NDeviceList::deviceListChanged, this, &DeviceListWidget::deviceListChanged);
    }
    // Alias editing and blinking are offered through the all-device list alone.
    connect(m_allList, &NDeviceList::editAlias, this, &DeviceListWidget::onEditAliasSlot);
    connect(m_allList, &NDeviceList::deviceBlink, this, &DeviceListWidget::deviceBlink);
    connect(m_editList, &NDeviceList::addDevToNetGroup, this, &DeviceListWidget::addDevToNetGroup);
}

void DeviceListWidget::addOfflineDevices()
{
    // Maps a configuration category to its offline subgroup; a category missing here yields an
    // empty group and is skipped below.
    static const QMap<QString, QString> groupOfCategory = {
        {QStringLiteral("HandScan"), DeviceListGroups::offlineHandHeld},
        {QStringLiteral("FixedScan"), DeviceListGroups::offlineFixedMount},
        {QStringLiteral("OEMScan"), DeviceListGroups::offlineEngine},
    };
    const ZDDeviceConfigs *configs = ZDDeviceConfigs::instance();
    for (auto category = configs->categories.constBegin(); category != configs->categories.constEnd(); ++category) {
        // Other categories have no offline group: they are listed nowhere.
        const QString group = groupOfCategory.value(category.key());
        if (group.isEmpty())
            continue;
        for (const DeviceModelInfo &model : category.value()) {
            // Models marked hide never appear in the list.
            if (model.hide)
                continue;
            ZDDeviceInfoMap info;
            info.insert(QStringLiteral("offLine_xml"), model.xml);
            info.insert(QStringLiteral("offLine"), QStringLiteral("1"));
            info.insert(QStringLiteral("Product Name"), model.name);
            // The id is offLine_ followed by the model name. This runs only from the constructor;
            // refresh clears the all list with clearExceptVirtual rather than clear.
            m_allList->addDevice(group, QStringLiteral("offLine_") + model.name, info, true);
        }
    }
}

void DeviceListWidget::OnDeviceUpdated(QString device_id, ZDDeviceInfoMap device_info)
{
    const QString text = m_searchBox->text();
    // A report that carries Device Type is filed under local; any other report is filed under
    // network.
    if (device_info.contains(QStringLiteral("Device Type"))) {
        m_allList->addDevice(DeviceListGroups::local, device_id, device_info, false);
        // Applies the current search text to this one device, so a new or updated entry obeys the
        // filter already in force.
        m_allList->filterDevice(device_id, text);
    } else {
        m_allList->addDevice(DeviceListGroups::network, device_id, device_info, false);
        m_allList->filterDevice(device_id, text);
        // Only network devices with a non-empty Log Port reach the registry, and only when its
        // update hook has been installed.
        if (!device_info.value(QStringLiteral("Log Port")).isEmpty())
            if (logDeviceRegistry().update)
                logDeviceRegistry().update(device_id, device_info);
        // The group lists change only for devices reporting Supp Gr 1, and not while editing, so
        // during editing the edit list keeps what editNetGroupListRefresh loaded.
        if (device_info.value(QStringLiteral("Supp Gr")).toInt() == 1 && !m_editing) {
            const int enabled = device_info.value(QStringLiteral("Gr En")).toInt();
            // Gr En 0 places the device under ungrouped in both the group and edit lists. Gr En 1
            // files it under Gr Name, a dash and Gr Mst SN: name A with master serial 123 gives
            // A-123. Any other value files it in neither list.
            if (enabled == 0) {
                m_groupList->addDevice(DeviceListGroups::ungrouped, device_id, device_info, false);
                m_editList->addDevice(DeviceListGroups::ungrouped, device_id, device_info, false);
            } else if (enabled == 1) {
                const QString groupId = device_info.value(QStringLiteral("Gr Name")) + QLatin1Char('-')
                                        + device_info.value(QStringLiteral("Gr Mst SN"));
                m_groupList->addDevice(groupId, device_id, device_info, false);
            }
        }
    }
    // Until a selection is settled, each report re-announces the stored device, provided reselect
    // returns true and the all list is shown.
    if (!m_selectionMade && !m_currentDeviceId.isEmpty() && !m_currentDeviceInfo.isEmpty()
        && m_allList->reselect() && m_currentList == m_allList)
        emit deviceClicked(m_currentDeviceId, m_currentDeviceInfo);
}

void DeviceListWidget::OnDeviceOffLine(QString device_id)
{
    // Read before removal, so it can still name the device that is about to go.
    const QPair<QString, QString> selected = m_allList->selectedDevice();
    m_allList->removeDevice(device_id, QString());
    // Losing an unselected device moves nothing. Losing the selected one moves the selection to
    // the first remaining device, or reports a changed list when none is left.
    if (selected.second.isEmpty() || selected.second != device_id)
        return;
    ZDDeviceInfoMap info;
    const QString first = m_allList->selectFirstDevice(&info, false);
    if (first.isEmpty())
        emit deviceListChanged();
    else
        emit deviceClicked(first, info);
}

void DeviceListWidget::OnSerialPortDeviceEnumEnd()
{
    // Acts once per refresh, since only refresh clears m_selectionMade; a click sets it as well.
    if (m_selectionMade)
        return;
    // Keeps the stored device when reselect finds it. Otherwise the first device and its info
    // replace the stored ones.
    if (!m_allList->reselect())
        m_currentDeviceId = m_allList->selectFirstDevice(&m_currentDeviceInfo, false);
    if (m_currentDeviceId.isEmpty()) {
        emit deviceListChanged();
        return;
    }
    // The selection is settled even while the group list is shown, but it is announced only when
    // the all list is.
    if (m_currentList == m_allList)
        emit deviceClicked(m_currentDeviceId, m_currentDeviceInfo);
    m_selectionMade = true;
}

void DeviceListWidget::refresh(int delay)
{
    m_selectionMade = false;
    // The three lists are emptied before the registry and the kit are touched, so the next reports
    // fill empty lists.
    m_allList->clearExceptVirtual();
    m_groupList->clear();
    m_editList->clear();
    // When the application property LOG_CONN_NO_FRESH is true, the registered log devices are kept
    // across a refresh.
    if (!qApp->property("LOG_CONN_NO_FRESH").toBool() && logDeviceRegistry().clear)
        logDeviceRegistry().clear();
    emit deviceListChanged();
    // The delay is set on the kit before the rescan. The refresh button passes 0, and a device
    // change passes its own nDelayTime.
    m_kit->setDelayEnumTime(delay);
    m_kit->refreshDeviceScan(ScanType_All);
}

void DeviceListWidget::OnBtnRefreshClicked()
{
    refresh(0);
}

void DeviceListWidget::OnDeviceChange(bool bAdd, bool bRemove, QString strPath, int nDelayTime)
{
    Q_UNUSED(bAdd)
    Q_UNUSED(bRemove)
    Q_UNUSED(strPath)
    refresh(nDelayTime);
}

void DeviceListWidget::onSearchTextChanged(QString text)
{
    m_allList->filter(text);
    // Unlike OnSerialPortDeviceEnumEnd, this announces the result whatever list is shown and
    // whatever m_selectionMade holds.
    if (!m_allList->reselect())
        m_currentDeviceId = m_allList->selectFirstDevice(&m_currentDeviceInfo, false);
    if (!m_currentDeviceId.isEmpty())
        emit deviceClicked(m_currentDeviceId, m_currentDeviceInfo);
    else
        emit deviceListChanged();
}

void DeviceListWidget::OnDeviceClicked(QString group_id, QString device_id)
{
    ZDDeviceInfoMap info;
    // The info is looked up in the all list, then in the group list. A click that neither list can
    // resolve is ignored.
    if (!m_allList->deviceInfo(device_id, &info, group_id) && !m_groupList->deviceInfo(device_id, &info, group_id))
        return;
    // A click settles the selection, so reports and enumeration ends do not replace it until the
    // next refresh.
    m_selectionMade = true;
    m_currentDeviceId = device_id;
    m_currentDeviceInfo = info;
    emit deviceClicked(device_id, info);
}

void DeviceListWidget::OnDeviceDClicked(QString group_id, QString device_id)
{
    ZDDeviceInfoMap info;
    if (!m_allList->deviceInfo(device_id, &info, group_id) && !m_groupList->deviceInfo(device_id, &info, group_id))
        return;
    // A double click only forwards the device; the stored selection is left unchanged.
    emit deviceDClicked(device_id, info);
}

void DeviceListWidget::OnListBtnClicked()
{
    m_listTab->setEnabled(false);
    m_groupTab->setEnabled(true);
    m_listStack->setCurrentWidget(m_allList);
    m_allList->reselect();
    m_currentList = m_allList;
    m_groupEditButton->hide();
    m_searchBox->show();
    // With nothing selected the main page must not show the information of no device.
    if (m_currentDeviceId.isEmpty())
        emit deviceListChanged();
    else
        emit deviceClicked(m_currentDeviceId, m_currentDeviceInfo);
}

void DeviceListWidget::OnGroupBtnClicked()
{
    showGroupView();
}

// Shared by the group tab and RebackDeviceListWidget. Unlike the list tab it emits nothing, so the
// main page keeps the device it shows.
void DeviceListWidget::showGroupView()
{
    m_listTab->setEnabled(true);
    m_groupTab->setEnabled(false);
    m_listStack->setCurrentWidget(m_groupList);
    m_groupList->reselect();
    m_currentList = m_groupList;
    m_groupEditButton->show();
    m_searchBox->hide();
}

void DeviceListWidget::OnGroupEditBtnClicked()
{
    // USB notifications go off and enumeration ends are no longer handled while groups are edited;
    // RebackDeviceListWidget undoes both.
    emit usbNotificationsEnabled(false);
    disconnect(m_kit, &ZDDeviceKit::serialPortDeviceEnumEnd, this, &DeviceListWidget::OnSerialPortDeviceEnumEnd);
    // Stops OnDeviceUpdated from changing the group and edit lists while the editor works on them.
    m_editing = true;
    m_topBarStack->setCurrentWidget(m_editBar);
    m_listStack->setCurrentWidget(m_editList);
    m_searchBox->hide();
    // The group list's device infos are collected and handed to the receiver of
    // readyToEditNetGroup; m_currentList is left as it was.
    QList<ZDDeviceInfoMap> list;
    m_groupList->appendDeviceInfos(list);
    emit readyToEditNetGroup(list);
}

void DeviceListWidget::editNetGroupListRefresh(QList<QMap<QString, QString>> list)
{
    // Rebuilds the edit list from the editor's data. Only entries whose Gr En is exactly "0" are
    // kept, keyed by Serial Number; an entry without Gr En is skipped.
    m_editList->clear();
    for (const QMap<QString, QString> &info : qAsConst(list)) {
        auto enabled = info.constFind(QStringLiteral("Gr En"));
        if (enabled != info.constEnd() && *enabled == QLatin1String("0"))
            m_editList->addDevice(DeviceListGroups::ungrouped, info.value(QStringLiteral("Serial Number")), info,
                                  false);
    }
}

void DeviceListWidget::RebackDeviceListWidget()
{
    emit usbNotificationsEnabled(true);
    // UniqueConnection keeps a repeated call from connecting the slot twice.
    connect(m_kit, &ZDDeviceKit::serialPortDeviceEnumEnd, this, &DeviceListWidget::OnSerialPortDeviceEnumEnd,
            Qt::UniqueConnection);
    m_editing = false;
    m_topBarStack->setCurrentWidget(m_normalBar);
    // Returns to the view shown before editing, since editing never changed m_currentList.
    if (m_currentList == m_groupList)
        showGroupView();
    else
        OnListBtnClicked();
    // A full refresh follows, reloading all three lists from a new scan.
    refresh(0);
}

void DeviceListWidget::onEditAliasSlot(QString device_id)
{
    ZDDeviceInfoMap info;
    // The network group is tried first, then local. If neither holds the device, the dialog is
    // shown with empty info, and the serial check below then stops the save.
    if (!m_allList->deviceInfo(device_id, &info, DeviceListGroups::network))
        m_allList->deviceInfo(device_id, &info, DeviceListGroups::local);
    if (!m_aliasEditor)
        return;
    // The dialog can run a nested event loop in which this widget may be deleted, so self is
    // checked before any member is used.
    QPointer<DeviceListWidget> self(this);
    QString alias;
    const bool accepted = m_aliasEditor(info, &alias);
    if (!self || !accepted)
        return;
    // A device without serial number has no key to store a local alias under: stored under ""
    // it would be given to every such device. A device-held alias still shows with its next report.
    const QString serial = info.value(QStringLiteral("Serial Number"));
    if (serial.isEmpty()) {
        qInfo() << "DeviceListWidget::onEditAliasSlot... no serial number, local alias not stored for" << device_id;
        return;
    }
    // Not written, the alias still shows for this run; the user learns it will not be kept.
    QString reason;
    ZDDeviceAlias *store = ZDDeviceAlias::instance();
    if (!store->setAlias(serial, alias, &reason))
        reportFileNotWritten(this, QStringLiteral("#IDS_SaveFile_Failed"), store->filePath(), reason);
    // Every list shows the new alias under its serial, even when the file could not be written.
    for (NDeviceList *list : {m_allList, m_groupList, m_editList})
        list->updateAlias(serial, alias);
}

void DeviceListWidget::OnBtnAddDeviceClicked()
{
    if (!m_addDeviceDialog)
        return;
    // The same guard applies as for the alias dialog, because the widget may be gone when the
    // dialog returns.
    QPointer<DeviceListWidget> self(this);
    // On acceptance the panel only shows a toast; it adds nothing to its lists here.
    if (m_addDeviceDialog() && self)
        ToastLabel::showToast(this, translateText(QStringLiteral("#IDS_AddDevice_Success")), 3000, 12, -1, -1);
}
