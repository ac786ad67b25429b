/*
 * Keeps the groups of one device list in a vertical layout inside a scroll area: m_groups in the
 * order they were added, and m_groupIndex for lookup by id, which both add and remove together.
 * Device reports enter through addDevice. In mode 1 it creates a missing group, and in modes 1 and
 * 2 it moves the device out of every other group and files a master's slaves as offline rows.
 * Other calls fan out to each group in turn. Row clicks come back through the groups' signals to
 * OnDeviceClicked, which sets the selection across all groups, records the current ids and
 * re-emits. Groups leave by hide, disconnect and deleteLater, never by delete.
 */
#include "devicelist/NDeviceList.h"

#include "base/ZDDeviceAlias.h"
#include "base/ZDI18nUtil.h"
#include "devicelist/NBaseDeviceListItem.h"
#include "devicelist/NDeviceGroupItem.h"

#include <QDebug>
#include <QLayoutItem>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

bool DeviceListGroups::isOffline(const QString &groupId)
{
    // The four ids of the offline groups; selectFirstDevice and clearExceptVirtual use this to
    // skip them.
    return groupId == offline || groupId == offlineHandHeld || groupId == offlineFixedMount || groupId == offlineEngine;
}

NDeviceList::NDeviceList(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_scrollArea = new QScrollArea(this);
    // The content widget is resized with the viewport, and the groups stack in its own
    // zero-margin, zero-spacing layout.
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setFrameShadow(QFrame::Plain);
    m_scrollArea->setAlignment(Qt::AlignLeft);
    m_scrollArea->setStyleSheet(QStringLiteral("background-color:transparent;"));
    layout->addWidget(m_scrollArea);
    m_contentWidget = new QWidget;
    m_contentWidget->setObjectName(QStringLiteral("deviceListWidget"));
    m_contentLayout = new QVBoxLayout(m_contentWidget);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setSpacing(0);
    m_scrollArea->setWidget(m_contentWidget);
}

NDeviceList::~NDeviceList() = default;

NDeviceGroupItem *NDeviceList::findGroup(const QString &groupId) const
{
    return m_groupIndex.value(groupId, nullptr);
}

bool NDeviceList::addGroup(const QString &groupId, const QString &title, const QString &parentGroupId, bool expanded)
{
    // A duplicate id is refused; a child group is refused until its parent exists, so parents must
    // be added first.
    if (findGroup(groupId))
        return false;
    NDeviceGroupItem *parentGroup = nullptr;
    if (!parentGroupId.isEmpty()) {
        parentGroup = findGroup(parentGroupId);
        if (!parentGroup)
            return false;
    }
    // Each call ends the layout with a stretch. The previous stretch is taken off here, so only
    // one stays below the groups. The first call finds the layout empty.
    if (m_contentLayout->count() > 1)
        delete m_contentLayout->takeAt(m_contentLayout->count() - 1);

    auto *group = new NDeviceGroupItem(groupId, title, parentGroup, this);
    if (parentGroup)
        parentGroup->addChildGroup(group);
    connect(group, &NDeviceGroupItem::titleClicked, this, &NDeviceList::OnGroupTitleClicked);
    connect(group, &NDeviceGroupItem::deviceClicked, this, &NDeviceList::OnDeviceClicked);
    connect(group, &NDeviceGroupItem::deviceDClicked, this, &NDeviceList::OnDeviceDClicked);
    connect(group, &NDeviceGroupItem::addDevToNetGroup, this, &NDeviceList::addDevToNetGroup);
    connect(group, &NDeviceGroupItem::editAlias, this, &NDeviceList::editAlias);
    connect(group, &NDeviceGroupItem::deviceBlink, this, &NDeviceList::deviceBlink);
    group->setExpanded(expanded);
    group->setMode(m_mode);
    // A child group starts hidden whatever `expanded` says; only top-level groups are shown on
    // adding.
    if (!parentGroupId.isEmpty())
        group->hide();

    // Example: with network groups A and C and the ungrouped group in the list, adding B counts A
    // but not C, so at = 1 and B goes between A and C. The trailing stretch was already taken off,
    // so the ungrouped group stays last.
    if (objectName() == QLatin1String("GROUP_DEVICE_LIST") && groupId != DeviceListGroups::ungrouped) {
        // Network groups in ascending id order; the ungrouped devices stay last. The place is
        // the number of network groups whose id sorts at or before the new one.
        int at = 0;
        for (NDeviceGroupItem *existing : qAsConst(m_groups)) {
            const QString name = existing->objectName();
            if (name != DeviceListGroups::ungrouped && !(groupId < name))
                ++at;
        }
        m_contentLayout->insertWidget(at, group);
    } else {
        m_contentLayout->addWidget(group);
    }
    // The large stretch below the groups keeps them packed at the top of the scroll area.
    m_contentLayout->addStretch(5);
    m_groups.append(group);
    m_groupIndex.insert(groupId, group);
    return true;
}

