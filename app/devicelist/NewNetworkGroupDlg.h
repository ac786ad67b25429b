#pragma once
// The new network-group dialog: a group name, the ungrouped devices with check boxes (by
// address), the master among the ticked ones and its attributes. Confirming makes the ticked
// devices the master and slaves of the new group in a copy of the editor's records and drops
// off-line duplicates of them; the page emits `comfirm` and the dialog accepts. GUI thread only.

#include "NetGroupDeviceInfo.h"
#include "widgets/NDialogEx.h"

#include <QWidget>
#include <memory>

class ComboBoxEx;
class GroupEditAttrDlg;
class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItem;
class QStandardItemModel;
class QTreeView;

class NewNetworkGroupWidget : public QWidget
{
    Q_OBJECT
public:
    explicit NewNetworkGroupWidget(QWidget *parent = nullptr);
    ~NewNetworkGroupWidget() override;

    void setDeviceList(const QVector<NetGroupDeviceInfo> &list) { devices = list; }
    void loadDevices();
    QVector<NetGroupDeviceInfo> deviceList() const { return devices; }

    QLineEdit *nameEdit() const { return groupNameLineEdit; }
    QStandardItemModel *treeModel() const { return model; }
    ComboBoxEx *masterBox() const { return masterDeviceComboBox; }
    QPushButton *attrButton() const { return AttrBtn; }
    QPushButton *confirmButton() const { return okBtn; }
    GroupEditAttrDlg *attributeDialog() const { return attrDialog.get(); }
    int masterIndex() const { return masterAt; }

signals:
    void comfirm();

private slots:
    void btnOKSlot();
    void btnAttrEdit();
    void treeItemChanged(QStandardItem *item);
    void masterDeviceComboBoxChanged(int index);

private:
    void rebuildMasterList();

    QLineEdit *groupNameLineEdit = nullptr;
    QTreeView *groupDevTreeView = nullptr;
    ComboBoxEx *masterDeviceComboBox = nullptr;
    QPushButton *AttrBtn = nullptr;
    QPushButton *okBtn = nullptr;
    QVector<NetGroupDeviceInfo> devices;
    QStandardItemModel *model = nullptr;
    QString groupName;
    QVector<NetGroupDeviceInfo> members;
    std::unique_ptr<GroupEditAttrDlg> attrDialog;
    int masterAt = -1;
};

class NewNetworkGroupDlg : public NDialogEx
{
    Q_OBJECT
public:
    explicit NewNetworkGroupDlg(QWidget *parent = nullptr);
    NewNetworkGroupWidget *widget() const { return page; }

public slots:
    void comfirmSlot() { accept(); }

private:
    NewNetworkGroupWidget *page = nullptr;
};
