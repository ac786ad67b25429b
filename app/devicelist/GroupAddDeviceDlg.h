#pragma once
// The add-device dialog of a network group: the ungrouped devices with check boxes under one
// tri-state top row; confirming makes the checked devices slaves of the group's master (within
// the master's "Gr Max"), numbered on from the group's largest member number. Works on a copy of
// the editor's records; the page emits `comfirm` when the choice was applied. GUI thread only.
//
// The check-box tree helpers here serve the new-group dialog too.

#include "NetGroupDeviceInfo.h"
#include "widgets/NDialogEx.h"

#include <QWidget>

class QPushButton;
class QStandardItem;
class QStandardItemModel;
class QTreeView;

// The top row of the ungrouped devices ("ungroupItem"), checkable.
QStandardItem *newUngroupedTopItem();
// One checkable row per record, text "product_ip(SN:sn)", what's-this the record's key.
QStandardItem *newUngroupedDeviceItem(const NetGroupDeviceInfo &record);
// Keeps a tree of check boxes consistent after `item` changed: a parent follows its children,
// a top row that is not partial gives its state to everything below it. A parent takes the
// partial state only when it is automatically tri-state, unless `partialAlways`.
void followCheckState(QStandardItem *item, bool partialAlways = false);
// The limit a master sets: its "Gr Max" when that is a positive number, else 0 (no limit).
int netGroupLimit(const NetGroupDeviceInfo &master);

class GroupAddDeviceWidget : public QWidget
{
    Q_OBJECT
public:
    explicit GroupAddDeviceWidget(QWidget *parent = nullptr);

    void setDeviceList(const QVector<NetGroupDeviceInfo> &list) { devices = list; }
    QVector<NetGroupDeviceInfo> deviceList() const { return devices; }
    void loadDevices();

    QString groupName;
    QString groupKey;

    QStandardItemModel *treeModel() const { return model; }
    QPushButton *confirmButton() const { return pushButton; }

signals:
    void comfirm();

private slots:
    void treeItemChanged(QStandardItem *item);
    void on_buttonBox_accepted();

private:
    QTreeView *ungroupDevTreeView = nullptr;
    QPushButton *pushButton = nullptr;
    QVector<NetGroupDeviceInfo> devices;
    QStandardItemModel *model = nullptr;
};

class GroupAddDeviceDlg : public NDialogEx
{
    Q_OBJECT
public:
    explicit GroupAddDeviceDlg(QWidget *parent = nullptr);
    GroupAddDeviceWidget *widget() const { return page; }

public slots:
    void comfirmSlot() { accept(); }

private:
    GroupAddDeviceWidget *page = nullptr;
};
