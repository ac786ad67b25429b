#pragma once
// The batch upgrade's device list: one row per device the kit announced (picture, name and
// address, serial number and firmware version, a tick box, an Upgrade button and, while the
// device is upgraded, a progress bar and a status line), kept in ascending order of the devices'
// IPv4 addresses (rows without one first, equal addresses in order of arrival) and never moved
// once placed. Device texts come from the network and are shown as plain text inside the fixed
// markup. GUI thread.

#include <QColor>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QWidget>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

class DeviceUpgradeItem : public QWidget
{
    Q_OBJECT
public:
    // The row's object name is the device id.
    explicit DeviceUpgradeItem(const QString &id, QWidget *parent = nullptr);
    ~DeviceUpgradeItem() override;

    // Stores the map and refreshes the texts; a label whose entry is missing keeps its text, and
    // a picture once shown stays.
    void updateInfo(const QMap<QString, QString> &info);
    void setStatus(const QString &text, bool ok);
    void setProgress(int value);
    void beginUpgrade();
    void endUpgrade();
    QString serialNumber() const;
    QMap<QString, QString> info() const { return m_info; }

    QCheckBox *checkBox() const { return m_checkBox; }
    bool isHovered() const { return m_hover; }

signals:
    void signal_deviceUpgrade(QString device_id);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QLabel *m_pictureLabel = nullptr;
    QLabel *m_nameLabel = nullptr;
    QLabel *m_infoLabel = nullptr;
    QLabel *m_statusLabel = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QCheckBox *m_checkBox = nullptr;
    QPushButton *m_btnUpgrade = nullptr;
    bool m_hover = false;
    QColor m_normalColor{240, 240, 240};
    QColor m_hoverColor{210, 210, 210};
    QMap<QString, QString> m_info;
};

class DeviceUpgradeList : public QWidget
{
    Q_OBJECT
public:
    explicit DeviceUpgradeList(QWidget *parent = nullptr);
    ~DeviceUpgradeList() override;

    QSize sizeHint() const override { return QSize(180, 180); }

    void updateDevice(const QString &id, const QMap<QString, QString> &info);
    DeviceUpgradeItem *findItem(const QString &id) const;
    // Ticked rows that are not being upgraded, in ascending order of the id text.
    QStringList checkedDevices() const;
    // New rows take the state too, also after clearDevices.
    void setAllChecked(bool checked);
    void clearDevices();

    // The rows' ids in layout order (top to bottom).
    QStringList layoutOrder() const;

signals:
    void signal_deviceUpgrade(QString device_id);

public slots:
    void slot_deviceUpgrade(QString device_id);

private:
    QWidget *m_inner = nullptr;
    QVBoxLayout *m_innerLayout = nullptr;
    QScrollArea *m_scroll = nullptr;
    QMap<QString, DeviceUpgradeItem *> m_items;
    QList<quint32> m_addresses;
    bool m_selectAll = false;
};
