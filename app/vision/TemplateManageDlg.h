#pragma once
// The template manager: the template images a camera stores for its vision tools, in named
// groups, filtered by one operator (tool). The user creates and deletes groups, adds a template
// from a BMP file of the camera's image size or from the open edit frame's live image, and
// deletes templates; in selection mode a double click on a template picks it and accepts the
// dialog. Thumbnails come from the resource object's cache, else from the camera in background
// tasks.
//
// GUI thread. The list, group, delete and live-image calls wait in local event loops, in which
// the dialog may be closed or deleted: each is guarded, and nothing is applied afterwards then.
// Task results arriving after the dialog is gone are dropped.

#include "vision/VisionResInfo.h"
#include "widgets/NDialogEx.h"

#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QWidget>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class WaittingWidget;
class ZDDeviceConnector;
class ZDVisionResource;
struct Ui_TemplateManageDlg;

// One row of "listGroups": icon, name and delete button ("ID_Delete"); named by the group uuid.
class TemplateGroupItem : public QWidget
{
    Q_OBJECT
public:
    // The dialog watches the delete button.
    TemplateGroupItem(QWidget *dialog, QListWidgetItem *item);
    ~TemplateGroupItem() override;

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

// One thumbnail of "listItems": the cached picture, the name below and a delete button in the
// corner; named by the template uuid.
class TemplateItem : public QWidget
{
    Q_OBJECT
public:
    explicit TemplateItem(QWidget *parent);
    ~TemplateItem() override;

    // cachePath: the thumbnail's cache file; the picture is loaded from it.
    void setTemplate(const QString &groupId, const VisionResInfo &info, const QString &cachePath);
    // Loads the picture again from the cache file; true when it loaded.
    bool reloadImage();
    bool hasImage() const { return !m_pixmap.isNull(); }
    VisionResInfo info() const;
    QString groupId() const { return m_groupId; }
    QString templateId() const { return m_templateId; }
    QString name() const { return m_name; }
    QLabel *nameLabel() const { return m_nameLabel; }
    QPushButton *deleteButton() const { return m_deleteButton; }

signals:
    void remove(QString group_id, QString template_id, QString template_name);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *m_nameLabel = nullptr;
    QPushButton *m_deleteButton = nullptr;
    QString m_cachePath;
    QPixmap m_pixmap;
    QString m_groupId;
    QString m_templateId;
    QString m_name;
    QString m_path;
    QString m_operator;
};

class TemplateManageDlg : public NDialogEx
{
    Q_OBJECT
public:
    // operatorName: templates of another (non-empty) operator are hidden; new ones carry it.
    explicit TemplateManageDlg(const QString &operatorName, QWidget *parent = nullptr);
    ~TemplateManageDlg() override;

    // False (and nothing else) without a connection or its resource object. The image size comes
    // from the device information ("imgWidht", "imgHeight"), else from the command model's
    // "IMGGWH" value. The groups are read 300 ms later, once the caller runs the dialog.
    bool init(QPointer<ZDDeviceConnector> connector, bool selectMode);
    QString selectedGroupId() const { return m_selectedGroupId; }
    VisionResInfo selectedTemplate() const { return m_selectedTemplate; }
    QList<VisionResGroup> groups() const { return m_groups; }
    int imageWidth() const { return m_imageWidth; }
    int imageHeight() const { return m_imageHeight; }
    // The names of the rows shown for the group (this operator's templates only).
    QStringList templateNames(const QString &groupId) const;

protected slots:
    void on_btnNew_clicked();
    void on_btnImport_clicked();
    void updateGroupList();
    void updateTemplates(QString groupId);
    void deleteTemplate(QString groupId, QString templateId, QString templateName);
    void OnGroupSelectChanged();
    void updateImage();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool onClose() override;

private:
    void initUi();
    QWidget *createImageToolBar();
    void addGroupItem(const VisionResGroup &group);
    void addTemplateItem(const QString &groupId, const VisionResInfo &info);
    void selectGroup(const QString &groupId);
    TemplateGroupItem *currentGroupItem() const;
    void updateButtons();
    void deleteGroup(const QString &objectName, TemplateGroupItem *row);
    void requestImage(TemplateItem *row, bool thumbnail);
    void onImageResult(bool success, const QString &groupId, const QString &templateId);
    void addTemplate(const QString &groupId, const QString &name, const QByteArray &data);
    void onAddResult(bool success, const QString &groupId, const VisionResInfo &info);
    void setAsTemplate();
    void onGetImageClicked(bool checked);
    void showWaiting(const QString &text);
    void closeWaiting();
    bool operatorMatches(const QString &op) const;

    QPointer<WaittingWidget> m_waiting;
    QString m_operator;
    QList<VisionResGroup> m_groups;
    bool m_selectMode = false;
    QString m_selectedGroupId;
    VisionResInfo m_selectedTemplate;
    int m_imageWidth = 0;
    int m_imageHeight = 0;
    QPointer<ZDVisionResource> m_resource;
    Ui_TemplateManageDlg *m_ui = nullptr;
    bool m_closing = false;
    // Thumbnails whose fetch is queued or running: asked for again only after their result.
    QSet<QString> m_pendingImages;
};
