#pragma once
// The smart camera's own settings: pages listed from the toolkit's "DeviceSettings" layout, each
// shown as a DevSettingsPropertyWidget whose changes go to the camera at once as temporary
// settings through the command model, which keeps them in its history; Save makes them
// permanent, Cancel restores them, closing asks. GUI thread only.

#include "controls/ZDPropertyWidget.h"
#include "device/ChangedCmdInfo.h"
#include "device/ZDDeviceCommand.h"
#include "device/ZDDeviceConnector.h"
#include "widgets/NDialogEx.h"

#include <QPointer>

class ListingOptions;
class QLabel;
class QPushButton;
class QStackedWidget;
class ZDVisionTools;

class DevSettingsPropertyWidget : public ZDPropertyWidget
{
    Q_OBJECT
public:
    explicit DevSettingsPropertyWidget(QWidget *parent = nullptr);

    bool isGroupVisible(const _tagZDPropertyGroup *group) override;
    bool isItemVisible(const _tagZDPropertyItem *item) override;
    QVariant value(const QString &controlId) override;

    bool setDeviceCommand(QPointer<ZDDeviceCommand> command);
    // Loads the page description (kept and deleted with the page).
    void setPageInfo(_tagZDPropertyInfo *info);
    bool sendChangedCmd(const ChangedCmdInfo &info, const QString &sendFlag);
    void restoreCmd(const QString &cmd);
    bool onSendResult(bool ok, const QVariant &info);
    static int sendResultCallback(bool ok, const QByteArray &reply, QPointer<QObject> receiver,
                                  const QVariant &userData);

signals:
    void valueChanged(const QString &propertyId, const QVariant &propertyValue);

public slots:
    void OnCmdChanged(QStringList cmds, bool bEmitValueChanged);
    void OnCmdValueChanged(QVariantMap changed_cmds, bool bBlockSignals);
    void OnPropertyValueChanged(const QString &changedId);
    void OnPropertyCustomChanged(const QString &changedId, const QString &type, const QVariant &params);

private:
    void handlePropertyValueChanged(ZDControlBase *control);
    void handlePropertyCustomChanged(ZDControlBase *control, const QString &type, const QVariant &params);
    ChangedCmdInfo changeOf(ZDControlBase *control) const;
    QMap<QString, QVariant> triggerValues(const QStringList &links);

    _tagZDPropertyInfo *m_pageInfo = nullptr;
    QPointer<ZDDeviceCommand> m_command;
};

class DeviceSettingsDlg : public NDialogEx
{
    Q_OBJECT
public:
    explicit DeviceSettingsDlg(QWidget *parent = nullptr);
    ~DeviceSettingsDlg() override;

    void setConnector(QPointer<ZDDeviceConnector> connector);
    bool onClose() override;
    bool doSaveChangedCmds(bool save);
    void showSettingsPage(const QString &id, const QString &propertyId);

    ListingOptions *navigation() const { return m_nav; }
    QStackedWidget *pages() const { return m_pages; }

public slots:
    void OnSettingsClicked();
    void on_btnCancel_clicked();
    void on_btnSave_clicked();

private:
    void initUi();
    ZDVisionTools *tools() const;

    QPointer<ZDDeviceConnector> m_connector;
    ListingOptions *m_nav = nullptr;
    QStackedWidget *m_pages = nullptr;
    QLabel *m_labTips = nullptr;
    QPushButton *m_btnCancel = nullptr;
    QPushButton *m_btnSave = nullptr;
};
