#include "visioneditor/VisionEditFrame.h"

#include "device/ZDLoginedDevicesManage.h"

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
    calls << QStringLiteral("setParam:%1:%2").arg(deviceId, param.isValid() ? param.toString() : QStringLiteral("-"));
    m_connector = ZDLoginedDevicesManage::instance()->connector(deviceId);
    return bool(m_connector);
}
