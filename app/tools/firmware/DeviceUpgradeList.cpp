/*
 * Builds the device rows and the scrolling list that holds them. The list keeps two views of its
 * rows. m_items maps each device id to its row and gives the id order that checkedDevices returns.
 * m_addresses mirrors the layout position by position, holding each row's IPv4 address so
 * updateDevice can place a new row. A row is created on a device's first announcement, later
 * announcements only refresh its texts, and clearDevices deletes all rows and empties both.
 */
#include "tools/firmware/DeviceUpgradeList.h"

#include "base/ZDI18nUtil.h"
#include "device/ZDDeviceConfigs.h"
#include "widgets/GuiHelpers.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// Each row's fixed height; the inner widget is sized to this times the row count, so the scroll
// area can scroll.
constexpr int kUpgradeRowHeight = 70;

quint32 upgradeRowAddress(const QMap<QString, QString> &info)
{
    const QString text = info.value(QStringLiteral("Ip Address"));
    if (text.isEmpty())
        return 0;
    QHostAddress address;
    if (!address.setAddress(text) || address.protocol() != QAbstractSocket::IPv4Protocol)
        return 0;
    return address.toIPv4Address();
}

} // namespace

// The id becomes the object name, which the Upgrade button's signal and layoutOrder read back.
DeviceUpgradeItem::DeviceUpgradeItem(const QString &id, QWidget *parent) : QWidget(parent)
{
    setObjectName(id);
    setFixedHeight(kUpgradeRowHeight);
    setStyleSheet(QStringLiteral("font-size:14px;"));

    m_pictureLabel = new QLabel(this);
    m_pictureLabel->setObjectName(QStringLiteral("label_picture"));
    m_pictureLabel->setFixedSize(40, 40);
    m_pictureLabel->setAlignment(Qt::AlignCenter);
    m_pictureLabel->setScaledContents(true);
    m_nameLabel = new QLabel(this);
    m_nameLabel->setObjectName(QStringLiteral("label_name"));
    m_nameLabel->setStyleSheet(QStringLiteral("font-weight:bold;"));
    m_infoLabel = new QLabel(this);
    m_infoLabel->setObjectName(QStringLiteral("label_info"));
    m_infoLabel->setStyleSheet(QStringLiteral("font-size:12px;"));
    m_infoLabel->setMaximumWidth(460);
    m_statusLabel = new QLabel(this);
    m_statusLabel->setObjectName(QStringLiteral("label_status"));
    m_statusLabel->setStyleSheet(QStringLiteral("font-size:12px;"));
    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("progress_upgrade"));
    // The 0 to 1000 range matches the progress the dialog's poll passes in; the bar stays hidden
    // until beginUpgrade.
    m_progressBar->setRange(0, 1000);
    m_progressBar->setValue(0);
    m_progressBar->setTextVisible(false);
    m_progressBar->setStyleSheet(QStringLiteral("QProgressBar { background-color: #ebebeb;}"
                                                "QProgressBar::chunk { background-color: #76c7c0;}"));
    m_progressBar->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_progressBar->setFixedWidth(120);
    m_progressBar->hide();
    m_checkBox = new QCheckBox(this);
    m_checkBox->setObjectName(QStringLiteral("check_device"));
    m_checkBox->setFixedSize(30, 30);
    m_btnUpgrade = new QPushButton(translateText(QStringLiteral("#IDS_Upgrade")), this);
    m_btnUpgrade->setObjectName(QStringLiteral("btn_upgrade"));
    m_btnUpgrade->setStyleSheet(QStringLiteral(
        "QPushButton { background-color: rgb(12, 52, 132); color: rgb(255, 255, 255); }"
        "QPushButton:hover {background-color: rgb(85, 85, 85);}"
        "QPushButton:pressed {background-color: rgb(63, 63, 63);}"));

    auto *statusLine = new QHBoxLayout;
    statusLine->addWidget(m_statusLabel);
    statusLine->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    statusLine->addWidget(m_progressBar);
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_nameLabel);
    column->addWidget(m_infoLabel);
    column->addLayout(statusLine);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 10, 2);
    row->addSpacing(6);
    row->addWidget(m_pictureLabel);
    row->addLayout(column);
    row->addWidget(m_checkBox);
    row->addWidget(m_btnUpgrade);

    // Emits the object name, that is, the id given at construction.
    connect(m_btnUpgrade, &QPushButton::clicked, this, [this] { emit signal_deviceUpgrade(objectName()); });
}

