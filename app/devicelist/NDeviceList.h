#pragma once
// The scrollable tree of device groups that the device list panel shows three times: every
// discovered and offline device (mode 0), the network groups (mode 1: groups come and go with
// the reports, a device is in one group at most, a master lists its silent slaves) and the
// ungrouped devices offered while network groups are edited (mode 2: as mode 1 on groups the
// panel made, a pressed row shows its add-to-group button). It files device reports, filters
// by a search text, tracks the selected device and passes row clicks and buttons on.
// GUI thread only. Removed rows and groups are deleted later, never at once, since a slot on
// one of its signals may still be running for them.

#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QWidget>

class NDeviceGroupItem;
class QScrollArea;
class QVBoxLayout;

// Group ids of the device list.
namespace DeviceListGroups {
inline const QString local = QStringLiteral("ID_DEVGROUP_LOCAL");
inline const QString network = QStringLiteral("ID_DEVGROUP_NETWORK");
inline const QString offline = QStringLiteral("ID_DEVGROUP_VIRTUAL");
inline const QString offlineHandHeld = QStringLiteral("ID_DEVICEGROUP_VIRTUAL_HAND_HELD");
inline const QString offlineFixedMount = QStringLiteral("ID_DEVICEGROUP_VIRTUAL_FIXED_MOUNT");
inline const QString offlineEngine = QStringLiteral("ID_DEVICEGROUP_VIRTUAL_ENGINE");
inline const QString ungrouped = QStringLiteral("ID_DEVICEGROUP_UNGROUP");
bool isOffline(const QString &groupId);
} // namespace DeviceListGroups

class NDeviceList : public QWidget
{
    Q_OBJECT
public:
    explicit NDeviceList(QWidget *parent = nullptr);
    ~NDeviceList() override;

    void setMode(int mode) { m_mode = mode; }
    int mode() const { return m_mode; }
    bool addGroup(const QString &groupId, const QString &title, const QString &parentGroupId, bool expanded);
    bool addDevice(const QString &groupId, const QString &deviceId, const QMap<QString, QString> &info, bool direct);
    void filter(const QString &text);
    // The same for the rows of one device only: what a report changes.
    void filterDevice(const QString &deviceId, const QString &text);
    bool reselect();
    QString selectFirstDevice(QMap<QString, QString> *info, bool includeVirtual);
    bool deviceInfo(const QString &deviceId, QMap<QString, QString> *info, const QString &groupId) const;
    QPair<QString, QString> selectedDevice() const;
    bool removeDevice(const QString &deviceId, const QString &groupId);
    void clearExceptVirtual();
    void clear();
    void appendDeviceInfos(QList<QMap<QString, QString>> &list) const;
    void updateAlias(const QString &serialNumber, const QString &alias);
    NDeviceGroupItem *findGroup(const QString &groupId) const;
    bool removeGroup(const QString &groupId);

    const QList<NDeviceGroupItem *> &groups() const { return m_groups; }
    QVBoxLayout *contentLayout() const { return m_contentLayout; }
    QString currentGroupId() const { return m_currentGroupId; }
    QString currentDeviceId() const { return m_currentDeviceId; }
    QSize sizeHint() const override { return QSize(180, 180); }

signals:
    void deviceClicked(QString group_id, QString device_id);
    void deviceDClicked(QString group_id, QString device_id);
    void addDevToNetGroup(QMap<QString, QString> mapDevInfos);
    void deviceListChanged();
    void editAlias(QString device_id);
    void deviceBlink(QString device_id, QMap<QString, QString> device_infos);

protected slots:
    void OnGroupTitleClicked(QString group_id);
    void OnDeviceClicked(QString group_id, QString device_id);
    void OnDeviceDClicked(QString group_id, QString device_id);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void addSlaveRows(NDeviceGroupItem *target, const QMap<QString, QString> &master);

    QScrollArea *m_scrollArea = nullptr;
    QWidget *m_contentWidget = nullptr;
    QVBoxLayout *m_contentLayout = nullptr;
    QList<NDeviceGroupItem *> m_groups;
    QHash<QString, NDeviceGroupItem *> m_groupIndex; // the groups of m_groups by id
    int m_mode = 0;
    QString m_currentGroupId;
    QString m_currentDeviceId;
};
