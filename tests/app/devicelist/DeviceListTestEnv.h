#pragma once
// Shared fixture of the device list tests: a stand-in main window that records the waiting
// overlay, the toasts a dialog shows, octet editing, and a discovery run against the simulated
// responder that returns a device's information map as the kit announced it.

#include "SimDiscoveryResponder.h"
#include "ZDDeviceKit.h"
#include "widgets/IpEditWidget.h"
#include "widgets/MainFrameHandle.h"
#include "widgets/ToastLabel.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QWidget>
#include <QtTest>

#include <memory>

namespace devicelisttest {

// Records what the dialogs ask of the main window's waiting overlay.
class FakeMainFrame : public QWidget, public IMainFrameOverlay
{
public:
    void showWaittingDlg(QString text, QString, FunCancelClicked, QObject *) override
    {
        overlayText = text;
        overlayShown = true;
    }
    void closeWaittingDlg() override { overlayShown = false; }
    void reset()
    {
        overlayText.clear();
        overlayShown = false;
    }

    QString overlayText;
    bool overlayShown = false;
};

// A FakeMainFrame that is the program's main window while it lives.
struct InstalledMainFrame
{
    InstalledMainFrame()
    {
        frame.resize(800, 600);
        mainFrame = &frame;
    }
    ~InstalledMainFrame() { mainFrame = nullptr; }
    FakeMainFrame frame;
};

inline QStringList toastTexts(QWidget *dialog)
{
    QStringList texts;
    for (ToastLabel *toast : dialog->findChildren<ToastLabel *>())
        texts << toast->text();
    return texts;
}

inline void closeToasts(QWidget *dialog)
{
    qDeleteAll(dialog->findChildren<ToastLabel *>());
}

// Sets the four octet fields as given (an empty text leaves an octet empty).
inline void setOctets(IpEditWidget *editor, const QString &dotted)
{
    const QList<QLineEdit *> fields = editor->findChildren<QLineEdit *>();
    const QStringList parts = dotted.split(QLatin1Char('.'));
    QCOMPARE(fields.size(), 4);
    QCOMPARE(editor->nextOctet(fields.at(0)), fields.at(1));
    for (int i = 0; i < 4; ++i)
        fields.at(i)->setText(parts.value(i));
}

// The bound of waits on what the simulated devices answer: the waits end on the answers, so only
// a hang reaches it, and a loaded sanitizer build is never cut short by it.
constexpr int kAnswerWaitMs = 60000;

// Starts the kit's discovery (forgetting earlier network devices) and waits until the device
// with `mac` is announced; returns its map, empty when it never is.
inline ZDDeviceInfoMap discover(const QString &mac)
{
    ZDDeviceKit *kit = ZDDeviceKit::Instance();
    QSignalSpy updated(kit, &ZDDeviceKit::deviceUpdated);
    kit->setCheckDeviceAliveTime(600);
    if (!kit->startDeviceScan(ScanType_All, 60000))
        return {};
    kit->refreshDeviceScan(ScanType_All);
    ZDDeviceInfoMap found;
    const bool announced = QTest::qWaitFor(
        [&] {
            for (const QList<QVariant> &args : updated) {
                if (args.at(0).toString() == mac)
                    found = args.at(1).value<ZDDeviceInfoMap>();
            }
            return !found.isEmpty();
        },
        kAnswerWaitMs);
    Q_UNUSED(announced)
    return found;
}

// The payloads the responder recorded for one request command.
inline QList<QByteArray> payloads(const zdsim::SimDiscoveryResponder &responder, quint8 command)
{
    QList<QByteArray> out;
    for (const zdsim::SimDiscoveryResponder::Request &request : responder.requests()) {
        if (request.command == command)
            out << request.payload;
    }
    return out;
}

// The marker of a test that asserts that the kit broadcast no request: a blink request (0x50) for
// a device no responder has, on the kit's own sockets. Every request goes out on each of them and
// each socket's datagrams arrive in the order sent, so once the responder has heard a copy of the
// marker it has heard (and handled) whatever that socket sent before it; with `copies` 2 (one
// through each test host of the test network) it has heard every socket's. The events posted
// meanwhile are delivered first. Needs the kit's discovery running.
inline bool broadcastMarker(const zdsim::SimDiscoveryResponder &responder, int copies = 1)
{
    QCoreApplication::sendPostedEvents();
    static int markers = 0;
    const QByteArray serial = "MARKER-" + QByteArray::number(++markers);
    const ZDDeviceInfoMap info{{QStringLiteral("Serial Number"), QString::fromLatin1(serial)},
                               {QStringLiteral("MAC Address"), QStringLiteral("00:00:5E:00:53:00")}};
    if (ZDDeviceKit::Instance()->blinkNotify(info) != 0)
        return false;
    return QTest::qWaitFor(
        [&] {
            int heard = 0;
            for (const QByteArray &payload : payloads(responder, 0x50))
                heard += payload.contains("Serial Number=" + serial + ";") ? 1 : 0;
            return heard >= copies;
        },
        kAnswerWaitMs);
}

} // namespace devicelisttest
