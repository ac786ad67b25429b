/*
 * Holds the open training project's fields in one process-wide instance and turns them into folder
 * and file paths: the project folder from location and name, the task directory from the task
 * type, and the label, parameter and augmentation paths below it. Most folder getters create what
 * they return, so asking for a path also makes its folders. readProjectFile and writeProjectFile
 * move the name, device, task type and augmentation result path between the fields and the project
 * file, and writeDefaultParamFile writes the task's starting parameters.
 */
#include "TrainingContext.h"

#include "TrainingProjectFile.h"
#include "TrainingSingleton.h"
#include "TrainingTaskTypes.h"

#include "base/ZDSettings.h"

#include <QDebug>
#include <QDir>
#include <QJsonObject>
#include <QStandardPaths>

namespace {

QString slashedTrainingPath(QString path)
{
    // Backslashes become slashes, so "C:\data\cat" becomes "C:/data/cat"; the splitting in
    // readProjectFile looks only for "/".
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}

// Creates the folder with its parents when missing; a failure shows only in the later file
// operation.
void ensureTrainingFolder(const QString &folder)
{
    // An empty folder is the case of a task type without a task directory and is left alone; an
    // existing folder needs no mkpath.
    if (folder.isEmpty() || QDir(folder).exists())
        return;
    if (!QDir().mkpath(folder))
        qWarning() << "training project: cannot create the folder" << folder;
}

} // namespace

TrainingContext *TrainingContext::instance()
{
    static QAtomicPointer<TrainingContext> slot;
    static QMutex lock;
    // The slot and lock belong to this type alone; trainingSingleton is handed the lambda that
    // builds the instance.
    return trainingSingleton(slot, lock, [] { return new TrainingContext; });
}

void TrainingContext::setLocation(const QString &location)
{
    // Example: "D:\work" is stored as "D:/work/", while "D:/work/" stays as it is.
    m_location = slashedTrainingPath(location);
    if (!m_location.endsWith(QLatin1Char('/')))
        m_location += QLatin1Char('/');
}

void TrainingContext::setModelPath(const QString &path)
{
    // Unlike setLocation, backslashes are kept here; only the trailing slash is added, so an empty
    // path is stored as "/".
    m_modelPath = path;
    if (!m_modelPath.endsWith(QLatin1Char('/')))
        m_modelPath += QLatin1Char('/');
}

QString TrainingContext::modelDirectory() const
{
    ensureTrainingFolder(m_modelPath);
    return m_modelPath;
}

QString TrainingContext::projectFolder() const
{
    return trainingfile::withSlash(m_location) + m_projectName + QLatin1Char('/');
}

QString TrainingContext::taskDirectory() const
{
    QString sub;
    // Example: type "OBJECT_DETECTION", location "D:/work/" and project "cat" give
    // "D:/work/cat/objectDetection/". Any other type returns "" before a folder is built, so
    // nothing is created for it.
    if (m_trainType == QLatin1String("IMAGE_CLASSIFICATION"))
        sub = QStringLiteral("classification/");
    else if (m_trainType == QLatin1String("OBJECT_DETECTION"))
        sub = QStringLiteral("objectDetection/");
    else if (m_trainType == QLatin1String("ROTATED_OBJ_DETECTION"))
        sub = QStringLiteral("rotatedObjDetection/");
    else
        return QString();
    const QString folder = projectFolder() + sub;
    ensureTrainingFolder(folder);
    return folder;
}

QString TrainingContext::labelDirectory() const
{
    const QString task = taskDirectory();
    if (task.isEmpty())
        return QString();
    // The task directory is created first by taskDirectory, then this folder below it.
    const QString folder = task + QStringLiteral("imageRoiLabel/");
    ensureTrainingFolder(folder);
    return folder;
}

QString TrainingContext::paramFilePath() const
{
    const QString task = taskDirectory();
    // taskDirectory is called for its result, but it also creates T as a side effect.
    return task.isEmpty() ? QString() : task + QStringLiteral("param");
}

QString TrainingContext::augmentationFolder() const
{
    const QString task = taskDirectory();
    if (task.isEmpty())
        return QString();
    const QString folder = task + QStringLiteral("dataenhance/");
    ensureTrainingFolder(folder);
    return folder;
}

