#pragma once
// The network-group editor page: a tree of the groups (one row per group, one per member, each
// with its row widget and buttons) built from a snapshot of device records, and the saving of
// the changed records' group texts to the devices through the kit's broadcast channel.
//
// The editor works on its own copy of the records (`setDeviceList`) and does not follow device
// reports. Saving sends every changed, online record's text, repeats all texts every 100 ms
// until every record is answered or the 100th tick, then shows one toast; texts that must not
// go out (empty, separators in a value, too long) fail at once and are never sent.
//
// Rebuilding the tree never deletes a row widget at once: rebuilds run from a row button's own
// click, so old widgets are taken out of the view and deleted after the running event.
//
// GUI thread only; the kit delivers its group answers there too.

#include "NetGroupDeviceInfo.h"

#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QPointer>
#include <QVector>
#include <QWidget>

class CustomTreeView;
class QIcon;
class QPushButton;
class QStandardItem;
class QStandardItemModel;
class QTimer;
class GroupNameBtnsWidget;
class GroupDeviceBtnsWidget;

class groupEditWidget : public QWidget
{
    Q_OBJECT
public:
    explicit groupEditWidget(QWidget *parent = nullptr);
    ~groupEditWidget() override;

    void setDeviceList(const QVector<NetGroupDeviceInfo> &list);
    void refreshGroupTree();
    // True while some record is changed and online.
    bool hasUnsavedChanges() const;
    // The information map of every record with its edited group values (stored back too).
    QList<QMap<QString, QString>> groupList();
    // Selects the member row of `device` again after a rebuild.
    void reselectDevice(const NetGroupDeviceInfo &device);

    const QVector<NetGroupDeviceInfo> &deviceList() const { return devices; }
    const QVector<QWidget *> &groupRows() const { return groupRowWidgets; }
    const QVector<QWidget *> &memberRows() const { return memberRowWidgets; }
    QObject *selectedRow() const { return selectedRowWidget; }
    CustomTreeView *treeView() const { return groupTreeView; }
    QStandardItemModel *treeModel() const { return model; }
    bool isSaving() const { return saveTimer != nullptr; }

    // Tests shorten the save's repeat interval; the program keeps 100 ms.
    void setSaveIntervalForTest(int ms) { saveIntervalMs = ms; }

signals:
    void refreshUngroupDevList(QList<QMap<QString, QString>> list);

public slots:
    void saveNewGroup();
    void addDevToNetGroupSlot(QMap<QString, QString> mapDevInfos);

private slots:
    void showNewGroupDlg();
    void groupTreeViewClicked(QModelIndex index);
    void onClickGroupNameDelBtn();
    void onClickGroupNameRenameBtn();
    void onClickGroupAddDeviceBtn();
    void onClickGroupDevMasterBtn();
    void onClickGroupDevDelBtn();
    void onClickGroupDevEditAttrBtn();
    void onClickGroupDevUpBtn();
    void onClickGroupDevDownBtn();
    void deviceNetworkGroup(QString device_sn, QString device_mac, int result);
    void onTimeout();

private:
    void buildPage();
    void releaseRowWidgets();
    GroupNameBtnsWidget *addGroupRow(const QString &name, const QString &key, QStandardItem **item);
    GroupDeviceBtnsWidget *addMemberRow(QStandardItem *groupItem, int number, const NetGroupDeviceInfo &member,
                                        const QIcon &icon);
    void setRecordGroupKey(const QString &recordKey, bool online, const QString &groupKey);
    void sendTexts();
    void finishSave(bool failed);
    // The update sequence after a change of membership: rebuild, then tell the device list.
    void updateAfterChange();
    // The row widget whose button sent the running click, when it is of that kind.
    template <typename Row>
    Row *senderRow(const char *objectName) const;
    void moveSlave(bool up);

    QPushButton *newGroupBtn = nullptr;
    QPushButton *groupSaveBtn = nullptr;
    CustomTreeView *groupTreeView = nullptr;
    QWidget *newGroupDialog = nullptr;
    QVector<NetGroupDeviceInfo> devices;
    QList<NetGroupDeviceInfo> pending;
    QStandardItemModel *model = nullptr;
    QVector<QWidget *> groupRowWidgets;
    QVector<QWidget *> memberRowWidgets;
    QPointer<QObject> selectedRowWidget;
    QTimer *saveTimer = nullptr;
    int saveTicks = 0;
    QList<QString> saveTexts;
    int saveIntervalMs = 100;
};
