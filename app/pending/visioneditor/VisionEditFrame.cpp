/*
 * Keeps the process-wide pointer to the newest frame, binds a frame to a logged-in device's
 * connection in setParam, and asks that connection for one live camera image.
 */
#include "visioneditor/VisionEditFrame.h"

#include "base/JsonHelpers.h"
#include "base/NamedFieldBlock.h"
#include "device/ZDLoginedDevicesManage.h"

#include <QJsonObject>

namespace {
VisionEditFrame *s_instance = nullptr;
}

VisionEditFrame::VisionEditFrame(QWidget *parent)
    : IPluginWidget(parent)
{
    setObjectName(QStringLiteral("VisionEditFrame"));
    s_instance = this;
}

VisionEditFrame::~VisionEditFrame()
{
    // Clears the pointer only when no newer frame has replaced it.
    clearInstance(this);
}

VisionEditFrame *VisionEditFrame::instance()
{
    return s_instance;
}

void VisionEditFrame::clearInstance(VisionEditFrame *frame)
{
    if (s_instance == frame)
        s_instance = nullptr;
}

bool VisionEditFrame::setParam(QString deviceId, QVariant param)
{
    // Each call is recorded as "setParam:<id>:<param text>", with "-" for an invalid param, for
    // example "setParam:cam1:-".
    calls << QStringLiteral("setParam:%1:%2").arg(deviceId, param.isValid() ? param.toString() : QStringLiteral("-"));
    m_connector = ZDLoginedDevicesManage::instance()->connector(deviceId);
    // A null connection makes setParam return false and makes later getRealTimeImage calls return
    // false.
    return bool(m_connector);
}

bool VisionEditFrame::getRealTimeImage(QByteArray &image, QString &type)
{
    if (!m_connector)
        return false;
    QByteArray reply;
    const QByteArray payload = jsonToBytes(QJsonObject{{QStringLiteral("imgType"), QStringLiteral("bmp")}},
                                           QJsonDocument::Compact);
    const EDataResult result = m_connector->sendCmd(Protocol_7E07, QStringLiteral("RUNQTR"), reply, payload,
                                                    nullptr, 120000);
    // Any result other than DataResult_ACK returns false and leaves image and type unchanged.
    if (result != DataResult_ACK)
        return false;
    const QMap<QString, QByteArray> fields = parseNamedFields(reply);
    image = fields.value(QStringLiteral("imgData"));
    type = QString::fromUtf8(fields.value(QStringLiteral("imgType")));
    // An ACK whose reply has no imgData field still returns false, even though type may already be
    // set.
    return !image.isEmpty();
}
