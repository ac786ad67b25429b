#pragma once
// Stand-in for the RFID device frame until it is built: panel 1's frame for edit mode 4. It
// records the device id and parameter it was opened with. GUI thread.
#include "base/IPluginWidget.h"

#include <QStringList>

class RFIDEditFrame : public IPluginWidget
{
    Q_OBJECT
public:
    explicit RFIDEditFrame(QWidget *parent = nullptr)
        : IPluginWidget(parent)
    {
        setObjectName(QStringLiteral("RFIDEditFrame"));
    }
    bool setParam(QString deviceId, QVariant param) override
    {
        calls << QStringLiteral("setParam:%1:%2").arg(deviceId, param.isValid() ? param.toString() : QStringLiteral("-"));
        return true;
    }
    QStringList calls;
};
