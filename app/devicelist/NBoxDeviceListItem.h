#pragma once
// The row of a cordless base station: the base's own row and, when the base reports one, the
// row of its handheld scanner under it, which the base row's fold button hides and shows.
// The box relays the base row's alias, blink and add-to-group requests as a single row's are.
// GUI thread only.

#include "devicelist/NBaseDeviceListItem.h"

#include <QPointer>

class NDeviceListItem;
class QVBoxLayout;

class NBoxDeviceListItem : public NBaseDeviceListItem
{
    Q_OBJECT
public:
    explicit NBoxDeviceListItem(QWidget *parent = nullptr);

    void setDeviceInfo(const QMap<QString, QString> &info) override;
    void setAlias(const QString &alias) override;
    const QMap<QString, QString> &deviceInfo() const override;
    void setSelected(bool selected, const QString &deviceId) override;
    bool isSelected() const override;
    bool isDevice(const QString &deviceId) const override;
    NBaseDeviceListItem *findItem(const QString &deviceId, bool deep) override;
    int itemHeight() const override;
    bool applyFilter(const QString &text) override;
    bool isMatched() const override { return m_matched; }
    void buildContent() override;

    void removeHandheld();
    bool isExpanded() const { return m_expanded; }
    NDeviceListItem *baseRow() const { return m_baseRow; }
    NDeviceListItem *handheldRow() const { return m_handheldRow; }

    // The handheld's information map built from a base's report.
    static QMap<QString, QString> handheldInfo(const QMap<QString, QString> &baseInfo);

signals:
    void editAlias(QString device_id);
    void deviceClicked(QString group_id, QString device_id);
    void recalculateHeight();
    void deviceBlink(QString device_id, QMap<QString, QString> device_infos);
    void addDevToNetGroup(QMap<QString, QString> mapDevInfos);

private slots:
    void onExpandClicked();

private:
    NDeviceListItem *m_baseRow = nullptr;
    QPointer<NDeviceListItem> m_handheldRow;
    QVBoxLayout *m_boxLayout = nullptr;
    bool m_expanded = true;
};
