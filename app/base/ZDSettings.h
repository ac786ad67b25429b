#pragma once
// The program's persistent settings (software.ini below the data root, by group and key), the
// registry values needed before software.ini exists, the local settings published as
// application properties, and the start-up look and language.

#include "base/IniFile.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

class QTranslator;

class ZDSettingBase : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
};

class ZDSettings : public ZDSettingBase
{
    Q_OBJECT
public:
    static ZDSettings *instance();

    // Font, style sheet, translators and language, local settings, FTP defaults, training devices.
    void init();

    QVariant value(const QString &key, const QString &group = QString(),
                   const QVariant &defaultValue = QVariant()) const;
    // Writes the value; in group "default" also applies it where the program uses it (also when
    // the file could not be written, which the result tells: false).
    bool setValue(const QString &key, const QVariant &value, const QString &group = QString());
    bool remove(const QString &group, const QString &key);

    // The language stored for the next start.
    QString language() const;
    // Loads the language's translations and stores it for the next start. False when its program
    // translation cannot be loaded (nothing is stored), or when it could not be stored: then
    // `notStored` is set and the language shown before is loaded again, so that this run and the
    // next start agree.
    bool setLanguage(const QString &language, bool *notStored = nullptr);
    bool setLanguage(const QVariant &language) { return setLanguage(language.toString()); }

    // Local settings as published at start-up ("localSetting_<item>" application properties).
    QString localSetting(const QString &item) const;
    int localSettingInt(const QString &item) const;

    static QVariant registryValue(const QString &name, const QVariant &defaultValue = QVariant());
    // False when the registry file could not be written.
    static bool setRegistryValue(const QString &name, const QVariant &value);
    static QString registryFilePath();

    QString settingsFilePath() const { return m_iniPath; }

    void loadLocalSettings();
    void initFtpDefaults();
    void loadTrainingDevices();

signals:
    void updateStyleSheets();
    void updateCmdInputType(QString cmdInputType);

protected:
    bool event(QEvent *event) override;

private:
    ZDSettings();
    void applyStyleSheet();
    void createTranslators();
    void chooseLanguage();
    bool loadLanguage(const QString &language);

    const QString m_iniPath;
    QString m_shownLanguage; // the language last loaded and kept
    QPointer<QTranslator> m_programTranslator;
    QPointer<QTranslator> m_qtTranslator;
    QPointer<QTranslator> m_widgetsTranslator;
};
