#pragma once
// Stand-in for the scanner's quick settings page until it is built: page 0 of the scanner editing
// frame. It shows the device card fed by setConnector and a note, records what the frame asks of
// it, and offers the page's signals so the frame's connections are made as they will be.
// GUI thread.
#include "base/IPluginWidget.h"
#include "device/ZDDeviceConnector.h"

#include <QPointer>
#include <QStringList>

class DeviceCardWidget;

class QuickSettingsWidget : public IPluginWidget
{
    Q_OBJECT
public:
    explicit QuickSettingsWidget(QWidget *parent = nullptr);

    bool setConnector(QPointer<ZDDeviceConnector> connector, QVariant param) override;
    bool isBusy() override { return busy; }
    bool stopWork() override;
    bool enter(QVariant param) override;
    bool leave(QVariant param) override;
    bool aboutToClose(QVariant param) override;
    void locate(QVariant item) override;
    void renameConfigLib(int id, const QString &name);

    // What the frame asked, one line per call ("setConnector", "enter", "leave", …).
    QStringList calls;
    bool busy = false;
    QPointer<ZDDeviceConnector> connector;

signals:
    void OnSignalConfigLibEnable();
    void OnSignalConfigLibStreamMode(bool stream);
    void OnSignalBtnDeviceLogClick();

private:
    DeviceCardWidget *m_card = nullptr;
};
