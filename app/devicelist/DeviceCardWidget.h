#pragma once
// The small card at the top left of the scanner editing pages that names the device being
// edited: its picture, model name, serial number and the port or address it is connected
// through. It only displays, reading the connection object while `setDevice` runs.
// GUI thread only.

#include <QPointer>
#include <QWidget>

class LabelEx;
class QLabel;
class ZDDeviceConnector;

class DeviceCardWidget : public QWidget
{
    Q_OBJECT
public:
    explicit DeviceCardWidget(QWidget *parent = nullptr);
    ~DeviceCardWidget() override;

    void setDevice(QPointer<ZDDeviceConnector> connector);

    QLabel *pictureLabel() const { return m_picture; }
    LabelEx *nameLabel() const { return m_name; }
    LabelEx *serialLabel() const { return m_serial; }
    QLabel *portLabel() const { return m_port; }

private:
    QLabel *m_picture = nullptr;
    LabelEx *m_name = nullptr;
    LabelEx *m_serial = nullptr;
    QLabel *m_port = nullptr;
    // The device shown; another device replaces picture and address.
    QString m_cardDevice;
};
