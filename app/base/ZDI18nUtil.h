#pragma once
// Translated texts. Every user-visible text is written in the code as a key beginning with "#"
// and passed through translateText where it is shown. Two maps: the general texts of the chosen
// language, and the texts of the device whose resources were loaded last (these win).

#include <QDomDocument>
#include <QMap>
#include <QObject>
#include <QString>

using TextMap = QMap<QString, QString>;

class ZDI18nUtil : public QObject
{
    Q_OBJECT
public:
    static ZDI18nUtil *instance();

    QString language() const { return m_language; }

    // Stores the language and merges its general language file into the general map.
    bool load(const QString &language);
    // Replaces the device map by the language file below dir (or the device's model folder).
    // False when that folder does not exist, or when the file exists but cannot be read.
    bool loadDeviceTexts(const QString &deviceName, const QString &dir = QString());

    QString translate(const QString &text, const QString &value = QString(), bool *found = nullptr) const;
    QString lookupKey(const QString &key) const;

    static bool readLanguageFile(const QString &path, TextMap &map);
    static bool parseLanguageDocument(const QDomDocument &document, TextMap &map);

private:
    ZDI18nUtil() = default;

    QString m_language;
    TextMap m_general;
    TextMap m_device;
};

QString translateText(const QString &text, const QString &value = QString(), bool *found = nullptr);
QString translateKey(const QString &key);
bool isLanguage(const QString &language);
