#pragma once
// Stand-in for the vision editing frame until the vision workflow editor is built: panel 1's
// frame for edit mode 3. It takes the device's connection object from the registry, records what
// it was opened with, and keeps the process-wide pointer to the open frame that
// `currentEditDevice` reads: set by the constructor, cleared by the destructor only while it
// still names this frame. GUI thread.
#include "base/IPluginWidget.h"
#include "device/ZDDeviceConnector.h"

#include <QPointer>
#include <QStringList>


class VisionEditFrame : public IPluginWidget
{
    Q_OBJECT
public:
    explicit VisionEditFrame(QWidget *parent = nullptr);
    ~VisionEditFrame() override;

    static VisionEditFrame *instance();
    // Forgets the process-wide pointer when it names `frame`.
    static void clearInstance(VisionEditFrame *frame);

    bool setParam(QString deviceId, QVariant param) override;
    QPointer<ZDDeviceConnector> connector() const { return m_connector; }
    // The camera's live image: "RUNQTR" with {"imgType":"bmp"} on the connection the frame was
    // opened with, waiting up to 120000 ms; the reply's fields "imgData" and "imgType". False
    // without a connection or when no image came.
    bool getRealTimeImage(QByteArray &image, QString &type);

    QStringList calls;

private:
    QPointer<ZDDeviceConnector> m_connector;
};
