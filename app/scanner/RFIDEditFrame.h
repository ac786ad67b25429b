#pragma once
// The editing frame of an RFID device (edit mode 4 of the device edit panel): a tool bar only,
// with the way back to the main page (settling changed settings first), the program's local and
// FTP settings, an empty tools menu and the checked advanced-settings button, above an empty
// content area. It sends no device command of its own. GUI thread.

#include "base/IPluginWidget.h"

#include <QPointer>

class QStackedWidget;
class QToolButton;
class ZDDeviceConnector;

class RFIDEditFrame : public IPluginWidget
{
    Q_OBJECT
public:
    explicit RFIDEditFrame(QWidget *parent = nullptr);
    ~RFIDEditFrame() override;

    bool setParam(QString deviceId, QVariant param) override;
    bool canLeave() override;

    void initToolBar();
    QWidget *toolBar() const { return m_toolBar; }
    QPointer<ZDDeviceConnector> connector() const { return m_connector; }

public slots:
    void OnToolBarBtnClicked();
    void OnMenuActionTriggered_localSetting();
    void OnMenuActionTriggered_Ftp();

private:
    QWidget *m_toolBar = nullptr;
    QStackedWidget *m_stack = nullptr;
    QStackedWidget *m_stack2 = nullptr;
    QPointer<ZDDeviceConnector> m_connector;
    bool m_leaveGuard = true;
};
