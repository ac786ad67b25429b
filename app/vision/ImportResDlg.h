#pragma once
// The model upload: the dialog that asks for a model's name and file (its version taken from the
// file name or time), and the task that sends the file to the camera ("AMOLOD") on the camera's
// resource task thread.
//
// The dialog runs in the GUI thread, on the caller's stack for one exec(). The task is made in
// the GUI thread, run and deleted on the resource task thread; onResult reaches receivers queued,
// once, also (as a failure) when the task was dropped unrun.

#include "vision/ResTaskThread.h"
#include "vision/VisionResInfo.h"
#include "widgets/NDialogEx.h"

#include <QByteArray>
#include <QStringList>

class QLabel;
class QLineEdit;
class QVBoxLayout;

// The version of a model file: the text after the last "-V" (else "-v") of its base name,
// starting with that letter; without one "V" and the file's modification (else birth) time as
// yyyyMMdd_hhmmss; empty when neither time is known.
QString parseModelVersion(const QString &path);

class ImportResDlg : public NDialogEx
{
    Q_OBJECT
public:
    explicit ImportResDlg(QWidget *parent = nullptr);
    ~ImportResDlg() override;

    // names: the group's model names the new one must not take.
    void init(const QStringList &names);
    bool onConfirm() override;
    // "<name>_<version>".
    QString modelName() const;
    QString modelPath() const;

public slots:
    void selectModelFile();

private:
    QStringList m_takenNames;
    QLineEdit *m_nameEdit = nullptr;
    QLineEdit *m_pathEdit = nullptr;
    QLabel *m_versionLabel = nullptr;
    QVBoxLayout *m_content = nullptr;
};

class AddResTask : public ResTaskBase
{
    Q_OBJECT
public:
    AddResTask(QPointer<ZDVisionResource> resource, const QString &op, const QString &groupId, const QString &name,
               const QString &uuid, const QString &path, const QByteArray &data);
    ~AddResTask() override;

    bool run() override;
    // Failure, as when the camera refused it.
    void reportDropped() override;

signals:
    void onResult(bool success, QString group_id, VisionResInfo info);

private:
    QString m_op;
    QString m_groupId;
    QString m_name;
    QString m_uuid;
    QString m_path;
    QByteArray m_data;
};
