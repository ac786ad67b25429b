#pragma once
// Panel 0 of the main window: the device list on the left; on the right a hint, the selected
// device's action buttons, or the network-group page; a tool bar across the top. Selecting a
// device makes a connection object for it; an action or a double-click connects, logs in with
// the account of the settings file (group "deviceLogin") and opens the device edit panel.
//
// GUI thread only. The connect and login block in local event loops, so a device click or an
// off-line report can replace the current connection while one of its calls is on the stack:
// the page then detaches it at once and deletes it only after the call returned.

#include "ZDDeviceKitTypes.h"
#include "base/IPluginWidget.h"
#include "device/ZDDeviceConnector.h"

#include <QList>
#include <functional>
#include <QPointer>

class DeviceInfoWidget;
class DeviceListWidget;
class groupEditWidget;
class QButtonGroup;
class QLabel;
class QPushButton;
class QStackedWidget;

class MainPageClient : public IMainFramePanel
{
    Q_OBJECT
public:
    explicit MainPageClient(QWidget *parent = nullptr);
    ~MainPageClient() override;

    MainFramePanel panelId() const override { return MainPanel; }
    bool setParam(QString deviceId, QVariant param) override;
    bool canLeave() override { return !m_connecting; }
    bool isBusy() override { return m_connecting; }
    bool enter(QVariant param) override;

    void setCurrentDevice(const QString &device_id, const ZDDeviceInfoMap &info);

    // For tests and the shell.
    ZDDeviceConnector *currentConnector() const { return m_connector.data(); }
    DeviceListWidget *deviceList() const { return m_deviceList; }
    DeviceInfoWidget *deviceInfo() const { return m_deviceInfo; }
    groupEditWidget *groupEditor() const { return m_groupEdit; }
    int pendingEditMode() const { return m_pendingMode; }

    // The automatic login's account: settings group "deviceLogin", read at each login.
    static QString loginUser();
    static QString loginPassword();

public slots:
    void connectToEdit(DeviceEditMode mode);

signals:
    void signal_deviceRefresh();
    void signal_editNetGroup();
    void signal_netGroupListRefresh(QList<QMap<QString, QString>> list);
    void signal_rebackDeviceListWidget();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

protected slots:
    void OnDeviceListChanged();
    void OnDeviceClicked(QString device_id, ZDDeviceInfoMap device_info);
    void OnDeviceDClicked(QString device_id, ZDDeviceInfoMap device_info);
    void OnToolBarBtnClicked();
    void OnDeviceConnectChanged(bool connected);
    void OnDeviceStateChanged(DeviceState state);
    void OnMenuActionTriggered_Ftp();
    void OnMenuActionTriggered_LocalSetting();
    void OnMenuActionTriggered_LogUpdate();
    void OnMenuActionTriggered_Cmd();
    void OnMenuActionTriggered_QuickSelectiontool();
    void readyToEditNetGroupSlot(QList<QMap<QString, QString>> device_info_list);
    void finishEditNetGroupSlot();
    void OnDeviceUpdated(QString device_id, ZDDeviceInfoMap device_info);
    void deviceBlink(QString device_id, QMap<QString, QString> device_infos);

private:
    void buildForm();
    void openNetworkSettings();
    void initToolBar();
    void openFirmwareUpgrade();
    void openBatchUpgrade();
    void openSetupCodes();
    void buildDeviceTools();
    void updateActionButtons(const ZDDeviceInfoMap &info);
    QPushButton *makeActionButton(const QString &objectName, const QString &textKey);
    void attach(ZDDeviceConnector *connector);
    // Runs a blocking call on the current connection; a replacement during the call is
    // deleted only afterwards. `pageLink`: the page opened the link for this call, so a
    // replacement closes it to end the call; a dialog's own link is left to the dialog.
    // Returns false when the connection was replaced meanwhile.
    bool useConnector(ZDDeviceConnector *connector, const std::function<void()> &call, bool pageLink = true);
    void retire(ZDDeviceConnector *connector);
    // Stops the current connection's link reports from starting a login (while a tool connects
    // the device itself) and gives back the connection it cut, or null without one.
    QPointer<ZDDeviceConnector> cutAutoLogin();
    // Rewires `cut` only when it is still the current connection, and never twice.
    void restoreAutoLogin(const QPointer<ZDDeviceConnector> &cut);

    QPushButton *m_btnQuick = nullptr;
    QPushButton *m_btnAdvanced = nullptr;
    QPushButton *m_btnVision = nullptr;
    QPushButton *m_btnNetwork = nullptr;
    QPushButton *m_btnNetGroup = nullptr;
    QPushButton *m_btnFirmware = nullptr;
    QPointer<ZDDeviceConnector> m_connector;
    groupEditWidget *m_groupEdit = nullptr;
    // The device whose information and buttons are shown (the last one clicked).
    QString m_shownId;
    ZDDeviceInfoMap m_shownInfo;
    int m_pendingMode = 0;
    bool m_batchDialogClosed = true;
    bool m_connecting = false;

    DeviceListWidget *m_deviceList = nullptr;
    QStackedWidget *m_stackInfo = nullptr;
    QWidget *m_pageTips = nullptr;
    QWidget *m_pageNetGroupEdit = nullptr;
    QWidget *m_pageDeviceInfo = nullptr;
    QWidget *m_widgetTips = nullptr;
    QLabel *m_labSelectDevice = nullptr;
    QWidget *m_widgetLeft = nullptr;
    DeviceInfoWidget *m_deviceInfo = nullptr;
    QWidget *m_toolbar = nullptr;
    QButtonGroup *m_toolGroup = nullptr;

    // Connections whose blocking call is on the stack (those whose link the page opened for
    // it also in m_pageLinks), and those replaced meanwhile.
    QList<ZDDeviceConnector *> m_inUse;
    QList<ZDDeviceConnector *> m_pageLinks;
    QList<QPointer<ZDDeviceConnector>> m_retired;
};
