/*
 * Runs an update in three steps that share member state. checkForUpdate posts the program name and
 * version as JSON to an address built from the setting update/host, and onCheckFinished stores the
 * reply fields and emits checkForUpdateResult. downloadInstaller fetches the offered package into
 * the upgrade folder, and onDownloadFinished keeps the file only when its MD5 matches.
 * installUpdate hands that file and digest to the updater program and quits. The steps must run in
 * this order. The signals report 1 for an offer or success, 0 for no offer, -1 for a cancel and -2
 * for a failure.
 */
#include "base/ZDUpdater.h"

#include "base/AppVersion.h"
#include "base/QuitQuestions.h"
#include "base/ZDConfig.h"
#include "base/ZDSettings.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

namespace {
const QString kAppName = QStringLiteral("Morvane");
const QString kCheckPath = QStringLiteral("/morvane/v1.0.0/checkUpdate");
const int kMaxNamePartLength = 64;

// Cuts the text to 64 characters, keeps ASCII letters, digits, '.', '-' and '_', and turns every
// other character, path separators included, into '_'. Example: "Morvane 2/b" gives "Morvane_2_b".
QString safeNamePart(const QString &text)
{
    QString safe;
    for (const QChar c : text.left(kMaxNamePartLength)) {
        const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') || c == QLatin1Char('-')
            || c == QLatin1Char('_');
        safe.append(plain ? c : QLatin1Char('_'));
    }
    return safe;
}
} // namespace

ZDUpdater::ZDUpdater(QObject *parent)
    : QObject(parent), m_downloadFolder(ZDConfig::instance()->dataPath(QStringLiteral("upgrade")))
{
}

ZDUpdater::~ZDUpdater() = default;

QUrl ZDUpdater::checkUrl(const QString &host)
{
    // A host name (dot-separated labels) or an IPv4 address, nothing else: no port, user or path.
    static const QRegularExpression hostName(QStringLiteral(
        "^[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$"));
    const QString trimmed = host.trimmed();
    // A valid host is dot-joined labels of 1 to 63 characters, with no '-' at either end of a
    // label, and at most 253 characters in all. A value with a port such as name:8080, or with a
    // path, fails and gives an empty QUrl.
    if (trimmed.isEmpty() || trimmed.size() > 253 || !hostName.match(trimmed).hasMatch())
        return QUrl();
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(trimmed);
    url.setPort(kServicePort);
    url.setPath(kCheckPath);
    return url.isValid() ? url : QUrl();
}

