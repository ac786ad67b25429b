/*
 * Builds a grey card with a 36 × 36 picture beside three text lines: name, serial and port.
 * setDevice fills these from the connector's info values. The card remembers the device id it
 * shows. Switching to another device clears the picture and port line before refilling them.
 * Repeat calls for the same device keep an already loaded picture.
 */
#include "devicelist/DeviceCardWidget.h"

#include "device/ZDDeviceConfigs.h"
#include "device/ZDDeviceConnector.h"
#include "widgets/GuiHelpers.h"
#include "widgets/LabelEx.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

DeviceCardWidget::DeviceCardWidget(QWidget *parent)
    : QWidget(parent)
{
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("widgetCardPanel"));
    // The exact-class selector gives only the panel the grey background, not the labels inside it.
    panel->setStyleSheet(QStringLiteral(".QWidget{background-color:rgb(240, 240, 240); border-radius:0px;}"));
    outer->addWidget(panel);

    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(24, 0, 10, 0);
    row->setSpacing(16);
    m_picture = new QLabel(panel);
    m_picture->setObjectName(QStringLiteral("pictureLabel"));
    m_picture->setAlignment(Qt::AlignCenter);
    m_picture->setScaledContents(true);
    m_picture->setFixedSize(36, 36);
    row->addWidget(m_picture);

    auto *lines = new QVBoxLayout;
    lines->setContentsMargins(0, 5, 0, 5);
    lines->setSpacing(5);
    m_name = new LabelEx(panel);
    m_name->setObjectName(QStringLiteral("nameLabel"));
    m_name->setStyleSheet(QStringLiteral("font-size:14px; font-weight:bold;"));
    m_serial = new LabelEx(panel);
    m_serial->setObjectName(QStringLiteral("serialLabel"));
    m_serial->setStyleSheet(QStringLiteral("font-size:12px;"));
    m_port = new QLabel(panel);
    m_port->setObjectName(QStringLiteral("portLabel"));
    m_port->setStyleSheet(QStringLiteral("font-size:12px;"));
    lines->addWidget(m_name);
    lines->addWidget(m_serial);
    lines->addWidget(m_port);
    row->addLayout(lines, 0);
}

DeviceCardWidget::~DeviceCardWidget()
{
    qDebug() << "DeviceCardWidget::~DeviceCardWidget()...";
}

void DeviceCardWidget::setDevice(QPointer<ZDDeviceConnector> connector)
{
    // A vanished connection leaves the card showing whatever it showed before.
    if (!connector)
        return;
    const QString name = connector->productName();
    // Another device brings its own picture and address: nothing of the former one may stay.
    const QString id = connector->deviceId();
    // Compared by device id only; name and serial lines are rewritten on every call anyway.
    if (id != m_cardDevice) {
        m_cardDevice = id;
        m_picture->clear();
        m_port->clear();
    }
    // A picture that did not load is tried again at the next call.
    if (m_picture->pixmap(Qt::ReturnByValue).isNull()) {
        // The picture path depends on the product name together with the PRNQRY value.
        const QString path = ZDDeviceConfigs::instance()->devicePicture(name, connector->infoValue(QStringLiteral("PRNQRY")));
        if (!setLabelImage(m_picture, path))
            m_picture->clear();
    }
    m_name->setText(name);
    m_serial->setText(QStringLiteral("SN:") + connector->infoValue(QStringLiteral("Serial Number")));
    const QString com = connector->infoValue(QStringLiteral("COM"));
    const QString ip = connector->infoValue(QStringLiteral("Ip Address"));
    // A COM value wins over an IP address. With neither, the port line keeps its old text unless
    // the device changed, which cleared it above.
    if (!com.isEmpty())
        m_port->setText(QStringLiteral("COM:") + com);
    else if (!ip.isEmpty())
        m_port->setText(QStringLiteral("IP:") + ip);
}
