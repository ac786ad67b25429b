#pragma once
// Local device aliases, stored by device serial number in alias.ini below the data root
// (a UTF-8 JSON object: serial number -> alias text).

#include <QMap>
#include <QObject>
#include <QString>

class ZDDeviceAlias : public QObject
{
    Q_OBJECT
public:
    // The program's store on ZDConfig::aliasFilePath(), loaded at first use. Never deleted.
    static ZDDeviceAlias *instance();

    // A store on a file of the caller's choice (tests); nothing is loaded until load().
    explicit ZDDeviceAlias(const QString &filePath, QObject *parent = nullptr);

    QString alias(const QString &serial) const;
    // True when a device with another serial number has exactly this alias.
    bool isAliasTaken(const QString &serial, const QString &alias) const;
    // Stores the alias (an empty alias stays as an empty text) and saves the file. False when the
    // file could not be written (`reason` says why): the alias is kept for this run only.
    bool setAlias(const QString &serial, const QString &alias, QString *reason = nullptr);

    void load();
    // Replaces the file only once the new content is completely written.
    bool save(QString *reason = nullptr) const;

    QString filePath() const { return m_filePath; }

private:
    QString m_filePath;
    QMap<QString, QString> m_aliases;
};