QString TrainingContext::augmentationSettingsPath() const
{
    const QString folder = augmentationFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("dataenhance");
}

QString TrainingContext::augmentedImageListPath() const
{
    const QString folder = augmentationFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("imagelist");
}

QString TrainingContext::taskName() const
{
    return TrainingTaskTypes::instance()->taskNameOf(m_trainType);
}

bool TrainingContext::readProjectFile(const QString &folder)
{
    // Example: "D:\work\cat\" becomes "D:/work/cat", the last slash gives project "cat" and
    // location "D:/work/", and the file read is "D:/work/cat/cat". A folder with no slash at all
    // leaves location empty.
    QString path = slashedTrainingPath(folder);
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    m_projectName = path.mid(slash + 1);
    m_location = slash < 0 ? QString() : path.left(slash + 1);

    bool opened = false;
    const QJsonDocument document = trainingfile::readJson(path + QLatin1Char('/') + m_projectName, &opened);
    if (!opened) {
        qDebug() << "training project: no project file in" << path;
        return false;
    }
    // A file that opens but holds no valid JSON yields a null document and fails here.
    if (document.isNull())
        return false;
    const QJsonObject object = document.object(); // an array reads as an empty object
    if (!object.contains(QLatin1String("projectName"))
        || object.value(QLatin1String("projectName")).toString() != m_projectName) {
        qDebug() << "training project: the project file of" << path << "names another project";
        return false;
    }
    // The result path is taken before the checks below, so it stays set even when the method then
    // returns false; device likewise stays set when trainType is missing.
    if (object.contains(QLatin1String("dataEnhanceResultPath")))
        m_dataEnhanceResultPath = object.value(QLatin1String("dataEnhanceResultPath")).toString();
    if (!object.contains(QLatin1String("device")))
        return false;
    m_device = object.value(QLatin1String("device")).toString();
    if (!object.contains(QLatin1String("trainType")))
        return false;
    m_trainType = object.value(QLatin1String("trainType")).toString();
    // newProject is cleared only once every required key has been read.
    m_newProject = false;
    return true;
}

bool TrainingContext::writeProjectFile()
{
    QJsonObject object;
    object.insert(QStringLiteral("projectName"), m_projectName);
    object.insert(QStringLiteral("device"), m_device);
    object.insert(QStringLiteral("trainType"), m_trainType);
    object.insert(QStringLiteral("dataEnhanceResultPath"), m_dataEnhanceResultPath);
    if (!trainingfile::writeJson(projectFolder() + m_projectName, QJsonDocument(object)))
        return false;
    // A written file marks the project as new; a failed write leaves the flag as it was.
    m_newProject = true;
    return true;
}

bool TrainingContext::writeDefaultParamFile()
{
    const QString task = taskDirectory();
    if (task.isEmpty()) {
        qWarning() << "training project: task type" << m_trainType << "has no task directory; no \"param\" written";
        return false;
    }
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QJsonObject object;
    // This "trainType" is the training mode of the parameters, not the project's task type.
    object.insert(QStringLiteral("trainType"), QStringLiteral("cloud"));
    object.insert(QStringLiteral("trainRound"), 300);
    object.insert(QStringLiteral("trainRate"), 0.01);
    object.insert(QStringLiteral("width"), 640.0);
    object.insert(QStringLiteral("trainModel"), 0);
    object.insert(QStringLiteral("height"), 640.0);
    object.insert(QStringLiteral("batchSize"), 8);
    object.insert(QStringLiteral("modelPath"),
                  ZDSettings::instance()->value(QStringLiteral("trainResult"), QStringLiteral("training"), documents).toString());
    const QString path = task + QStringLiteral("param");
    // noteStoreWrite gets the write's result and a lambda that repeats this whole method through
    // the instance, so a later retry builds the path again from the fields in force then.
    return trainingfile::noteStoreWrite(path, trainingfile::writeJson(path, QJsonDocument(object)), QString(), QString(),
                                        [] { return TrainingContext::instance()->writeDefaultParamFile(); });
}
