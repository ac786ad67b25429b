#pragma once
// Adding and fetching templates: the dialog that asks for a template's name and, when it comes
// from the PC, for a BMP file of the camera's image size; the task that adds a template image to
// the camera ("BMILOD"); and the task that fetches a template image ("BMIGTH" thumbnail, "BMIGOR"
// full size) into the resource object's cache. The vision editor also uses GetTemplateTask on its
// own, for the full-size image of a chosen template.
//
// The dialog runs in the GUI thread. A task is made in the GUI thread, handed to
// ZDVisionResource::addTask, run and deleted on the resource task thread; onResult reaches
// receivers in the GUI thread queued, once, also (as a failure) when the task was dropped unrun,
// and carries all a receiver needs.

#include "vision/ResTaskThread.h"
#include "vision/VisionResInfo.h"
#include "widgets/NDialogEx.h"

#include <QByteArray>
#include <QStringList>

class QLineEdit;
class QWidget;

class ImportTemplateDlg : public NDialogEx
{
    Q_OBJECT
public:
    explicit ImportTemplateDlg(QWidget *parent = nullptr);
    ~ImportTemplateDlg() override;

    // names: the group's template names a new one must not take (compared exactly). withPath
    // adds the file row (once), for which width x height is the size the BMP must have.
    void setTemplateInfo(const QStringList &names, bool withPath, int width, int height);
    // Empty name, empty path (with the file row) or a taken name: a toast, and false.
    bool onConfirm() override;
    // The name, and the path when the file row exists.
    void values(QString &name, QString &path) const;

    QLineEdit *nameEdit() const { return m_nameEdit; }
    // Null without the file row.
    QLineEdit *pathEdit() const { return m_pathEdit; }

public slots:
    void onSelectFile();

private:
    QStringList m_names;
    int m_width = 0;
    int m_height = 0;
    QLineEdit *m_nameEdit = nullptr;
    QLineEdit *m_pathEdit = nullptr;
    QWidget *m_fileRow = nullptr;
};

class AddTemplateTask : public ResTaskBase
{
    Q_OBJECT
public:
    // Stores `data` as a BMP template named `name` of operator `operatorName` in the group.
    AddTemplateTask(QPointer<ZDVisionResource> resource, const QString &operatorName, const QString &groupId,
                    const QString &name, const QByteArray &data);
    ~AddTemplateTask() override;

    bool run() override;
    // Failure, as when the camera refused it.
    void reportDropped() override;

signals:
    void onResult(bool success, QString group_id, VisionResInfo info);

private:
    QString m_operator;
    QString m_groupId;
    QString m_name;
    QByteArray m_data;
};

class GetTemplateTask : public ResTaskBase
{
    Q_OBJECT
public:
    // The task id is the template uuid. thumbnail: the small image, else the full-size one.
    GetTemplateTask(QPointer<ZDVisionResource> resource, const QString &groupId, const QString &templateId,
                    bool thumbnail);
    ~GetTemplateTask() override;

    // True when the image is in the cache file ZDVisionResource::templateCachePath names.
    bool run() override;
    // Failure, as when the camera refused it.
    void reportDropped() override;

signals:
    void onResult(bool success, QString group_id, QString template_id);

private:
    QString m_groupId;
    QString m_templateId;
    bool m_thumbnail = true;
};
