#include "devicelist/DeviceEditClient.h"

#include "device/ZDDeviceConnector.h"

#include "scanner/BCodeEditFrame.h"
#include "scanner/RFIDEditFrame.h"
#include "visioneditor/VisionEditFrame.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The frame class each mode asks for; null outside 1 to 4.
const char *frameClassOf(int mode)
{
    switch (mode) {
    case BarcodeQuickSettings:
    case BarcodeAdvancedSettings:
        return "BCodeEditFrame";
    case VisionEdit:
        return "VisionEditFrame";
    case RfidEdit:
        return "RFIDEditFrame";
    }
    return nullptr;
}

} // namespace

DeviceEditClient::DeviceEditClient(QWidget *parent)
    : IMainFramePanel(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("DeviceEditClient"));
    resize(1673, 672);
    setStyleSheet(QStringLiteral(".QWidget{background-color: rgb(217, 217, 217);}"));
    auto *column = new QVBoxLayout(this);
    column->setObjectName(QStringLiteral("verticalLayout_4"));
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);
    auto *inner = new QWidget(this);
    inner->setObjectName(QStringLiteral("widget"));
    auto *row = new QHBoxLayout(inner);
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(inner);
    m_stack->setObjectName(QStringLiteral("stackedWidget"));
    row->addWidget(m_stack);
    column->addWidget(inner);
    setWindowTitle(QCoreApplication::translate("DeviceEditClient", "Form"));
    m_stack->setCurrentIndex(-1);
}

DeviceEditClient::~DeviceEditClient()
{
    // The frame goes at once, so its process-wide pointer is cleared before the panel's widgets.
    delete m_frame;
    m_frame = nullptr;
}

bool DeviceEditClient::setParam(QString deviceId, QVariant param)
{
    const int mode = param.isValid() ? param.toInt() : int(BarcodeQuickSettings);
    m_deviceId = deviceId;
    m_editMode = mode;
    changeEditMode(DeviceEditMode(mode), deviceId, param);
    return true;
}

void DeviceEditClient::dropFrame()
{
    IPluginWidget *old = m_frame;
    m_frame = nullptr;
    m_stack->removeWidget(old);
    if (auto *scanner = qobject_cast<BCodeEditFrame *>(old))
        BCodeEditFrame::clearInstance(scanner);
    else if (auto *vision = qobject_cast<VisionEditFrame *>(old))
        VisionEditFrame::clearInstance(vision);
    old->deleteLater();
}

void DeviceEditClient::changeEditMode(DeviceEditMode mode, const QString &deviceId, const QVariant &params)
{
    Q_UNUSED(params)
    const char *wanted = frameClassOf(mode);
    if (m_frame && wanted && !m_frame->inherits(wanted))
        dropFrame();
    if (!m_frame) {
        switch (mode) {
        case BarcodeQuickSettings:
        case BarcodeAdvancedSettings:
            m_frame = new BCodeEditFrame(this);
            break;
        case VisionEdit:
            m_frame = new VisionEditFrame(this);
            break;
        case RfidEdit:
            m_frame = new RFIDEditFrame(this);
            break;
        }
        if (m_frame)
            m_stack->addWidget(m_frame);
    }
    if (m_frame)
        m_frame->setParam(deviceId, mode == BarcodeAdvancedSettings ? QVariant(1) : QVariant());
}

void DeviceEditClient::changeDevice(const QString &deviceId, const QVariant &params)
{
    if (m_frame)
        m_frame->setParam(deviceId, params);
}

bool DeviceEditClient::canLeave()
{
    return m_frame ? m_frame->canLeave() : true;
}

bool DeviceEditClient::isBusy()
{
    return m_frame ? m_frame->isBusy() : false;
}

bool DeviceEditClient::stopWork()
{
    return m_frame ? m_frame->stopWork() : true;
}

bool DeviceEditClient::aboutToClose(QVariant param)
{
    return m_frame ? m_frame->aboutToClose(param) : true;
}

QPointer<ZDDeviceConnector> currentEditDevice(QString *editorKind)
{
    if (BCodeEditFrame *frame = BCodeEditFrame::instance()) {
        if (editorKind)
            *editorKind = QStringLiteral("BCodeEdit");
        return frame->connector();
    }
    if (VisionEditFrame *frame = VisionEditFrame::instance()) {
        if (editorKind)
            *editorKind = QStringLiteral("VisionEdit");
        return frame->connector();
    }
    return nullptr;
}
