#pragma once
// Shared set-up of the program window tests: the shell started as the program starts it (data
// root from the test wrapper, settings, English texts), the FTP folder in the temporary data
// root, and test panels that record what the main window asks of them.

#include "WidgetTestEnv.h"
#include "base/IPluginWidget.h"
#include "base/ZDConfig.h"
#include "base/ZDSettings.h"
#include "widgets/ToastLabel.h"

#include <QDesktopServices>
#include <QTcpServer>
#include <QStringList>
#include <QUrl>

namespace maintest {

inline void initShell()
{
    widgettest::initEnvironment();
    ZDSettings *settings = ZDSettings::instance();
    settings->init();
    settings->setLanguage(QStringLiteral("en"));
    settings->setValue(QStringLiteral("dir"), ZDConfig::instance()->dataPath(QStringLiteral("ftp")), QStringLiteral("ftp"));
    // A free port below the kernel's ephemeral range (which starts at 32768), so that no
    // connection of a test running beside this one is handed it while a main window of this test
    // has let it go between two cases; the process id spreads parallel tests apart.
    for (int i = 0; i < 2000; ++i) {
        const quint16 candidate = quint16(20000 + (QCoreApplication::applicationPid() + i * 7) % 10000);
        QTcpServer probe;
        if (probe.listen(QHostAddress::AnyIPv4, candidate)) {
            settings->setValue(QStringLiteral("port"), candidate, QStringLiteral("ftp"));
            break;
        }
    }
}

// The text of the newest visible toast over `window`, or an empty text.
inline QString visibleToastText(const QWidget *window)
{
    QString text;
    for (ToastLabel *toast : window->findChildren<ToastLabel *>())
        if (toast->isVisible())
            text = toast->text();
    return text;
}

// A panel that writes every call into a shared log as "<id>:<call>[:<args>]".
class RecordingPanel : public IMainFramePanel
{
    Q_OBJECT
public:
    RecordingPanel(MainFramePanel id, QStringList *log)
        : m_id(id)
        , m_log(log)
    {
    }
    MainFramePanel panelId() const override { return m_id; }
    bool setParam(QString deviceId, QVariant param) override
    {
        record(QStringLiteral("setParam:%1:%2").arg(deviceId, param.isValid() ? param.toString() : QStringLiteral("-")));
        return true;
    }
    bool canLeave() override
    {
        record(QStringLiteral("canLeave"));
        return leaveAllowed;
    }
    bool isBusy() override { return busy; }
    bool stopWork() override
    {
        record(QStringLiteral("stopWork"));
        return true;
    }
    bool enter(QVariant) override
    {
        record(QStringLiteral("enter"));
        return true;
    }
    bool leave(QVariant) override
    {
        record(QStringLiteral("leave"));
        return true;
    }
    bool aboutToClose(QVariant) override
    {
        record(QStringLiteral("aboutToClose"));
        return true;
    }

    bool busy = false;
    bool leaveAllowed = true;

private:
    void record(const QString &call) { m_log->append(QStringLiteral("%1:%2").arg(int(m_id)).arg(call)); }
    MainFramePanel m_id;
    QStringList *m_log;
};

// Catches what the program hands to the desktop (files, web addresses) instead of opening it.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    UrlCatcher()
    {
        for (const char *scheme : {"file", "http", "https", "mailto"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "open");
    }
    ~UrlCatcher() override
    {
        for (const char *scheme : {"file", "http", "https", "mailto"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    }
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls.append(url); }
};

} // namespace maintest
