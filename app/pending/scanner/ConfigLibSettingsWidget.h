#pragma once
// Stand-in for the configuration library page until it is built: page 2 of the scanner editing
// frame, with the page's four signals. It records the calls it gets. GUI thread.
#include "base/IPluginWidget.h"
#include "device/ZDDeviceConnector.h"

#include <QPointer>
#include <QStringList>


class ConfigLibSettingsWidget : public IPluginWidget
{
    Q_OBJECT
public:
    explicit ConfigLibSettingsWidget(QWidget *parent = nullptr)
        : IPluginWidget(parent)
    {
        setObjectName(QStringLiteral("ConfigLibSettingsWidget"));
    }
    bool setConnector(QPointer<ZDDeviceConnector> c, QVariant) override
    {
        calls << QStringLiteral("setConnector");
        connector = c;
        return bool(c);
    }
    bool enter(QVariant) override
    {
        calls << QStringLiteral("enter");
        return true;
    }
    bool leave(QVariant) override
    {
        calls << QStringLiteral("leave");
        return true;
    }

    QStringList calls;
    QPointer<ZDDeviceConnector> connector;

signals:
    void OnSignalConfigLibEnable();
    void OnSignalConfigLibNameChange(int nConfigLibID, QString strLibName);
    void OnSignalBtnDeviceLogClick();
    void OnSignalConfigLibStreamMode(bool stream);
};
