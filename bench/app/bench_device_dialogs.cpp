// Device dialogs, against the simulated device in the test network, median of 5 runs:
//  (1) a network-settings change on the broadcast path, from OK to the dialog's acceptance
//      (address kept, so no ping; the mask switched between two values), p50 over 50 changes,
//      against a bare QUdpSocket pair that sends the same request from the same two test-host
//      addresses and waits for the matching 0x11 answer; the kit alone (changeDeviceNetwork to
//      deviceNetworkChanged) as a second baseline. The baselines run from the dialog's own
//      starting state (the dialog shown and idle; on this kind of machine an exchange after an
//      idle pause costs several times one run back to back) and, for comparison, back to back.
//      Also the part of the dialog's time spent disabling and enabling its controls while it
//      waits, measured apart and as the dialog's time with its updates switched off from OK on;
//  (2) DeviceInfoWidget::setDevice alternating between a 20-line and a 5-line device 1 000 times
//      against a bare form rebuilt each time from the same text (QFormLayout of QLabel and
//      read-only QLineEdit rows, the old rows deleted) that loads the same picture through
//      setLabelImage; again with the picture load left out on both sides;
//  (3) the address check for an answering (127.0.0.1) and a silent (198.51.100.77) address
//      against a bare QProcess run of the same ping command.
// Run inside the wrapper, offscreen (--info-pane runs (2) alone):
//   scripts/netns-run.sh scripts/test-env.sh build/bin/bench_device_dialogs [--info-pane]

#include "ChangeNetworkSettingDlg.h"
#include "widgets/ToggleButton.h"
#include "DeviceInfoWidget.h"
#include "SimDiscoveryResponder.h"
#include "SystemPing.h"
#include "TestSupport.h"
#include "ZDDeviceKit.h"
#include "base/ZDConfig.h"
#include "base/ZDI18nUtil.h"
#include "device/ZDDeviceConfigs.h"
#include "device/ZDDeviceConnector.h"
#include "widgets/GuiHelpers.h"
#include "widgets/IpEditWidget.h"
#include "widgets/WidgetResources.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using zdsim::SimDiscoveryResponder;

namespace {

constexpr int kRuns = 5;
constexpr int kChanges = 50;
const char *const kMasks[] = {"255.255.0.0", "255.255.255.0"};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// Runs `once` (which returns milliseconds, or a negative value on failure) kChanges times; p50.
double p50(const std::function<double(int)> &once)
{
    std::vector<double> times;
    for (int i = 0; i < kChanges; ++i) {
        const double ms = once(i);
        if (ms < 0)
            return -1;
        times.push_back(ms);
    }
    return median(times);
}

// Spins the event loop until `done` or 5 s.
bool waitFor(const std::function<bool()> &done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return done();
}

ZDDeviceInfoMap discover(const QString &mac)
{
    ZDDeviceKit *kit = ZDDeviceKit::Instance();
    ZDDeviceInfoMap found;
    const QMetaObject::Connection c = QObject::connect(
        kit, &ZDDeviceKit::deviceUpdated, [&](const QString &id, const ZDDeviceInfoMap &info) {
            if (id == mac)
                found = info;
        });
    kit->setCheckDeviceAliveTime(600);
    kit->startDeviceScan(ScanType_All, 60000);
    waitFor([&] { return !found.isEmpty(); });
    QObject::disconnect(c);
    return found;
}

ZDDeviceInfoMap networkSettings(const ZDDeviceInfoMap &info)
{
    ZDDeviceInfoMap settings;
    for (const char *key : {"Serial Number", "MAC Address", "Ip Address", "SubNetmask", "Gateway Address", "Use DHCP"})
        settings.insert(QLatin1String(key), info.value(QLatin1String(key)));
    return settings;
}

// Opens the dialog for change i as a user meets it at OK: shown, painted, idle for 30 ms, and
// the focus on OK (a mouse press on OK takes it from the address field before the click; that
// focus move belongs to the press, not to the time from OK to acceptance).
std::unique_ptr<ChangeNetworkSettingDlg> shownDialog(const ZDDeviceInfoMap &settings, int i)
{
    auto dialog = std::make_unique<ChangeNetworkSettingDlg>();
    dialog->setDeviceInfo(settings, settings.value(QStringLiteral("MAC Address")), settings);
    dialog->maskEditor()->setText(QLatin1String(kMasks[i % 2]));
    dialog->show();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 30)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    dialog->okButton()->setFocus(Qt::MouseFocusReason);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return dialog;
}

