/*
 * Keeps software.ini through the ini helpers and applies the start-up state. init sets the font
 * and style sheet, creates the translators and loads the chosen language, then publishes the local
 * settings and fills the FTP and training-device defaults. setValue writes a key, and for some
 * keys in group "default" it also informs the device kit or emits a signal. Local settings are
 * copied once into application properties named localSetting_<item>, which localSetting and
 * localSettingInt read back. The translators are held by QPointers, so createTranslators recreates
 * any that were deleted.
 */
#include "base/ZDSettings.h"

#include "RegistryStore.h"
#include "TranslationResources.h"
#include "ZDXml.h"
#include "ZDDeviceKit.h"
#include "base/ZDConfig.h"
#include "base/ZDI18nUtil.h"

#include <QApplication>
#include <QColor>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QLocale>
#include <QMutex>
#include <QPalette>
#include <QStandardPaths>
#include <QTranslator>

namespace {

const QString kDefaultGroup = QStringLiteral("default");
const QString kLanguageKey = QStringLiteral("language");
const char kLocalSettingPrefix[] = "localSetting_";

// Example: the item imagePath gives the property name localSetting_imagePath.
QByteArray localSettingProperty(const QString &item)
{
    return QByteArray(kLocalSettingPrefix) + item.toUtf8();
}

// A missing or unreadable file returns false without a message; only a parse failure is warned
// about.
bool readDomFile(const QString &path, QDomDocument &document)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QString error;
    if (ZDXml::setContent(document, &file, &error))
        return true;
    qWarning() << "ZDSettings...cannot read" << path << error;
    return false;
}

// Stored choice of the local settings dialog -> value the program uses.
int mapChoice(const int *table, int tableSize, int choice, int otherwise)
{
    // Example with the table {1, 3, 7}: choice 1 gives 3, while -1 or 3 is out of range and gives
    // the fallback.
    return choice >= 0 && choice < tableSize ? table[choice] : otherwise;
}

} // namespace

ZDSettings *ZDSettings::instance()
{
    static QMutex mutex;
    static ZDSettings *settings = nullptr;
    QMutexLocker lock(&mutex);
    if (!settings)
        settings = new ZDSettings;
    return settings;
}

// The path is taken once: the store must be created after the data root is chosen.
ZDSettings::ZDSettings()
    : m_iniPath(ZDConfig::instance()->settingsFilePath())
{
}

void ZDSettings::init()
{
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        app->setFont(QFont(QStringLiteral("Microsoft Yahei")));
    applyStyleSheet();
    createTranslators();
    chooseLanguage();
    loadLocalSettings();
    initFtpDefaults();
    loadTrainingDevices();
}

void ZDSettings::applyStyleSheet()
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    QFile file(QStringLiteral(":/qss/wsdefault.css"));
    if (!app || !file.open(QIODevice::ReadOnly))
        return;
    QByteArray bytes = file.readAll();
    // Everything from the first NUL byte on is cut off before the bytes are decoded as Latin-1.
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    const QString css = QString::fromLatin1(bytes);
    // The sheet begins with "QPalette{background:#FFFFFF;}": its colour is the palette colour.
    const QColor colour(css.mid(20, 7));
    if (colour.isValid())
        app->setPalette(QPalette(colour));
    app->setStyleSheet(css);
}

void ZDSettings::createTranslators()
{
    initTranslationResources();
    QCoreApplication *app = QCoreApplication::instance();
    // Only null translators are created. The call from loadLanguage therefore changes nothing,
    // except after setLanguage has deleted two of them: then just those two are recreated and
    // installed.
    for (QPointer<QTranslator> *translator : {&m_programTranslator, &m_qtTranslator, &m_widgetsTranslator}) {
        if (*translator)
            continue;
        *translator = new QTranslator(this);
        if (app)
            app->installTranslator(*translator);
    }
}

void ZDSettings::chooseLanguage()
{
    // An existing software.ini means the program has run before. Its stored language is used, or
    // zh_cn when the key is missing.
    if (isExistingFile(m_iniPath)) {
        setLanguage(value(kLanguageKey, kDefaultGroup, QStringLiteral("zh_cn")).toString());
        return;
    }
    // First start: the installer's choice, then the system language.
    QString language = registryValue(kLanguageKey, QString()).toString();
    const QString configIni = QCoreApplication::applicationDirPath() + QStringLiteral("/config.ini");
    if (language.isEmpty() && isExistingFile(configIni))
        language = readIniValue(configIni, kLanguageKey, kDefaultGroup, QStringLiteral("en")).toString();
    if (!language.isEmpty()) {
        qDebug() << "ZDSettings::init...language..." << language;
        setLanguage(language);
        return;
    }
    setLanguage(QLocale::system().language() == QLocale::Chinese ? QStringLiteral("zh_cn") : QStringLiteral("en"));
}

