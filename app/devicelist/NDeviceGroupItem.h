#pragma once
// A collapsible group of the device list: its title bar, its device rows in a defined order
// (by IPv4 address in the network and ungrouped groups, by member number in network groups)
// and its child groups, indented under it. Presses on its rows and its title become signals.
//
// Rows are found through an index by device id, and the count and height are recomputed only
// when a row comes or goes, changes its match state or height, or the group folds: every
// device report passes here, and a scan over all rows per report made a busy network cost the
// square of its size.
// GUI thread only. Slots on its signals may run nested event loops in which the group or the
// pressed row is deleted: after an emit both are touched only through guards.

#include "devicelist/NDeviceListItem.h"

#include <QHash>
#include <QLabel>
#include <QList>
#include <QMap>
#include <QPointer>

class NBaseDeviceListItem;
class NDeviceGroupTitle;

class QVBoxLayout;

class NDeviceGroupItem : public QLabel
{
    Q_OBJECT
public:
    NDeviceGroupItem(const QString &groupId, const QString &title, NDeviceGroupItem *parentGroup,
                     QWidget *parent = nullptr);

    bool addDevice(const QString &deviceId, const QMap<QString, QString> &info);
    void insertItem(NBaseDeviceListItem *row);
    NBaseDeviceListItem *findItem(const QString &deviceId, bool deep) const;
    bool removeDevice(const QString &deviceId);
    void clear();
    int deviceCount() const;
    void updateCounts();
    void setExpanded(bool expanded);
    bool isExpanded() const;
    void clearSelection();
    QString selectFirstVisible(QMap<QString, QString> *info);
    void updateAlias(const QString &serialNumber, const QString &alias);
    int level() const;
    // Applies the text to every row (all = true) or to the rows of one device only; then the
    // count and height follow.
    void applyFilter(const QString &text);
    void applyFilterTo(const QString &deviceId, const QString &text);

    QString groupId() const { return objectName(); }
    int mode() const { return m_mode; }
    void setMode(int mode) { m_mode = mode; }
    const QList<NBaseDeviceListItem *> &rows() const { return m_rows; }
    // A removed child group stays listed here until it is deleted (the guard then reads null).
    const QList<QPointer<NDeviceGroupItem>> &childGroups() const { return m_childGroups; }
    void addChildGroup(NDeviceGroupItem *child) { m_childGroups.append(child); }
    NDeviceGroupItem *parentGroup() const { return m_parentGroup; }
    NDeviceGroupTitle *title() const { return m_title; }
    NDeviceListItem *editRow() const { return m_editRow; }

signals:
    void titleClicked(QString group_id);
    void deviceClicked(QString group_id, QString device_id);
    void deviceDClicked(QString group_id, QString device_id);
    void addDevToNetGroup(QMap<QString, QString> mapDevInfos);
    void editAlias(QString device_id);
    void deviceBlink(QString device_id, QMap<QString, QString> device_infos);

protected slots:
    void recalculateHeight();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    NBaseDeviceListItem *findByIndex(const QString &deviceId) const;
    // Matching rows and their height, recomputed on the changes named above.
    void refreshMetrics();
    void takeRow(NBaseDeviceListItem *row);

    QVBoxLayout *m_rowsLayout = nullptr;
    QPointer<NDeviceListItem> m_editRow;
    NDeviceGroupTitle *m_title = nullptr;
    QList<NBaseDeviceListItem *> m_rows;
    int m_mode = 0;
    QList<QPointer<NDeviceGroupItem>> m_childGroups;
    NDeviceGroupItem *m_parentGroup = nullptr;
    QHash<QString, NBaseDeviceListItem *> m_index; // by the row's object name
    QList<NBaseDeviceListItem *> m_boxes;          // cordless bases: their handheld ids are not indexed
    int m_matchedRows = 0;
    int m_matchedHeight = 0;
};
