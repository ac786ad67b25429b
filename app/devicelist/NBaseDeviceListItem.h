#pragma once
// A row of the device list tree: the device information map it shows, the group and list mode
// it belongs to, its search-match state and whether it is the selected device. The concrete
// rows are NDeviceListItem (one device) and NBoxDeviceListItem (a cordless base with its
// handheld). The object name of a row is its device id.
// GUI thread only.

#include <QMap>
#include <QString>
#include <QWidget>

class NBaseDeviceListItem : public QWidget
{
    Q_OBJECT
public:
    explicit NBaseDeviceListItem(QWidget *parent = nullptr) : QWidget(parent) {}

    virtual void setDeviceInfo(const QMap<QString, QString> &info) = 0;
    virtual void setAlias(const QString &alias) = 0;
    virtual const QMap<QString, QString> &deviceInfo() const { return m_info; }
    virtual void setSelected(bool selected, const QString &deviceId)
    {
        Q_UNUSED(deviceId)
        m_selected = selected;
    }
    virtual bool isSelected() const { return m_selected; }
    virtual bool isDevice(const QString &deviceId) const { return objectName() == deviceId; }
    virtual NBaseDeviceListItem *findItem(const QString &deviceId, bool deep)
    {
        Q_UNUSED(deep)
        return objectName() == deviceId ? this : nullptr;
    }
    virtual int itemHeight() const { return 56; }
    // Makes the parts a row in view shows (a row makes them late, when first needed).
    virtual void buildContent() {}
    virtual bool applyFilter(const QString &text) = 0;
    virtual bool isMatched() const = 0;

    QString groupId() const { return m_groupId; }
    void setGroupId(const QString &groupId) { m_groupId = groupId; }
    int mode() const { return m_mode; }
    void setMode(int mode) { m_mode = mode; }
    QString filterText() const { return m_filterText; }

protected:
    bool m_selected = false;
    QMap<QString, QString> m_info;
    QString m_groupId;
    int m_mode = 0;
    bool m_matched = true;
    QString m_filterText;
};