QVariant ZDSettings::value(const QString &key, const QString &group, const QVariant &defaultValue) const
{
    return readIniValue(m_iniPath, key, group, defaultValue);
}

bool ZDSettings::setValue(const QString &key, const QVariant &value, const QString &group)
{
    // The value is written first. The device kit and the signal are updated even when the write
    // failed, and only for keys in group "default".
    const bool written = writeIniValue(m_iniPath, key, value, group);
    if (group != kDefaultGroup)
        return written;
    if (key == QLatin1String("cmdInputType"))
        emit updateCmdInputType(value.toString());
    else if (key == QLatin1String("netDevFreshTimes"))
        ZDDeviceKit::Instance()->setRefreshTime(value.toInt());
    else if (key == QLatin1String("deviceAliveTimes"))
        ZDDeviceKit::Instance()->setCheckDeviceAliveTime(value.toInt());
    return written;
}

bool ZDSettings::remove(const QString &group, const QString &key)
{
    return removeIniValue(m_iniPath, group, key);
}

QString ZDSettings::language() const
{
    return value(kLanguageKey, kDefaultGroup, QStringLiteral("zh_cn")).toString();
}

bool ZDSettings::setLanguage(const QString &language, bool *notStored)
{
    if (notStored)
        *notStored = false;
    // Nothing is stored when the program translation fails to load, though the Qt and widget files
    // may already have been loaded.
    if (!loadLanguage(language))
        return false;
    if (writeIniValue(m_iniPath, kLanguageKey, language, kDefaultGroup)) {
        m_shownLanguage = language;
        return true;
    }
    // The next start would come up in the language stored before: this run keeps the one it
    // showed (at the first start there is none, and the new one stays).
    qWarning() << "ZDSettings::setLanguage... not stored in" << m_iniPath << language;
    // Worked case: en is shown, and zh_cn is chosen but cannot be stored. loadLanguage(zh_cn) has
    // filled the Qt and widget translators, and loading en puts nothing into them. So they are
    // deleted first, and createTranslators installs empty ones.
    if (m_shownLanguage.isEmpty()) {
        m_shownLanguage = language;
    } else if (m_shownLanguage != language) {
        // Fresh Qt and widget translators: the shown language may load none ("en").
        delete m_qtTranslator;
        delete m_widgetsTranslator;
        loadLanguage(m_shownLanguage);
    }
    if (notStored)
        *notStored = true;
    return false;
}

bool ZDSettings::loadLanguage(const QString &language)
{
    createTranslators();
    ZDI18nUtil::instance()->load(language);
    // Example: zh_CN loads qt_zh_cn.qm, widgets_zh_cn.qm and language_zh_cn.qm, while en loads
    // only language_en.qm. The result reflects the program translation alone.
    const QString lower = language.toLower();
    if (language != QLatin1String("en")) {
        m_qtTranslator->load(QStringLiteral(":/res/qm/qt_%1.qm").arg(lower));
        m_widgetsTranslator->load(QStringLiteral(":/res/qm/widgets_%1.qm").arg(lower));
    }
    return m_programTranslator->load(QStringLiteral(":/res/translations/language_%1.qm").arg(lower));
}

QString ZDSettings::localSetting(const QString &item) const
{
    const QCoreApplication *app = QCoreApplication::instance();
    // Reads what loadLocalSettings published. Without an application object, or for an item never
    // published, the result is empty.
    return app ? app->property(localSettingProperty(item).constData()).toString() : QString();
}

int ZDSettings::localSettingInt(const QString &item) const
{
    // Empty or non-numeric text gives 0.
    const int stored = localSetting(item).toInt();
    if (item == QLatin1String("miniFreeReservedSpace")) {
        static const int gib[] = {233, 2, 5, 10};
        // Example: a stored choice of 2 gives 5, and a choice outside 0 to 3 gives 1.
        return mapChoice(gib, 4, stored, 1);
    }
    if (item == QLatin1String("imageSaveDate")) {
        static const int days[] = {1, 3, 7, 10, 15, 30, 60, 90};
        // Example: choice 2 gives 7 days, an empty setting is choice 0 and gives 1 day, and a
        // choice of 8 or more gives 3.
        return mapChoice(days, 8, stored, 3);
    }
    return stored;
}

QVariant ZDSettings::registryValue(const QString &name, const QVariant &defaultValue)
{
    return zdregistry::value(name, defaultValue);
}

