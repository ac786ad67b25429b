#pragma once
// A collapsible group of the device list: its title bar, its device rows in a defined order
// (by IPv4 address in the network and ungrouped groups, by member number in network groups)
// and its child groups, indented under it. Presses on its rows and its title become signals.
//
// Every device report passes here, so nothing done per report may grow with the number of rows
// (a busy network would cost the square of its size): rows are found through an index by device
// id, an address-ordered group finds a new row's place by binary search while its rows are in
// order, and the matching count and height are kept up to date by differences. The rows are
// children of the group placed by the group itself, below the title, not by a layout: a layout
// lays out every row again whenever one row is shown, added or resized. Rows whose place may
// have moved are placed again in one pass per event-loop turn, from the first such row on.
// A row makes its parts (labels, buttons, style sheet) only when it comes into view: the group
// builds the rows it has just placed inside the view, and those a scroll brings in.
// GUI thread only. Slots on its signals may run nested event loops in which the group or the
// pressed row is deleted: after an emit both are touched only through guards.

#include "devicelist/NDeviceListItem.h"

#include <QHash>
#include <QLabel>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QRect>
#include <QVector>

#include <climits>

class NBaseDeviceListItem;
class NDeviceGroupTitle;

class QAbstractScrollArea;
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
    // Makes the parts of the shown rows now in view.
    void buildRowsInView();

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
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    NBaseDeviceListItem *findByIndex(const QString &deviceId) const;
    // Matching rows and their height, counted over all rows (a filter, a folded cordless base).
    void refreshMetrics();
    // The fixed height from the kept metrics.
    void applyHeight();
    void takeRow(NBaseDeviceListItem *row);
    int insertPosition(NBaseDeviceListItem *row, quint64 key) const;
    bool ordersByAddress() const;
    // Rows [from, to) go below the title, each under the previous shown row; the rows before
    // `from` must be in place.
    void placeRows(int from, int to);
    // Rows from `from` on are placed again when control is back in the event loop.
    void schedulePlacement(int from);
    // The part of the group no ancestor clips away, in its own coordinates (empty when hidden).
    QRect viewRect() const;
    // Builds the shown rows of [from, to) that meet the view; the rows must be placed.
    void buildRowsIn(int from, int to, const QRect &view);
    // Follows the scrolling and the viewport of the scroll area the group is in.
    void followScrollArea();

    QVBoxLayout *m_rowsLayout = nullptr;
    QPointer<NDeviceListItem> m_editRow;
    NDeviceGroupTitle *m_title = nullptr;
    QList<NBaseDeviceListItem *> m_rows;
    int m_mode = 0;
    QList<QPointer<NDeviceGroupItem>> m_childGroups;
    NDeviceGroupItem *m_parentGroup = nullptr;
    QHash<QString, NBaseDeviceListItem *> m_index; // by the row's object name
    QList<NBaseDeviceListItem *> m_boxes;          // cordless bases: their handheld ids are not indexed
    // Address order key of each row (same positions as m_rows), and whether the keys are in
    // ascending order: a device whose address changed keeps its place, and while that breaks the
    // order new rows find theirs by the linear rule.
    QVector<quint64> m_keys;
    QHash<const NBaseDeviceListItem *, quint64> m_keyOf; // the same by row
    bool m_keysOrdered = true;
    int m_matchedRows = 0;
    int m_matchedHeight = 0;
    int m_unplacedFrom = INT_MAX; // first row that may be out of place
    QRect m_placedTitle;          // the title's geometry the rows were placed under
    bool m_placementPosted = false;
    QPointer<QAbstractScrollArea> m_scrollArea;
};
