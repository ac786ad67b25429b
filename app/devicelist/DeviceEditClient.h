#pragma once
// Panel 1 of the main window: it builds the editing frame that suits the edit mode (the scanner
// frame for modes 1 and 2, the vision frame for 3, the RFID frame for 4, as their subsystems
// registered them in devicelist/DeviceListHooks.h), hosts it in its stack
// and forwards the main window's questions to it. `currentEditDevice` finds the connection
// object of the open scanner frame, else of the open vision frame.
// GUI thread only.

#include "base/IPluginWidget.h"
#include "devicelist/CurrentEditDevice.h"

#include <QPointer>

class QStackedWidget;
class ZDDeviceConnector;

class DeviceEditClient : public IMainFramePanel
{
    Q_OBJECT
public:
    explicit DeviceEditClient(QWidget *parent = nullptr);
    ~DeviceEditClient() override;

    MainFramePanel panelId() const override { return DeviceEditPanel; }
    bool setParam(QString deviceId, QVariant param) override;
    bool canLeave() override;
    bool isBusy() override;
    bool stopWork() override;
    bool aboutToClose(QVariant param) override;

    // The device and mode of the last setParam (the main page's tests read them).
    QString deviceId() const { return m_deviceId; }
    int editMode() const { return m_editMode; }
    IPluginWidget *frame() const { return m_frame; }

public slots:
    void changeEditMode(DeviceEditMode mode, const QString &deviceId, const QVariant &params = QVariant());
    void changeDevice(const QString &deviceId, const QVariant &params = QVariant());

private:
    // Takes the frame out of the stack and deletes it later; the process-wide pointer that
    // names it is cleared now, so nothing finds a frame that is on its way out.
    void dropFrame();

    IPluginWidget *m_frame = nullptr;
    QStackedWidget *m_stack = nullptr;
    QString m_deviceId;
    int m_editMode = 0;
};
