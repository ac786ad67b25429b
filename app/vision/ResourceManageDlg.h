#pragma once
// The model manager: the AI models stored on a camera in their groups, filtered by one operator
// (tool). The user creates and deletes groups, imports a model file into a group (uploaded by an
// AddResTask on the camera's resource task thread) and deletes models; in selection mode a
// double-click on a model picks it and accepts the dialog.
//
// GUI thread. The list, create and delete commands wait in the kit's local event loop, in which
// the dialog may be closed or deleted: each is guarded, and nothing is applied afterwards then.
// An upload outlives the dialog; its result is dropped when the dialog is gone.

#include "vision/VisionResInfo.h"
#include "widgets/NDialogEx.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTimer;
class WaittingWidget;
class ZDDeviceConnector;
class ZDVisionResource;

// One row of the group list: icon, name and delete button ("ID_Delete"); named by the group uuid.
class ResGroupItem : public QWidget
{
    Q_OBJECT
public:
    // The dialog watches the delete button.
    ResGroupItem(QWidget *dialog, QListWidgetItem *item);
    ~ResGroupItem() override;

    // The name label's text as shown (after eliding).
    QString name() const;
    QLabel *nameLabel() const { return m_nameLabel; }
    QPushButton *deleteButton() const { return m_deleteButton; }
    QListWidgetItem *listItem() const { return m_item; }
    void updateStyle();

private:
    QLabel *m_iconLabel = nullptr;
    QLabel *m_nameLabel = nullptr;
    QPushButton *m_deleteButton = nullptr;
    QListWidgetItem *m_item = nullptr;
};

// One model card: name and version at the bottom, a picture above, a delete button in the
// corner; named by the model uuid.
class ResItem : public QWidget
{
    Q_OBJECT
public:
    explicit ResItem(QWidget *parent);
    ~ResItem() override;

    // The name splits at its last "_V" (else "_v") into name and version.
    void setResInfo(const QString &groupId, const VisionResInfo &info);
    VisionResInfo resInfo() const { return m_info; }
    QString groupId() const { return m_groupId; }
    QLabel *nameLabel() const { return m_nameLabel; }
    QLabel *versionLabel() const { return m_versionLabel; }
    QPushButton *deleteButton() const { return m_deleteButton; }

signals:
    void remove(QString group_id, QString res_id, QString res_name);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *m_nameLabel = nullptr;
    QLabel *m_versionLabel = nullptr;
    QPushButton *m_deleteButton = nullptr;
    QPixmap m_picture;
    QString m_groupId;
    VisionResInfo m_info;
};

class ResourceManageDlg : public NDialogEx
{
    Q_OBJECT
public:
    // op: the operator filter; only models of no operator or this one (any letter case) show.
    explicit ResourceManageDlg(const QString &op, QWidget *parent = nullptr);
    ~ResourceManageDlg() override;

    // False (and nothing else) without a connection or its resource object; the groups are read
    // 300 ms later, once the caller runs the dialog.
    bool init(QPointer<ZDDeviceConnector> connector, bool selectMode);
    QString selectedGroupId() const { return m_selectedGroupId; }
    VisionResInfo selectedResInfo() const { return m_selectedResInfo; }
    QList<VisionResGroup> groups() const { return m_groups; }

protected slots:
    void on_btnNew_clicked();
    void on_btnImport_clicked();
    void updateGroupList();
    void updateRess(QString groupId);
    void deleteRes(QString groupId, QString resId, QString resName);
    void OnGroupSelectChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool onClose() override;

private:
    using CancelCallback = std::function<void(const QString &id, int arg)>;

    void buildForm();
    void addGroupItem(const VisionResGroup &group);
    void addResItem(const QString &groupId, const VisionResInfo &info);
    void selectGroup(const QString &groupId);
    ResGroupItem *selectedGroupItem() const;
    void updateGroupState();
    bool removeListItem(QListWidget *list, const QString &objectName);
    bool onGroupButtonClicked(const QString &objectName, ResGroupItem *row);
    void addRes(const QString &groupId, const QString &name, const QString &path);
    void onAddResult(bool success, const QString &groupId, const VisionResInfo &info);
    void showWaiting(const QString &text, const QString &detail, const CancelCallback &cancel = {}, int arg = 0);
    void closeWaiting();
    void pollUploadProgress();

    QPointer<WaittingWidget> m_waiting;
    QString m_op;
    QList<VisionResGroup> m_groups;
    bool m_selectMode = false;
    QString m_selectedGroupId;
    VisionResInfo m_selectedResInfo;
    QPointer<ZDVisionResource> m_resource;
    QPointer<ZDDeviceConnector> m_connector;
    bool m_closed = false;

    // Upload progress on the waiting overlay.
    QTimer *m_progressTimer = nullptr;
    qint64 m_uploadBytes = 0;
    QString m_waitingText;
    int m_shownPercent = -1;

    QWidget *m_widgetTitle = nullptr;
    QListWidget *m_listGroups = nullptr;
    QListWidget *m_listItems = nullptr;
    QPushButton *m_btnImport = nullptr;
    QLabel *m_label = nullptr;
};
