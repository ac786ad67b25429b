#pragma once
// The device panel of the main page and the start of device discovery: 300 ms after it is built
// it starts the kit's serial/USB and network scan, files every report into the all-device list,
// the network-group list and the ungrouped list of group editing, keeps the offline demo
// devices, and tells the main page which device is selected, double-clicked or gone, and when
// network-group editing starts and ends. It holds no device connection.
//
// The dialogs it opens (alias, add by address) are handed in as functions by the code that
// links them; without one the button does nothing. USB change notifications are switched off
// while groups are edited through `usbNotificationsEnabled`, which the shell connects to its
// USB manager (the panel sits below the shell and cannot reach it).
// GUI thread only.

#include "ZDDeviceKitTypes.h"

#include <QMap>
#include <QString>
#include <QWidget>
#include <functional>

class NDeviceList;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class ZDDeviceKit;

class DeviceListWidget : public QWidget
{
    Q_OBJECT
public:
    // Shows the alias dialog for a device; true and the alias text when accepted.
    using AliasEditor = std::function<bool(const ZDDeviceInfoMap &info, QString *alias)>;
    // Shows the add-by-address dialog; true when accepted.
    using AddDeviceDialog = std::function<bool()>;

    explicit DeviceListWidget(QWidget *parent = nullptr);
    ~DeviceListWidget() override;

    void setAliasEditor(AliasEditor editor) { m_aliasEditor = std::move(editor); }
    void setAddDeviceDialog(AddDeviceDialog dialog) { m_addDeviceDialog = std::move(dialog); }

    // The broadcast period for a "netDevFreshTimes" value in seconds: in 64 bits, kept within
    // 1 000 ms .. 2^31-1 ms, since 0 or less would search once and a large value overflows.
    static int broadcastPeriodMs(int seconds);

    NDeviceList *allDeviceList() const { return m_allList; }
    NDeviceList *groupList() const { return m_groupList; }
    NDeviceList *editList() const { return m_editList; }
    NDeviceList *currentList() const { return m_currentList; }
    bool isEditing() const { return m_editing; }
    QString currentDeviceId() const { return m_currentDeviceId; }
    QLineEdit *searchBox() const { return m_searchBox; }

signals:
    void deviceListChanged();
    void deviceClicked(QString device_id, ZDDeviceInfoMap device_info);
    void deviceDClicked(QString device_id, ZDDeviceInfoMap device_info);
    void readyToEditNetGroup(QList<ZDDeviceInfoMap> device_info_list);
    void finishEditNetGroup();
    void addDevToNetGroup(QMap<QString, QString> mapDevInfos);
    void deviceBlink(QString device_id, QMap<QString, QString> device_infos);
    void usbNotificationsEnabled(bool enabled);

public slots:
    void OnBtnRefreshClicked();
    void OnGroupEditBtnClicked();
    void editNetGroupListRefresh(QList<QMap<QString, QString>> list);
    void RebackDeviceListWidget();
    void OnDeviceChange(bool bAdd, bool bRemove, QString strPath, int nDelayTime);

private slots:
    void OnDeviceUpdated(QString device_id, ZDDeviceInfoMap device_info);
    void OnDeviceClicked(QString group_id, QString device_id);
    void OnDeviceDClicked(QString group_id, QString device_id);
    void OnDeviceOffLine(QString device_id);
    void OnBtnAddDeviceClicked();
    void OnListBtnClicked();
    void OnGroupBtnClicked();
    void onEditAliasSlot(QString device_id);
    void OnSerialPortDeviceEnumEnd();
    void onSearchTextChanged(QString text);

private:
    void buildPanel();
    QWidget *buildNormalBar();
    QWidget *buildEditBar();
    void addOfflineDevices();
    void connectLists();
    void refresh(int delay);
    void showGroupView();

    QStackedWidget *m_topBarStack = nullptr;
    QStackedWidget *m_listStack = nullptr;
    NDeviceList *m_allList = nullptr;
    NDeviceList *m_groupList = nullptr;
    NDeviceList *m_editList = nullptr;
    bool m_editing = false;
    QWidget *m_normalBar = nullptr;
    QWidget *m_editBar = nullptr;
    ZDDeviceKit *m_kit = nullptr;
    QPushButton *m_listTab = nullptr;
    QPushButton *m_groupTab = nullptr;
    QPushButton *m_groupEditButton = nullptr;
    QLineEdit *m_searchBox = nullptr;
    NDeviceList *m_currentList = nullptr;
    bool m_selectionMade = false;
    QString m_currentDeviceId;
    ZDDeviceInfoMap m_currentDeviceInfo;
    AliasEditor m_aliasEditor;
    AddDeviceDialog m_addDeviceDialog;
};