bool NDeviceList::addDevice(const QString &groupId, const QString &deviceId, const QMap<QString, QString> &info,
                            bool direct)
{
    // A direct add skips the alias lookup, group creation and the moving between groups, and files
    // the report unchanged.
    if (direct) {
        NDeviceGroupItem *group = findGroup(groupId);
        return group ? group->addDevice(deviceId, info) : false;
    }
    // The report is copied so the caller's map keeps no alias added here.
    QMap<QString, QString> report = info;
    // A device without serial number has no key a local alias could be stored under.
    const QString serial = report.value(QStringLiteral("Serial Number"));
    // L Alias is always written, and replaces any L Alias the report brought; it is empty when
    // there is no serial number.
    report.insert(QStringLiteral("L Alias"), serial.isEmpty() ? QString() : ZDDeviceAlias::instance()->alias(serial));

    NDeviceGroupItem *target = findGroup(groupId);
    if (!target) {
        // Only mode 1 creates a group for an unknown id; the other modes need the group to exist
        // already.
        if (m_mode != 1)
            return false;
        // The ungrouped group gets its translated name; any other id gets its text before the
        // first '-'. For example, "Line3-42" gives "Line3", and an id without '-' gives the whole
        // id.
        const QString title = groupId == DeviceListGroups::ungrouped
                                  ? translateText(QStringLiteral("#IDS_DeviceGroup_Unknow"))
                                  : groupId.section(QLatin1Char('-'), 0, 0);
        addGroup(groupId, title, QString(), true);
        target = findGroup(groupId);
        if (!target)
            return false;
    }
    // Mode 0 allows a device in several groups and files the report as it is.
    if (m_mode == 0)
        return target->addDevice(deviceId, report);

    // removeGroup changes m_groups, so the loop walks a copy.
    const QList<NDeviceGroupItem *> groups = m_groups;
    for (NDeviceGroupItem *group : groups) {
        if (group == target || !group->findItem(deviceId, true))
            continue;
        group->removeDevice(deviceId);
        // A network group left empty goes away; the ungrouped group stays even when empty.
        if (group->deviceCount() == 0 && group->objectName() != DeviceListGroups::ungrouped)
            removeGroup(group->objectName());
    }

    const QString enabled = report.value(QStringLiteral("Gr En"));
    const QString role = report.value(QStringLiteral("Gr Role"));
    // A device outside any network group is filed, unless the report says Online is "0". An
    // offline report is dropped, after the device has already left every other group. A report
    // without the Online key is filed.
    if (enabled != QLatin1String("1")) {
        auto online = report.constFind(QStringLiteral("Online"));
        if (online != report.constEnd() && *online == QLatin1String("0"))
            return true;
        return target->addDevice(deviceId, report);
    }
    if (role == QLatin1String("1")) {
        // A master's slaves are filed before the master row itself.
        addSlaveRows(target, report);
        return target->addDevice(deviceId, report);
    }
    if (role == QLatin1String("2"))
        return target->addDevice(deviceId, report);
    // Any other role files nothing and still returns true, leaving target as it was.
    return true;
}

