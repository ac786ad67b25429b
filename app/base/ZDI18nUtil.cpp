/*
 * Holds translated texts in two maps filled from "<folder>/i18n/<language>.xml" files. load adds
 * the general texts of a language, and loadDeviceTexts replaces the device texts with a device
 * folder's file. translate resolves "#key" texts and option values with device texts first, while
 * lookupKey resolves plain keys with general texts first. The free functions route both through
 * the shared instance, which is created once under a lock.
 */
#include "base/ZDI18nUtil.h"

#include "ZDXml.h"
#include "base/ZDConfig.h"
#include "base/ZDSettings.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStringList>

namespace {

QString languageFile(const QString &folder, const QString &language)
{
    // Example: folder "/res" and language "en" give "/res/i18n/en.xml".
    return QStringLiteral("%1/i18n/%2.xml").arg(folder, language);
}

// One "value:text" part of an option list; a part without ':' is both.
QString optionValue(const QString &part)
{
    // Example: "1:On" gives "1" and "On", and "2:a:b" gives "2" and "a:b".
    const int colon = part.indexOf(QLatin1Char(':'));
    return colon < 0 ? part : part.left(colon);
}

QString optionText(const QString &part)
{
    const int colon = part.indexOf(QLatin1Char(':'));
    return colon < 0 ? part : part.mid(colon + 1);
}

} // namespace

ZDI18nUtil *ZDI18nUtil::instance()
{
    static QMutex mutex;
    static ZDI18nUtil *util = nullptr;
    QMutexLocker lock(&mutex);
    if (!util)
        util = new ZDI18nUtil;
    return util;
}

bool ZDI18nUtil::load(const QString &language)
{
    m_language = language;
    // The general map is not cleared, so keys of an earlier language stay unless the new file
    // overwrites them. m_language is stored even when reading fails.
    return readLanguageFile(languageFile(ZDConfig::instance()->resourcesPath(), language), m_general);
}

bool ZDI18nUtil::loadDeviceTexts(const QString &deviceName, const QString &dir)
{
    // The map is cleared first, so any failure below leaves no texts from an earlier device.
    m_device.clear();
    const QString base = dir.isEmpty() ? ZDConfig::instance()->modelPath(deviceName) : dir;
    if (base.isEmpty() || !QFileInfo(base).isDir())
        return false;
    const QString path = languageFile(base, m_language);
    if (!QFileInfo::exists(path))
        return true; // a device without texts of its own
    TextMap texts;
    if (!readLanguageFile(path, texts))
        return false;
    m_device = texts;
    return true;
}

bool ZDI18nUtil::readLanguageFile(const QString &path, TextMap &map)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QDomDocument document;
    QString error;
    if (!ZDXml::setContent(document, &file, &error)) {
        qWarning() << "ZDI18nUtil::readLanguageFile...cannot read" << path << error;
        return false;
    }
    return parseLanguageDocument(document, map);
}

bool ZDI18nUtil::parseLanguageDocument(const QDomDocument &document, TextMap &map)
{
    const QDomElement root = document.documentElement();
    if (root.tagName() != QLatin1String("language"))
        return false;
    // Property elements are found at any depth below the root. Entries without an id are skipped,
    // and a repeated id keeps its last text.
    const QDomNodeList properties = root.elementsByTagName(QStringLiteral("property"));
    for (int i = 0; i < properties.count(); ++i) {
        const QDomElement property = properties.at(i).toElement();
        const QString id = property.attribute(QStringLiteral("id"));
        if (!id.isEmpty())
            map.insert(id, property.text());
    }
    return true;
}

QString ZDI18nUtil::translate(const QString &text, const QString &value, bool *found) const
{
    auto report = [found](bool hit) {
        if (found)
            *found = hit;
    };
    // Text without '#' counts as found and passes unchanged, or as "text_value" when a value is
    // given.
    if (!text.startsWith(QLatin1Char('#'))) {
        report(true);
        return value.isEmpty() ? text : QStringLiteral("%1_%2").arg(text, value);
    }

    const QString key = text.mid(1);
    const auto device = m_device.constFind(key);
    const auto general = m_general.constFind(key);
    if (device != m_device.cend() || general != m_general.cend()) {
        const QString translation = device != m_device.cend() ? device.value() : general.value();
        if (value.isEmpty()) {
            report(true);
            return translation;
        }
        // With a value, the translation is read as "value:text|value:text"; for example
        // "0:Off|1:On" with value "1" gives "On". A key with no matching option falls through to
        // the not-found result.
        const QStringList parts = translation.split(QLatin1Char('|'));
        for (const QString &part : parts) {
            if (optionValue(part) == value) {
                report(true);
                return optionText(part);
            }
        }
    }
    report(false);
    // Example: "#mode" with value "2" and no match returns "mode_2" and reports not found.
    return value.isEmpty() ? key : QStringLiteral("%1_%2").arg(key, value);
}

QString ZDI18nUtil::lookupKey(const QString &key) const
{
    const QString lower = key.toLower();
    // The exact key is tried first, then its lower-case form, each in the general map before the
    // device map. Unknown keys come back in lower case, so "Start" becomes "start".
    for (const QString &candidate : {key, lower}) {
        for (const TextMap *map : {&m_general, &m_device}) {
            const auto it = map->constFind(candidate);
            if (it != map->cend())
                return it.value();
        }
    }
    return lower;
}

QString translateText(const QString &text, const QString &value, bool *found)
{
    return ZDI18nUtil::instance()->translate(text, value, found);
}

QString translateKey(const QString &key)
{
    return ZDI18nUtil::instance()->lookupKey(key);
}

bool isLanguage(const QString &language)
{
    // Compares with the language in the settings, not with the one loaded here.
    return language.compare(ZDSettings::instance()->language(), Qt::CaseInsensitive) == 0;
}
