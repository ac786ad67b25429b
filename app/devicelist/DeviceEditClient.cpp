/*
 * Hosts at most one editing frame at a time in a stacked widget. setParam records the device and
 * mode and calls changeEditMode. That call drops a frame of the wrong class, creates one through
 * the registered factory and hands the device on. The leave, busy, stop and close questions go to
 * the frame, with permissive defaults when there is none.
 */
#include "devicelist/DeviceEditClient.h"

#include "device/ZDDeviceConnector.h"
#include "devicelist/DeviceListHooks.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The registered frame each mode asks for; null outside 1 to 4 or when its subsystem is not
// installed.
const EditFrameEntry *frameOf(int mode)
{
    switch (mode) {
    case BarcodeQuickSettings:
    case BarcodeAdvancedSettings:
        return editFrameEntry(EditFrameKind::Scanner);
    case VisionEdit:
        return editFrameEntry(EditFrameKind::Vision);
    case RfidEdit:
        return editFrameEntry(EditFrameKind::Rfid);
    }
    return nullptr;
}

// currentEditDevice looks at the open frames in this order.
constexpr EditFrameKind kEditedKinds[] = {EditFrameKind::Scanner, EditFrameKind::Vision, EditFrameKind::Rfid};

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
    // An invalid parameter means quick scanner settings. Other values are used as modes; one
    // outside 1 to 4 keeps the current frame, or gets none when there is none.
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
    // Only the first registered kind whose class the old frame inherits is asked to forget it.
    for (EditFrameKind kind : kEditedKinds) {
        const EditFrameEntry *entry = editFrameEntry(kind);
        if (entry && entry->forget && old->inherits(entry->className)) {
            entry->forget(old);
            break;
        }
    }
    old->deleteLater();
}

void DeviceEditClient::changeEditMode(DeviceEditMode mode, const QString &deviceId, const QVariant &params)
{
    Q_UNUSED(params)
    const EditFrameEntry *wanted = frameOf(mode);
    // A frame of the wanted class is reused, so switching between modes 1 and 2 keeps the scanner
    // frame and only changes its parameter.
    if (m_frame && wanted && !m_frame->inherits(wanted->className))
        dropFrame();
    if (!m_frame) {
        // A missing factory or a null result leaves no frame, and the forwarding methods then
        // answer with their defaults.
        if (wanted && wanted->create)
            m_frame = wanted->create(this);
        if (m_frame)
            m_stack->addWidget(m_frame);
    }
    if (m_frame)
        m_frame->setParam(deviceId, mode == BarcodeAdvancedSettings ? QVariant(1) : QVariant());
}

void DeviceEditClient::changeDevice(const QString &deviceId, const QVariant &params)
{
    // Unlike changeEditMode, params reach the frame unchanged and the frame's kind is not checked.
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
    // The first open frame in scanner, vision, RFID order decides, even when its connector lookup
    // yields null; later kinds are then not tried.
    for (EditFrameKind kind : kEditedKinds) {
        const EditFrameEntry *entry = editFrameEntry(kind);
        IPluginWidget *frame = entry && entry->openFrame ? entry->openFrame() : nullptr;
        if (!frame)
            continue;
        if (editorKind)
            *editorKind = entry->editorKind;
        return entry->connector ? entry->connector(frame) : QPointer<ZDDeviceConnector>();
    }
    return nullptr;
}