void NDeviceList::addSlaveRows(NDeviceGroupItem *target, const QMap<QString, QString> &master)
{
    const QString slaves = master.value(QStringLiteral("Gr slave"));
    if (slaves.isEmpty())
        return;
    bool ok = false;
    // Slaves are numbered downward from Gr Max. For example, Gr Max "4" with three slaves gives Gr
    // ID 4, 3 and 2. A missing, non-numeric or zero Gr Max starts from 256.
    int number = master.value(QStringLiteral("Gr Max")).toInt(&ok);
    if (!ok || number == 0)
        number = 256;
    static const QStringList copied = {
        QStringLiteral("Gr Name"), QStringLiteral("Gr Mst IP"), QStringLiteral("Gr Mst MAC"),
        QStringLiteral("Gr Mst SN"), QStringLiteral("Gr Max"), QStringLiteral("Gr mode"),
        QStringLiteral("Gr sync mode"), QStringLiteral("Gr sync min"), QStringLiteral("Gr sync max")};
    // Entries come as "<a,b,c>,<d,e,f>": splitting on ">,<" and then stripping the brackets gives
    // "a,b,c" and "d,e,f", read as address, MAC and serial number.
    for (QString part : slaves.split(QStringLiteral(">,<"))) {
        part.remove(QLatin1Char('<')).remove(QLatin1Char('>'));
        // A short entry takes its missing fields as empty texts.
        QStringList fields = part.split(QLatin1Char(','));
        while (fields.size() < 3)
            fields.append(QString());
        QMap<QString, QString> slave;
        slave.insert(QStringLiteral("Product Name"), QString());
        // Slave rows are filed as offline group members with role 2, and they share the master's
        // group fields copied below.
        slave.insert(QStringLiteral("Online"), QStringLiteral("0"));
        slave.insert(QStringLiteral("Ip Address"), fields.at(0));
        slave.insert(QStringLiteral("MAC Address"), fields.at(1));
        slave.insert(QStringLiteral("Serial Number"), fields.at(2));
        slave.insert(QStringLiteral("Gr En"), QStringLiteral("1"));
        slave.insert(QStringLiteral("Gr Role"), QStringLiteral("2"));
        slave.insert(QStringLiteral("Gr ID"), QString::number(number));
        for (const QString &key : copied)
            slave.insert(key, master.value(key));
        // The number is used up before the MAC check, so an entry without a MAC still skips a
        // number.
        --number;
        // A slave row's device id is its MAC address: an entry without one gives no row.
        const QString mac = fields.at(1);
        if (mac.isEmpty())
            continue;
        // A slave already anywhere under target keeps its row and old fields; only new MACs get
        // rows.
        if (!target->findItem(mac, true))
            target->addDevice(mac, slave);
    }
}

void NDeviceList::filter(const QString &text)
{
    for (NDeviceGroupItem *group : qAsConst(m_groups))
        group->applyFilter(text);
}

void NDeviceList::filterDevice(const QString &deviceId, const QString &text)
{
    for (NDeviceGroupItem *group : qAsConst(m_groups))
        group->applyFilterTo(deviceId, text);
}

bool NDeviceList::reselect()
{
    // With no current selection, listeners are told the list changed and nothing is selected.
    if (m_currentGroupId.isEmpty() || m_currentDeviceId.isEmpty()) {
        emit deviceListChanged();
        return false;
    }
    QMap<QString, QString> info;
    // If the remembered device is gone, this returns false and emits nothing.
    if (!deviceInfo(m_currentDeviceId, &info, m_currentGroupId))
        return false;
    // Replays the click: rows are reselected and deviceClicked is emitted again for the same ids.
    OnDeviceClicked(m_currentGroupId, m_currentDeviceId);
    return true;
}

QString NDeviceList::selectFirstDevice(QMap<QString, QString> *info, bool includeVirtual)
{
    QString result;
    for (NDeviceGroupItem *group : qAsConst(m_groups)) {
        if (!includeVirtual && DeviceListGroups::isOffline(group->objectName()))
            continue;
        // Once a device has been found, every later group only loses its selection. Offline groups
        // skipped above keep theirs.
        if (!result.isEmpty()) {
            group->clearSelection();
            continue;
        }
        result = group->selectFirstVisible(info);
        // Every group tried is expanded and recorded as current, even one with nothing to select;
        // the next group is then tried and overwrites the ids.
        if (!group->isExpanded())
            group->setExpanded(true);
        m_currentDeviceId = result;
        m_currentGroupId = group->objectName();
    }
    return result;
}

bool NDeviceList::deviceInfo(const QString &deviceId, QMap<QString, QString> *info, const QString &groupId) const
{
    if (!groupId.isEmpty()) {
        NDeviceGroupItem *group = findGroup(groupId);
        if (!group)
            return false;
        qDebug() << "NDeviceList::deviceInfo..." << "device_id=" << deviceId;
        NBaseDeviceListItem *row = group->findItem(deviceId, true);
        if (!row)
            return false;
        if (info)
            *info = row->deviceInfo();
        return true;
    }
    // With no group id, the first group in adding order that holds the device, at any depth,
    // answers.
    for (NDeviceGroupItem *group : m_groups) {
        if (NBaseDeviceListItem *row = group->findItem(deviceId, true)) {
            if (info)
                *info = row->deviceInfo();
            return true;
        }
    }
    return false;
}