// With `paintsHeld` the dialog's updates are switched off from OK on: its time with the
// repaints that the disabling and enabling cause taken out, everything else as it is.
double dialogChange(const ZDDeviceInfoMap &settings, int i, bool paintsHeld = false)
{
    const std::unique_ptr<ChangeNetworkSettingDlg> dialog = shownDialog(settings, i);
    bool accepted = false;
    QObject::connect(dialog.get(), &QDialog::accepted, [&] { accepted = true; });
    QElapsedTimer clock;
    clock.start();
    if (paintsHeld)
        dialog->setUpdatesEnabled(false);
    dialog->okButton()->click();
    if (!waitFor([&] { return accepted; }))
        return -1;
    return clock.nsecsElapsed() / 1e6;
}

// What the dialog must do besides the exchange: disable the toggle, the three editors and OK
// while it waits and enable them again on the answer, each change repainted, with no exchange.
double dialogDisableEnable(const ZDDeviceInfoMap &settings, int i)
{
    ChangeNetworkSettingDlg dialog;
    dialog.setDeviceInfo(settings, settings.value(QStringLiteral("MAC Address")), settings);
    dialog.maskEditor()->setText(QLatin1String(kMasks[i % 2]));
    dialog.show();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 30)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const QList<QWidget *> waiting{static_cast<QWidget *>(dialog.dhcpToggle()), dialog.addressEditor(),
                                   dialog.maskEditor(), dialog.gatewayEditor(), dialog.okButton()};
    QElapsedTimer clock;
    clock.start();
    for (bool enabled : {false, true}) {
        for (QWidget *w : waiting)
            w->setEnabled(enabled);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return clock.nsecsElapsed() / 1e6;
}

// With `beside` the exchange starts from the state the dialog's does: the dialog shown and idle
// (it is not used). Back to back, caches and the scheduler are warm from the previous change.
double kitChange(ZDDeviceInfoMap settings, int i, bool beside = false)
{
    const std::unique_ptr<ChangeNetworkSettingDlg> dialog = beside ? shownDialog(settings, i) : nullptr;
    ZDDeviceKit *kit = ZDDeviceKit::Instance();
    settings.insert(QStringLiteral("SubNetmask"), QLatin1String(kMasks[i % 2]));
    bool answered = false;
    const QString serial = settings.value(QStringLiteral("Serial Number"));
    const QString mac = settings.value(QStringLiteral("MAC Address"));
    const QMetaObject::Connection c = QObject::connect(
        kit, &ZDDeviceKit::deviceNetworkChanged, [&](const QString &sn, const QString &m, int) {
            answered = answered || (sn == serial && m == mac);
        });
    QElapsedTimer clock;
    clock.start();
    if (kit->changeDeviceNetwork(settings) != 0)
        return -1;
    const bool ok = waitFor([&] { return answered; });
    const double ms = clock.nsecsElapsed() / 1e6;
    QObject::disconnect(c);
    return ok ? ms : -1;
}

// Two sockets on the test hosts' addresses, one port, as the kit's sender has them.
struct BarePair
{
    QUdpSocket a, b;
    bool open()
    {
        if (!a.bind(QHostAddress(QLatin1String(zdtest::testHostA())), 0))
            return false;
        return b.bind(QHostAddress(QLatin1String(zdtest::testHostB())), a.localPort());
    }
};