QByteArray ZDUpdater::checkRequestBody()
{
    // QJsonObject orders members by name, which is the order the service expects.
    const QJsonObject body{{QStringLiteral("AppName"), kAppName},
                           {QStringLiteral("Version"), QString::fromLatin1(kProgramVersion)}};
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

QString ZDUpdater::packageFileName(const QString &appName, const QString &version)
{
    // Example: Morvane and 1.2 give Morvane_V1.2.zip.
    return QStringLiteral("%1_V%2.zip").arg(safeNamePart(appName), safeNamePart(version));
}

QString ZDUpdater::updaterProgramPath()
{
    return QStringLiteral("%1/update/Update.exe").arg(ZDConfig::instance()->programFolder());
}

// Cleared before every check, so a failed or cancelled check leaves no earlier offer for
// downloadInstaller to use.
void ZDUpdater::resetReply()
{
    m_code.clear();
    m_appName.clear();
    m_version.clear();
    m_packageUrl = QUrl();
    m_md5.clear();
    m_size = 0;
}

bool ZDUpdater::checkForUpdate()
{
    resetReply();
    const QString host = ZDSettings::instance()->value(QStringLiteral("host"), QStringLiteral("update"),
                                                       QString()).toString();
    // The result arrives later through onCheckFinished, and this method returns true in every
    // case. An invalid host passes an empty QUrl to the request.
    m_request.post(checkUrl(host), checkRequestBody(),
                   [this](ZDHttpRequest::ErrorCode code, const QByteArray &body) { onCheckFinished(code, body); },
                   [](int) {}, kCheckTimeoutMs);
    return true;
}

void ZDUpdater::onCheckFinished(ZDHttpRequest::ErrorCode code, const QByteArray &body)
{
    qDebug() << "ZDUpdater::checkForUpdate..." << code << body;
    int result = 0;
    if (code == ZDHttpRequest::ErrorCode::Cancelled) {
        result = -1;
    } else if (code != ZDHttpRequest::ErrorCode::NoError) {
        result = -2;
    } else {
        const QJsonDocument doc = QJsonDocument::fromJson(body);
        const QJsonObject reply = doc.object();
        // A reply that is not a JSON object, or an empty object, leaves every field cleared, which
        // gives result 0.
        if (doc.isObject() && !reply.isEmpty()) {
            if (reply.contains(QLatin1String("code")))
                m_code = reply.value(QLatin1String("code")).toString();
            if (reply.contains(QLatin1String("AppName")))
                m_appName = reply.value(QLatin1String("AppName")).toString();
            if (reply.contains(QLatin1String("Version")))
                m_version = reply.value(QLatin1String("Version")).toString();
            if (reply.contains(QLatin1String("Url")))
                m_packageUrl = QUrl(reply.value(QLatin1String("Url")).toString(), QUrl::TolerantMode);
            if (reply.contains(QLatin1String("md5")))
                m_md5 = reply.value(QLatin1String("md5")).toString();
            if (reply.contains(QLatin1String("size")))
                m_size = reply.value(QLatin1String("size")).toInt(0);
        }
        // An offer needs code 0000, this program's name, a version and a valid package address.
        const bool offered = m_code == QLatin1String("0000") && m_appName == kAppName && !m_version.isEmpty()
            && !m_packageUrl.isEmpty() && m_packageUrl.isValid();
        result = offered ? 1 : 0;
    }
    emit checkForUpdateResult(result);
}

bool ZDUpdater::downloadInstaller()
{
    // An unverified package must never reach the installer: no digest, no download.
    if (!m_packageUrl.isValid() || m_packageUrl.isEmpty() || m_md5.isEmpty()) {
        // Reported through the signal as well as the return value, at once, with no request made.
        emit downloadFinished(-2);
        return false;
    }
    m_request.download(m_packageUrl, m_downloadFolder,
                       [this](ZDHttpRequest::ErrorCode code, const QString &path) { onDownloadFinished(code, path); },
                       [this](int percentage) {
                           qDebug() << "ZDUpdater::downloadInstaller, progress ..." << percentage;
                           emit downloadProgressChanged(percentage);
                       },
                       packageFileName(m_appName, m_version), m_size, kDownloadTimeoutMs);
    return true;
}

void ZDUpdater::onDownloadFinished(ZDHttpRequest::ErrorCode code, const QString &path)
{
    qDebug() << "ZDUpdater::downloadInstaller, finished ..." << code << path;
    int result = -2;
    if (code == ZDHttpRequest::ErrorCode::Cancelled) {
        result = -1;
    } else if (code == ZDHttpRequest::ErrorCode::NoError && ZDHttpRequest::checkMd5(path, m_md5, false)) {
        m_packageFile = QFileInfo(path);
        result = 1;
    }
    emit downloadFinished(result);
}

ZDUpdater::Install ZDUpdater::installUpdate()
{
    // Refreshed because the file may have been removed or changed since the download.
    m_packageFile.refresh();
    if (!m_packageFile.isFile() || m_packageFile.suffix().compare(QLatin1String("zip"), Qt::CaseInsensitive) != 0)
        return Install::Failed;
    const QString updater = updaterProgramPath();
    if (!QFileInfo(updater).isFile())
        return Install::Failed;
    // Taken before the questions, whose event loops may take this updater along.
    const QStringList arguments{m_packageFile.absoluteFilePath(), m_md5};
    // The program ends for the updater: a training run or unsaved edits go only on the user's word.
    if (!askBeforeQuit())
        return Install::Declined;
    // A start that fails leaves the program running, with everything it holds.
    if (!QProcess::startDetached(updater, arguments))
        return Install::Failed;
    // quit() only asks the event loop to exit, so Started still returns to the caller.
    QCoreApplication::quit();
    return Install::Started;
}