bool ZDSettings::setRegistryValue(const QString &name, const QVariant &value)
{
    // Written as software.ini is, so that a value that could not be written is taken back.
    const QString path = zdregistry::registryFilePath();
    // The folder may not exist before the first write, so every missing level is created.
    QDir().mkpath(QFileInfo(path).absolutePath());
    return writeIniValue(path, name, value, QString());
}

QString ZDSettings::registryFilePath()
{
    return zdregistry::registryFilePath();
}

bool ZDSettings::event(QEvent *event)
{
    // Language-change events are consumed here and never reach the base class.
    if (event->type() == QEvent::LanguageChange)
        return true;
    return ZDSettingBase::event(event);
}

void ZDSettings::loadLocalSettings()
{
    QDomDocument document;
    const QString path = ZDConfig::instance()->localSettingPath() + QStringLiteral("/localsetting.xml");
    // When the file is missing, unreadable or has another root element, nothing is published.
    if (!readDomFile(path, document) || document.documentElement().tagName() != QLatin1String("Controls"))
        return;
    QCoreApplication *app = QCoreApplication::instance();
    const QDomNodeList controls = document.documentElement().elementsByTagName(QStringLiteral("Control"));
    for (int i = 0; i < controls.count(); ++i) {
        const QDomElement control = controls.at(i).toElement();
        const QString item = control.firstChildElement(QStringLiteral("ConfigNode")).text();
        if (item.isEmpty())
            continue; // a heading row: nothing to store
        const QString defaultValue = control.firstChildElement(QStringLiteral("Default")).text();
        // A value already in software.ini wins over the file's default. Only an empty value is
        // replaced and written back, so a default is stored once.
        const QString current = value(item, kDefaultGroup).toString();
        QString effective = current;
        if (current.isEmpty()) {
            effective = defaultValue;
            // The placeholder is replaced only for imagePath; for any other item it is stored as
            // written.
            if (defaultValue == QLatin1String("%USERDOWNLOAD%") && item == QLatin1String("imagePath"))
                effective = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
            // Written directly: start-up defaults must not reach the device kit.
            writeIniValue(m_iniPath, item, effective, kDefaultGroup);
        }
        // Every item is published, whether it was stored or defaulted. Later setValue calls do not
        // update these properties.
        if (app)
            app->setProperty(localSettingProperty(item).constData(), effective);
    }
}

void ZDSettings::initFtpDefaults()
{
    const QString group = QStringLiteral("ftp");
    // Received files are data: below the data root, where the program may write.
    const QString dataRoot = ZDConfig::instance()->dataRoot();
    const QString ftpDefaultFolder = dataRoot.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/ftp")
                                                        : dataRoot + QStringLiteral("/ftp");
    const QList<QPair<QString, QString>> defaults = {
        {QStringLiteral("port"), QStringLiteral("21")},
        {QStringLiteral("user"), QStringLiteral("qelto")},
        {QStringLiteral("password"), QStringLiteral("qelto")},
        {QStringLiteral("dir"), ftpDefaultFolder},
        {QStringLiteral("ftpRemoveStrategy"), QStringLiteral("0")},
        {QStringLiteral("ftpSaveDate"), QStringLiteral("7")},
        {QStringLiteral("ftpSaveMaxCount"), QStringLiteral("50000")},
    };
    for (const auto &entry : defaults) {
        // Only empty keys are filled, so values changed by the user survive each start.
        if (value(entry.first, group).toString().isEmpty())
            writeIniValue(m_iniPath, entry.first, entry.second, group);
    }
    // The FTP password is kept in this file: only its owner may read it (QSettings keeps the
    // mode when it rewrites the file).
    if (isExistingFile(m_iniPath))
        QFile::setPermissions(m_iniPath, QFile::ReadOwner | QFile::WriteOwner);
}

void ZDSettings::loadTrainingDevices()
{
    QDomDocument document;
    const QString path = ZDConfig::instance()->trainingSettingPath() + QStringLiteral("/devices.xml");
    if (!readDomFile(path, document) || document.documentElement().tagName() != QLatin1String("Devices"))
        return;
    QStringList names;
    const QDomNodeList devices = document.documentElement().elementsByTagName(QStringLiteral("Device"));
    // The names are the trimmed texts of the Device elements, in document order. A missing or
    // wrong file leaves the property unset.
    for (int i = 0; i < devices.count(); ++i)
        names << devices.at(i).toElement().text().trimmed();
    if (QCoreApplication *app = QCoreApplication::instance())
        app->setProperty("Training_DevPNameList", names);
}
