#pragma once
// Where the program keeps its writable data (the data root) and every data and resource path.
// Writable data lives below the data root, read-only data below the program folder.
// Every path function returns the empty text for "not available".

#include <QObject>
#include <QString>
#include <QStringList>

class QDateTime;

class ZDConfig : public QObject
{
    Q_OBJECT
public:
    static ZDConfig *instance();

    // Chooses the data root, installs the crash handler and starts the log files. Runs once.
    void init();

    // The data root itself (empty before init or when no candidate could be used).
    QString dataRoot() const { return m_dataRoot; }

    QString dataPath(const QString &subdir = QString()) const;
    QString settingsFilePath() const;
    QString aliasFilePath() const;
    QString databasePath() const;
    QString modelDataPath(const QString &name) const;
    QString modelPath(const QString &name) const;
    QString deviceDataPath(const QString &deviceId) const;
    QString imageSavePath(const QString &deviceId) const;
    QString imagePath(const QString &name, const QString &dir = QString()) const;
    QString crashDumpPath() const;
    QString localSettingPath() const;
    QString barcodeSettingPath() const;
    QString offlineBarcodeSettingPath() const;
    QString rfidSettingPath() const;
    QString resourcesPath() const;
    QString trainingSettingPath() const;
    QString tempPath() const;

    // The data root chosen from candidates (in order): the first that is not empty and exists or
    // can be created, then a sub-folder named appName unless the last folder already has that
    // name (ignoring case). Empty when no candidate qualifies.
    static QString chooseDataRoot(const QStringList &candidates, const QString &appName);

    // A device or resource id as one folder name: ':', '/', '\' and control characters become
    // "_". Empty when the result would be empty, "." or "..", so an id from a device can never
    // name a place outside its parent folder.
    static QString safeFolderName(const QString &id);

    // "crash_<yyyyMMdd_hh.mm.ss>_<version in lower case>.dmp" for the given local time.
    static QString crashDumpFileName(const QDateTime &localTime);

    // Only for tests: replaces the data root without running init.
    void setDataRootForTest(const QString &root) { m_dataRoot = root; }
    // Only for tests: the folder the shipped read-only files are read from (empty: the program's
    // own folder again).
    void setProgramFolderForTest(const QString &folder) { m_programFolderForTest = folder; }
    // The folder of the shipped read-only files and helper programs: the program's own folder.
    QString programFolder() const;
    // The program file itself, in that folder (a restart starts it again).
    QString programFilePath() const;

private:
    ZDConfig() = default;

    QString m_dataRoot;
    QString m_programFolderForTest;
};
