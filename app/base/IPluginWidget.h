#pragma once
// The panel interface of the main window and of the edit frames and setting pages that other
// parts of the program host: what a host asks before switching, closing or passing work on.

#include <QPointer>
#include <QVariant>
#include <QWidget>

class ZDDeviceConnector;

// Panel ids of the main window.
enum MainFramePanel : int {
    MainPanel = 0,       // the main page with the device list
    DeviceEditPanel = 1, // the device edit panel
};

// How the device edit panel opens a device.
enum DeviceEditMode : int {
    BarcodeQuickSettings = 1,
    BarcodeAdvancedSettings = 2,
    VisionEdit = 3,
    RfidEdit = 4,
};

class IPluginWidget : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    ~IPluginWidget() override = default;

    // The registry of logged-in devices owns the connection objects; pages only watch them.
    virtual bool setConnector(QPointer<ZDDeviceConnector> connector, QVariant param)
    {
        Q_UNUSED(connector)
        Q_UNUSED(param)
        return false;
    }
    virtual bool setParam(QString deviceId, QVariant param)
    {
        Q_UNUSED(deviceId)
        Q_UNUSED(param)
        return false;
    }
    virtual bool canLeave() { return true; }
    virtual bool isBusy() { return false; }
    virtual bool stopWork() { return true; }
    virtual bool enter(QVariant param)
    {
        Q_UNUSED(param)
        return true;
    }
    virtual bool leave(QVariant param)
    {
        Q_UNUSED(param)
        return true;
    }
    virtual bool aboutToClose(QVariant param)
    {
        Q_UNUSED(param)
        return true;
    }
    virtual void locate(QVariant item) { Q_UNUSED(item) }
};

class IMainFramePanel : public IPluginWidget
{
    Q_OBJECT
public:
    using IPluginWidget::IPluginWidget;
    virtual MainFramePanel panelId() const = 0;
};