DeviceUpgradeItem::~DeviceUpgradeItem() = default;

// Device values are HTML-escaped before going into the green font markup, so a name with < or &
// shows as typed. The name line needs Product Name, and IP and COM are appended only when present.
// The info line needs Serial Number; a missing Firmware Version shows as empty.
void DeviceUpgradeItem::updateInfo(const QMap<QString, QString> &info)
{
    m_info = info;
    const QString green = QStringLiteral("<font color='green'>%1</font>");
    if (info.contains(QStringLiteral("Product Name"))) {
        QString text = info.value(QStringLiteral("Product Name")).toHtmlEscaped();
        if (info.contains(QStringLiteral("Ip Address")))
            text += QStringLiteral("   ") + green.arg(QStringLiteral("IP:") + info.value(QStringLiteral("Ip Address")).toHtmlEscaped());
        if (info.contains(QStringLiteral("COM")))
            text += QStringLiteral(" ") + green.arg(QStringLiteral("COM:") + info.value(QStringLiteral("COM")).toHtmlEscaped());
        m_nameLabel->setText(text);
    }
    if (info.contains(QStringLiteral("Serial Number"))) {
        m_infoLabel->setText(translateText(QStringLiteral("#IDS_SerialNumber")) + QLatin1Char(':')
                             + green.arg(info.value(QStringLiteral("Serial Number")).toHtmlEscaped())
                             + QLatin1Char(' ') + translateText(QStringLiteral("#IDS_FirmwareVersion"))
                             + QLatin1Char(':')
                             + green.arg(info.value(QStringLiteral("Firmware Version")).toHtmlEscaped()));
    }
    // A picture is looked up only while the label has none, so the first successful lookup stays
    // for the life of the row.
    if (m_pictureLabel->pixmap(Qt::ReturnByValue).isNull())
        setLabelImage(m_pictureLabel,
                      ZDDeviceConfigs::instance()->devicePicture(info.value(QStringLiteral("Product Name")),
                                                                 info.value(QStringLiteral("PRNQRY"))));
    update();
}

// Green text when ok, red otherwise; beginUpgrade calls this with an empty text to clear the last
// result.
void DeviceUpgradeItem::setStatus(const QString &text, bool ok)
{
    m_statusLabel->setStyleSheet(ok ? QStringLiteral("QLabel{color:green; }") : QStringLiteral("QLabel{color:red;}"));
    m_statusLabel->setText(text);
}

void DeviceUpgradeItem::setProgress(int value)
{
    m_progressBar->setValue(value);
}

// Hiding the tick box also takes the row out of checkedDevices, so a second click on the dialog's
// Upgrade does not start this device again.
void DeviceUpgradeItem::beginUpgrade()
{
    m_btnUpgrade->hide();
    m_checkBox->hide();
    m_progressBar->setValue(0);
    m_progressBar->show();
    setStatus(QString(), true);
}

// Brings back the row's button and box; the status line keeps the result text.
void DeviceUpgradeItem::endUpgrade()
{
    m_btnUpgrade->show();
    m_checkBox->show();
    m_progressBar->hide();
}

QString DeviceUpgradeItem::serialNumber() const
{
    return m_info.value(QStringLiteral("Serial Number"));
}