double bareChange(BarePair &pair, const ZDDeviceInfoMap &s, int i, bool beside = false)
{
    const std::unique_ptr<ChangeNetworkSettingDlg> dialog = beside ? shownDialog(s, i) : nullptr;
    const QByteArray payload =
        QStringLiteral("Serial Number=%1;MAC Address=%2;Device Use DHCP=%3;Device IP Address=%4;"
                       "Device SubNetmask=%5;Device Gateway Address=%6;Answer Port=%7")
            .arg(s.value(QStringLiteral("Serial Number")), s.value(QStringLiteral("MAC Address")),
                 s.value(QStringLiteral("Use DHCP")), s.value(QStringLiteral("Ip Address")),
                 QLatin1String(kMasks[i % 2]), s.value(QStringLiteral("Gateway Address")))
            .arg(pair.a.localPort())
            .toUtf8();
    const QByteArray datagram = SimDiscoveryResponder::frame(0x10, payload);
    const QByteArray serial = "Serial Number=" + s.value(QStringLiteral("Serial Number")).toUtf8();
    bool answered = false;
    auto read = [&](QUdpSocket &socket) {
        while (socket.hasPendingDatagrams()) {
            QByteArray in(int(qMax<qint64>(socket.pendingDatagramSize(), 0)), Qt::Uninitialized);
            socket.readDatagram(in.data(), in.size());
            if (in.size() >= 12 && in.startsWith("QOMRAX") && quint8(in[7]) == 0x11 && in.contains(serial))
                answered = true;
        }
    };
    QElapsedTimer clock;
    clock.start();
    pair.a.writeDatagram(datagram, QHostAddress::Broadcast, 36510);
    pair.b.writeDatagram(datagram, QHostAddress::Broadcast, 36510);
    const bool ok = waitFor([&] {
        read(pair.a);
        read(pair.b);
        return answered;
    });
    const double ms = clock.nsecsElapsed() / 1e6;
    // Drain the second copy's answer so it is not taken for the next request's.
    QElapsedTimer drain;
    drain.start();
    while (drain.elapsed() < 20)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    read(pair.a);
    read(pair.b);
    return ok ? ms : -1;
}

double barePing(const QString &address)
{
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    process.start(QStandardPaths::findExecutable(QStringLiteral("ping")),
                  {QStringLiteral("-n"), QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-W"),
                   QStringLiteral("1"), address});
    process.waitForFinished(3000);
    return clock.nsecsElapsed() / 1e6;
}

double ourPing(const QString &address)
{
    QElapsedTimer clock;
    clock.start();
    zdping::pingAddress(address, 200);
    return clock.nsecsElapsed() / 1e6;
}

// --- (2) the information pane ---------------------------------------------------------------

constexpr int kSwitches = 1000;

struct InfoDevice
{
    std::unique_ptr<ZDDeviceConnector> connector;
    QString text;    // the text both sides show
    QString picture; // the file both sides load
};

InfoDevice infoDevice(const QString &id, const QString &product, const QString &allInfos)
{
    InfoDevice device;
    device.connector = std::make_unique<ZDDeviceConnector>();
    // "Device Type" makes the connector hand out the whole text as the kit reported it.
    device.connector->setDeviceInfo(id, {{QStringLiteral("Device Type"), QStringLiteral("1")},
                                         {QStringLiteral("Product Name"), product},
                                         {QStringLiteral("AllInfos"), allInfos}});
    device.text = device.connector->infoText();
    device.picture = ZDDeviceConfigs::instance()->devicePicture(product, QString());
    return device;
}

// The form a plain Qt program would build: every row made anew, the old ones deleted.
struct BareForm
{
    QWidget window;
    QLabel *picture = nullptr;
    QFormLayout *form = nullptr;

    BareForm()
    {
        auto *columns = new QHBoxLayout(&window);
        picture = new QLabel(&window);
        picture->setFixedSize(350, 350);
        picture->setScaledContents(true);
        columns->addWidget(picture);
        auto *table = new QWidget(&window);
        form = new QFormLayout(table);
        columns->addWidget(table);
        window.resize(760, 500);
        window.show();
    }

