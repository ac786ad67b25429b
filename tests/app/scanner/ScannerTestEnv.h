#pragma once
// Shared set-up of the scanner editor tests: a real main window, and a simulated scanner on
// loopback (with its log port) logged in through the real connection object and registered in
// the registry of logged-in devices, as the main page does before it opens panel 1.

#include "DeviceTestFixture.h"
#include "MainTestEnv.h"
#include "tst_kit_fixtures.h"

#include "device/ConfigLib.h"
#include "device/ZDLoginedDevicesManage.h"
#include "shell/MainFrame.h"
#include "widgets/GuiHelpers.h"
#include "widgets/NMessageBox.h"
#include "widgets/ToastLabel.h"

#include <QtTest>

namespace scannertest {

struct OpenScanner
{
    devtest::SimScanner scanner;
    kittest::LogPortThread logPort;
    // Owned by the registry once registered (it deletes it at logout).
    QPointer<ZDDeviceConnector> connector;
    QPointer<ZDDeviceCommand> model;

    // Starts the device with the given settings (value "0" unless `prepare` says otherwise),
    // logs in and registers it.
    bool start(const QString &id, const QStringList &zeroCodes = {},
               const std::function<void(devtest::SimScanner &)> &prepare = {}, const ZDDeviceInfoMap &extra = {})
    {
        if (!logPort.listen())
            return false;
        ZDDeviceInfoMap info = extra;
        info.insert(QStringLiteral("Log Port"), QString::number(logPort.portNumber()));
        if (!scanner.start(id, info))
            return false;
        for (const QString &code : zeroCodes)
            scanner.set(code, "0");
        if (prepare)
            prepare(scanner);
        if (!login())
            return false;
        scanner.device()->clearReceivedFrames();
        return model && model->workerThread();
    }
    // Connects to the started device, logs in and registers the connection with the logged-in
    // devices (also to log in again after a logout).
    bool login()
    {
        std::unique_ptr<ZDDeviceConnector> c = scanner.connect();
        if (!c || c->login(QStringLiteral("u"), QStringLiteral("p"), false) != 0)
            return false;
        connector = c.release();
        model = connector->deviceCommand();
        return ZDLoginedDevicesManage::instance()->addDevice(scanner.id, connector);
    }
    QList<QByteArray> payloads() const { return scanner.payloads(); }
};

inline ChangedCmdInfo change(const QString &cmd, const QVariant &value, const QString &name = QString(),
                             const QVariant &shown = QVariant())
{
    return {cmd, name, value, shown, 0};
}

// The newest visible toast of the main window.
inline QString toastText(QWidget *frame)
{
    QString text;
    for (ToastLabel *toast : frame->findChildren<ToastLabel *>())
        if (toast->isVisible())
            text = toast->text();
    return text;
}

// Answers the next file dialogs with `path`, recording the folder they started in.
inline void answerFileDialogs(const QString &path, QString *startedIn)
{
    auto pick = [path, startedIn](QWidget *, const QString &, const QString &dir, const QString &) {
        *startedIn = dir;
        return path;
    };
    fileDialogCalls().saveFile = pick;
    fileDialogCalls().openFile = pick;
}

inline bool writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

// The device's configuration libraries, decoded from its MPCADD value: library index -> the
// library's value of `key`.
inline QMap<int, QString> deviceValues(OpenScanner &d, const QString &key)
{
    QByteArray mpcadd;
    d.scanner.device()->changeModel([&](zdsim::SimDeviceModel &m) { mpcadd = m.settings.value("MPCADD").current; });
    QMap<int, QString> out;
    for (const QByteArray &record : mpcadd.split('|')) {
        ConfigLib lib(QPointer<ZDDeviceCommand>(), nullptr);
        QVariant v;
        if (lib.fromRecord(record) && lib.value(key, v))
            out.insert(lib.index(), v.toString());
    }
    return out;
}

// Logs every device out and lets the deferred deletions run.
inline void logoutAll()
{
    ZDLoginedDevicesManage::instance()->disconnectAllDevices();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace scannertest

#include "scanner/DoSaveChangedCmds.h"

#include <QLabel>
#include <QTableWidget>
#include <QTextDocumentFragment>

namespace scannertest {

// Answers the modal dialogs that open one after the other, pressing the named button of each
// (by object name) and recording what each showed: "list:<codes>" for the changed-settings list,
// "tip" for the short prompt, "box:<text>" for a message box. Bounded: it gives up after 20 s.
class ModalScript : public QObject
{
public:
    explicit ModalScript(QStringList buttons)
        : m_buttons(std::move(buttons))
    {
        m_deadline = QDeadlineTimer(20000);
        connect(&m_poll, &QTimer::timeout, this, &ModalScript::poll);
        m_poll.start(10);
    }
    QStringList seen;
    bool finished() const { return m_buttons.isEmpty(); }

    static QString describe(QWidget *modal)
    {
        if (auto *list = qobject_cast<ChangedCmdsListDlg *>(modal)) {
            QStringList codes;
            for (int r = 0; r < list->table()->rowCount(); ++r)
                codes << static_cast<QLabel *>(list->table()->cellWidget(r, 0))->text();
            return QStringLiteral("list:") + codes.join(QLatin1Char(','));
        }
        if (qobject_cast<SaveChangedCmdsTipDlg *>(modal))
            return QStringLiteral("tip");
        if (auto *label = modal->findChild<QLabel *>(QStringLiteral("IDD_MSGBOX_INFO")))
            return QStringLiteral("box:") + QTextDocumentFragment::fromHtml(label->text()).toPlainText();
        return modal->objectName();
    }

private:
    void poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (m_buttons.isEmpty() || m_deadline.hasExpired()) {
            m_poll.stop();
            return;
        }
        if (!modal || modal == m_last)
            return;
        m_last = modal;
        seen << describe(modal);
        const QString button = m_buttons.takeFirst();
        if (auto *b = modal->findChild<QAbstractButton *>(button))
            b->click();
        else if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
    }

    QStringList m_buttons;
    QTimer m_poll;
    QDeadlineTimer m_deadline;
    QPointer<QWidget> m_last;
};

} // namespace scannertest