// After the base paint, fills the whole row with the hover or normal colour, then draws a thin
// line along the bottom edge to separate rows.
void DeviceUpgradeItem::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_hover ? m_hoverColor : m_normalColor);
    painter.drawRect(rect());
    QPen line(QColor(12, 52, 132), 0.1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    painter.setPen(line);
    painter.drawLine(QPointF(0, height()), QPointF(width(), height()));
}

// Hovering only switches the background colour; update() schedules the repaint.
void DeviceUpgradeItem::enterEvent(QEvent *event)
{
    QWidget::enterEvent(event);
    m_hover = true;
    update();
}

void DeviceUpgradeItem::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_hover = false;
    update();
}

// The rows' layout has no spacing or margins, so each row takes exactly kUpgradeRowHeight; the
// inner widget starts one row tall.
DeviceUpgradeList::DeviceUpgradeList(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setFrameShadow(QFrame::Plain);
    m_scroll->setAlignment(Qt::AlignLeft);
    m_scroll->setStyleSheet(QStringLiteral("background-color:transparent;"));
    m_inner = new QWidget;
    m_inner->setFixedHeight(kUpgradeRowHeight);
    m_innerLayout = new QVBoxLayout(m_inner);
    m_innerLayout->setContentsMargins(0, 0, 0, 0);
    m_innerLayout->setSpacing(0);
    m_scroll->setWidget(m_inner);
    layout->addWidget(m_scroll);
}

DeviceUpgradeList::~DeviceUpgradeList() = default;

void DeviceUpgradeList::updateDevice(const QString &id, const QMap<QString, QString> &info)
{
    if (DeviceUpgradeItem *item = m_items.value(id)) {
        item->updateInfo(info);   // the row keeps its place, even for a new address
        update();
        return;
    }
    auto *item = new DeviceUpgradeItem(id, m_inner);
    item->checkBox()->setChecked(m_selectAll);
    item->updateInfo(info);
    const quint32 address = upgradeRowAddress(info);
    int index = 0;
    while (index < m_addresses.size() && m_addresses.at(index) <= address)
        ++index;
    m_innerLayout->insertWidget(index, item);
    // Inserted at the same index as in the layout, which keeps m_addresses aligned with the rows
    // position by position.
    m_addresses.insert(index, address);
    m_items.insert(id, item);
    m_inner->setFixedHeight(kUpgradeRowHeight * m_items.size());
    connect(item, &DeviceUpgradeItem::signal_deviceUpgrade, this, &DeviceUpgradeList::slot_deviceUpgrade);
    update();
}

DeviceUpgradeItem *DeviceUpgradeList::findItem(const QString &id) const
{
    return m_items.value(id);
}

QStringList DeviceUpgradeList::checkedDevices() const
{
    QStringList ids;   // the map's order: ascending id text
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it) {
        const QCheckBox *box = it.value()->checkBox();
        if (!box->isHidden() && box->isChecked())
            ids.append(it.key());
    }
    return ids;
}

// Sets every existing row's box and keeps the state for rows created later.
void DeviceUpgradeList::setAllChecked(bool checked)
{
    m_selectAll = checked;
    for (DeviceUpgradeItem *item : qAsConst(m_items))
        item->checkBox()->setChecked(checked);
}

// Rows are deleted at once and both lookups emptied; m_selectAll is kept.
void DeviceUpgradeList::clearDevices()
{
    for (DeviceUpgradeItem *item : qAsConst(m_items)) {
        m_innerLayout->removeWidget(item);
        delete item;
    }
    m_items.clear();
    m_addresses.clear();
}

// Layout items without a widget are skipped, so only rows are listed.
QStringList DeviceUpgradeList::layoutOrder() const
{
    QStringList ids;
    for (int i = 0; i < m_innerLayout->count(); ++i)
        if (QWidget *w = m_innerLayout->itemAt(i)->widget())
            ids.append(w->objectName());
    return ids;
}

// Relays a row's request, so the dialog connects once to the list instead of to each row.
void DeviceUpgradeList::slot_deviceUpgrade(QString device_id)
{
    emit signal_deviceUpgrade(device_id);
}