    void show(const InfoDevice &device, bool withPicture)
    {
        if (withPicture)
            setLabelImage(picture, device.picture);
        while (form->rowCount() > 0)
            form->removeRow(0);
        const QStringList lines = device.text.split(QStringLiteral("\r\n"));
        for (const QString &line : lines) {
            const int colon = line.indexOf(QLatin1Char(':'));
            if (colon < 0 || line.left(colon).trimmed().isEmpty())
                continue;
            auto *field = new QLineEdit(line.mid(colon + 1).trimmed());
            field->setReadOnly(true);
            form->addRow(new QLabel(line.left(colon).trimmed() + QLatin1Char(':')), field);
        }
    }
};

// Milliseconds for kSwitches alternations, each one's posted work (show, layout, paint) included.
double alternate(const std::function<void(int)> &showOne)
{
    showOne(1); // the first build of the longer device is not the steady state
    QCoreApplication::processEvents();
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < kSwitches; ++i) {
        showOne(i % 2);
        QCoreApplication::processEvents();
    }
    return clock.nsecsElapsed() / 1e6;
}

// Prints ours / bare with and without the picture; false when the setup failed.
bool benchInfoPane()
{
    ZDConfig::instance()->init();
    // The log started by init would write every trace line to a file while the clock runs.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    initWidgetResources();
    ZDI18nUtil::instance()->load(QStringLiteral("en"));
    if (!ZDDeviceConfigs::initInstance()) {
        std::fprintf(stderr, "bench_device_dialogs: the device models did not load\n");
        return false;
    }
    QString twenty;
    for (int i = 1; i <= 20; ++i)
        twenty += QStringLiteral("Field %1:value %1\r\n").arg(i);
    const QString five = QStringLiteral("Product Name:ZDS-F500\r\nSerial Number:SN0042\r\n"
                                        "Firmware Version:1.2.3\r\nIp Address:198.51.100.2\r\n"
                                        "MAC Address:00-11-22-33-44-55\r\n");
    InfoDevice devices[2] = {infoDevice(QStringLiteral("net:five"), QStringLiteral("ZDS-F500"), five),
                             infoDevice(QStringLiteral("net:twenty"), QStringLiteral("ZDS-H100"), twenty)};
    if (devices[0].picture == devices[1].picture || QPixmap(devices[0].picture).isNull() ||
        QPixmap(devices[1].picture).isNull()) {
        std::fprintf(stderr, "bench_device_dialogs: the two devices need two different loadable pictures\n");
        return false;
    }

    // An empty program folder makes the pane find no picture file, so it loads none.
    QTemporaryDir noModels;
    std::printf("info pane, %d switches 20 <-> 5 lines, median of %d runs\n", kSwitches, kRuns);
    for (const bool withPicture : {true, false}) {
        ZDConfig::instance()->setProgramFolderForTest(withPicture ? QString() : noModels.path());
        std::vector<double> ours, bare;
        for (int run = 0; run < kRuns; ++run) {
            {
                BareForm form;
                bare.push_back(alternate([&](int d) { form.show(devices[d], withPicture); }));
            }
            DeviceInfoWidget pane;
            pane.resize(760, 500);
            pane.show();
            ours.push_back(alternate([&](int d) { pane.setDevice(devices[d].connector.get()); }));
        }
        std::printf("  setDevice / bare form, %-17s: %.2f  %s(%.1f ms vs %.1f ms)\n",
                    withPicture ? "with the picture" : "without picture", median(ours) / median(bare),
                    withPicture ? "(goal <= 0.5) " : "", median(ours), median(bare));
    }
    ZDConfig::instance()->setProgramFolderForTest(QString());
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QString why;
    if (!zdtest::insideTestNetwork(&why)) {
        std::fprintf(stderr, "bench_device_dialogs: not inside the test network (%s); start it through "
                             "scripts/netns-run.sh\n", qPrintable(why));
        return 2;
    }
    qRegisterMetaType<ZDDeviceInfoMap>("ZDDeviceInfoMap");
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {}); // trace lines off
    if (app.arguments().contains(QStringLiteral("--info-pane")))
        return benchInfoPane() ? 0 : 1;

    SimDiscoveryResponder responder;
    if (!responder.start()) {
        std::fprintf(stderr, "bench_device_dialogs: cannot listen on UDP 36510\n");
        return 1;
    }
    responder.addPlainDevices(2);
    const ZDDeviceInfoMap settings = networkSettings(discover(SimDiscoveryResponder::macFor(1)));
    if (settings.value(QStringLiteral("Serial Number")).isEmpty()) {
        std::fprintf(stderr, "bench_device_dialogs: the simulated device was not discovered\n");
        return 1;
    }
    BarePair pair;
    if (!pair.open()) {
        std::fprintf(stderr, "bench_device_dialogs: cannot bind the test-host addresses\n");
        return 1;
    }

    std::vector<double> dialog, kit, bare, kitBeside, bareBeside, waitLook, held;
    for (int run = 0; run < kRuns; ++run) {
        bare.push_back(p50([&](int i) { return bareChange(pair, settings, i); }));
        kit.push_back(p50([&](int i) { return kitChange(settings, i); }));
        bareBeside.push_back(p50([&](int i) { return bareChange(pair, settings, i, true); }));
        kitBeside.push_back(p50([&](int i) { return kitChange(settings, i, true); }));
        dialog.push_back(p50([&](int i) { return dialogChange(settings, i); }));
        held.push_back(p50([&](int i) { return dialogChange(settings, i, true); }));
        waitLook.push_back(p50([&](int i) { return dialogDisableEnable(settings, i); }));
    }
    const double bareMs = median(bare), kitMs = median(kit), dialogMs = median(dialog);
    const double bareBesideMs = median(bareBeside), kitBesideMs = median(kitBeside), heldMs = median(held);
    if (bareMs <= 0 || kitMs <= 0 || dialogMs <= 0 || bareBesideMs <= 0 || kitBesideMs <= 0 || heldMs <= 0) {
        std::fprintf(stderr, "bench_device_dialogs: a change was not answered within 5 s\n");
        return 1;
    }
    std::printf("network change, OK to acceptance, p50 of %d, median of %d runs\n", kChanges, kRuns);
    std::printf("  baselines from the dialog's starting state (the dialog shown, idle 30 ms):\n");
    std::printf("  dialog / bare UDP pair : %.2f  (goal <= 3)\n", dialogMs / bareBesideMs);
    std::printf("  kit    / bare UDP pair : %.2f\n", kitBesideMs / bareBesideMs);
    std::printf("  dialog / kit           : %.2f\n", dialogMs / kitBesideMs);
    std::printf("  dialog with its repaints held / bare UDP pair : %.2f\n", heldMs / bareBesideMs);
    std::printf("  baselines back to back (warm):\n");
    std::printf("  dialog / bare UDP pair : %.2f\n", dialogMs / bareMs);
    std::printf("  kit    / bare UDP pair : %.2f\n", kitMs / bareMs);
    const double lookMs = median(waitLook);
    std::printf("  (p50: dialog %.2f ms, repaints held %.2f ms; from the dialog's state kit %.2f ms, bare %.2f ms;"
                " back to back kit %.2f ms, bare %.2f ms;\n   disabling and enabling the controls with their"
                " repaints alone %.2f ms)\n",
                dialogMs, heldMs, kitBesideMs, bareBesideMs, kitMs, bareMs, lookMs);

    if (!benchInfoPane())
        return 1;

    for (const char *address : {"127.0.0.1", "198.51.100.77"}) {
        std::vector<double> ours, plain;
        for (int run = 0; run < kRuns; ++run) {
            plain.push_back(barePing(QLatin1String(address)));
            ours.push_back(ourPing(QLatin1String(address)));
        }
        std::printf("address check %-14s ours / bare ping run : %.2f\n", address, median(ours) / median(plain));
    }
    ZDDeviceKit::Instance()->stopDeviceScan(ScanType_All);
    return 0;
}