QPair<QString, QString> NDeviceList::selectedDevice() const
{
    // The first selected row in a group's rows(), in group order, wins.
    for (NDeviceGroupItem *group : m_groups) {
        for (NBaseDeviceListItem *row : group->rows()) {
            if (row->isSelected())
                return qMakePair(group->objectName(), row->objectName());
        }
    }
    return qMakePair(QString(), QString());
}

bool NDeviceList::removeDevice(const QString &deviceId, const QString &groupId)
{
    if (!groupId.isEmpty()) {
        NDeviceGroupItem *group = findGroup(groupId);
        return group ? group->removeDevice(deviceId) : false;
    }
    // With no group id, the device is removed from every group, and the result is true whether or
    // not it was found.
    for (NDeviceGroupItem *group : qAsConst(m_groups))
        group->removeDevice(deviceId);
    return true;
}

void NDeviceList::clearExceptVirtual()
{
    for (NDeviceGroupItem *group : qAsConst(m_groups)) {
        if (!DeviceListGroups::isOffline(group->objectName()))
            group->clear();
    }
}

void NDeviceList::clear()
{
    for (NDeviceGroupItem *group : qAsConst(m_groups))
        group->clear();
    // Outside mode 1 the groups stay, emptied; in mode 1 the groups themselves go.
    if (m_mode != 1)
        return;
    // A handler of one of these groups may still be on the stack (a nested event loop of the
    // main page): the groups leave the list now and are deleted when control is back.
    for (NDeviceGroupItem *group : qAsConst(m_groups)) {
        group->hide();
        group->disconnect(this);
        group->deleteLater();
    }
    m_groups.clear();
    m_groupIndex.clear();
    // Deleting a layout item frees only the item, not its widget; the group widgets themselves go
    // through deleteLater above.
    while (QLayoutItem *item = m_contentLayout->takeAt(0))
        delete item;
}

void NDeviceList::appendDeviceInfos(QList<QMap<QString, QString>> &list) const
{
    // Rows are appended to what the list already holds; nothing is cleared first.
    for (NDeviceGroupItem *group : m_groups) {
        for (NBaseDeviceListItem *row : group->rows())
            list.append(row->deviceInfo());
    }
}

void NDeviceList::updateAlias(const QString &serialNumber, const QString &alias)
{
    for (NDeviceGroupItem *group : qAsConst(m_groups))
        group->updateAlias(serialNumber, alias);
}

bool NDeviceList::removeGroup(const QString &groupId)
{
    NDeviceGroupItem *group = findGroup(groupId);
    if (!group)
        return false;
    // The trailing stretch stays in place; only the group's entry leaves the layout.
    m_contentLayout->removeWidget(group);
    m_groups.removeAll(group);
    m_groupIndex.remove(groupId);
    group->hide();
    group->disconnect(this);
    group->deleteLater();
    return true;
}

void NDeviceList::OnGroupTitleClicked(QString group_id)
{
    // A title click toggles the fold of its group; an unknown id does nothing.
    if (NDeviceGroupItem *group = findGroup(group_id))
        group->setExpanded(!group->isExpanded());
}

void NDeviceList::OnDeviceClicked(QString group_id, QString device_id)
{
    if (!findGroup(group_id))
        return;
    for (NDeviceGroupItem *group : qAsConst(m_groups)) {
        if (group->objectName() == group_id) {
            // Each row of the clicked group is set selected or not for this id; every other group
            // drops its selection.
            for (NBaseDeviceListItem *row : group->rows())
                row->setSelected(row->isDevice(device_id), device_id);
        } else {
            group->clearSelection();
        }
    }
    qDebug() << "DeviceList::OnDeviceClicked..." << group_id << device_id;
    // The ids are stored before the emit, so slots that read currentGroupId or currentDeviceId see
    // the new selection.
    m_currentGroupId = group_id;
    m_currentDeviceId = device_id;
    emit deviceClicked(group_id, device_id);
}

void NDeviceList::OnDeviceDClicked(QString group_id, QString device_id)
{
    if (!findGroup(group_id))
        return;
    qDebug() << "NDeviceList::OnDeviceDClicked..." << group_id << device_id;
    // A double click changes no selection and is only passed on for a known group.
    emit deviceDClicked(group_id, device_id);
}

void NDeviceList::mousePressEvent(QMouseEvent *event)
{
    // The press is not passed to the base, so it stays accepted and does not reach the parent
    // widgets.
    Q_UNUSED(event)
}

void NDeviceList::contextMenuEvent(QContextMenuEvent *event)
{
    Q_UNUSED(event)
}
