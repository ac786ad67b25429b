#pragma once
// The training project open in the training tool (name, device, task type, parent folder) and
// the values the wizard steps and the training service hand each other, plus the rules that turn
// the project into folders and files:
//   P = location + projectName + "/"       project folder: project file P + projectName,
//                                           "imagelist", "labelColorList"
//   T = P + "classification/" | "objectDetection/" | "rotatedObjDetection/" by task type
//   T + "param", T + "imageRoiLabel/", T + "dataenhance/" ("dataenhance", "imagelist")
// Task types without a task directory (OCR annotation, none) give T = "", and then every T-based
// path is "" too: nothing of theirs is created, and their readers and writers do nothing.
// Fields are never reset between projects. No lock on the fields: they are written by the GUI
// thread, by the worker that opens a project and by the training service calls, one at a time.

#include <QByteArray>
#include <QString>

class TrainingContext
{
public:
    static TrainingContext *instance();

    QString projectName() const { return m_projectName; }
    void setProjectName(const QString &name) { m_projectName = name; }
    QString device() const { return m_device; }
    void setDevice(const QString &device) { m_device = device; }
    QString trainType() const { return m_trainType; }
    void setTrainType(const QString &type) { m_trainType = type; }
    QString location() const { return m_location; }
    // Every "\" becomes "/", and a trailing "/" is added when missing.
    void setLocation(const QString &location);
    bool isNewProject() const { return m_newProject; }
    QString datasetMd5() const { return m_datasetMd5; }
    void setDatasetMd5(const QString &md5) { m_datasetMd5 = md5; }
    QString modelPath() const { return m_modelPath; }
    // Stored with a trailing "/".
    void setModelPath(const QString &path);
    // modelPath, created with its parents when missing.
    QString modelDirectory() const;
    int taskId() const { return m_taskId; }
    void setTaskId(int id) { m_taskId = id; }
    QString dataEnhanceResultPath() const { return m_dataEnhanceResultPath; }
    void setDataEnhanceResultPath(const QString &path) { m_dataEnhanceResultPath = path; }

    // P: the project folder with a trailing "/" (not created).
    QString projectFolder() const;
    // T, created with its parents when missing; "" for a type without a task directory.
    QString taskDirectory() const;
    // T + "imageRoiLabel/", created when missing; "" without T.
    QString labelDirectory() const;
    // T + "param" (nothing created beyond T); "" without T.
    QString paramFilePath() const;
    // T + "dataenhance/dataenhance" and T + "dataenhance/imagelist"; the folder T + "dataenhance/"
    // is created when missing; "" without T.
    QString augmentationSettingsPath() const;
    QString augmentedImageListPath() const;
    // The training service's name for the project's task type; "" when no type matches.
    QString taskName() const;

    // Opens the project in folder: sets projectName and location first (they stay set whatever
    // follows), then reads the project file. False when it is missing, unreadable, no JSON, or
    // lacks "projectName" (or names another project), "device" or "trainType".
    bool readProjectFile(const QString &folder);
    // Writes P + projectName; true, and newProject set, only when the file was written.
    bool writeProjectFile();
    // Writes T + "param" with the defaults of a new project; false when it was not written (a
    // failed write is told, trainingfile::noteStoreWrite).
    bool writeDefaultParamFile();

    // The LabelMe document of one image; defined with the region store it reads the shapes of.
    QByteArray labelMeDocument(const QString &imagePath);

private:
    TrainingContext() = default;
    QString augmentationFolder() const;

    QString m_projectName;
    QString m_device;
    QString m_trainType;
    QString m_location;
    bool m_newProject = false;
    QString m_datasetMd5;
    QString m_modelPath;
    int m_taskId = 0;
    QString m_dataEnhanceResultPath;
};
