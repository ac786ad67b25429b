// The command console against the simulated scanner: device mode on a logged-in TCP connection
// (and on a connection that carries "Device Type", whose pushes are shown raw), port mode on a
// pseudo-terminal linked as COM<n> in the test's COM folder and on a kit port key.

#include "DeviceListTestEnv.h"
#include "DeviceTestFixture.h"
#include "SendCmdDlg.h"
#include "SimPtyDevice.h"
#include "TestSupport.h"
#include "WidgetTestEnv.h"
#include "base/ByteTextFormat.h"
#include "base/ZDI18nUtil.h"
#include "base/ZDSettings.h"
#include "scannerview/BarcodeParse.h"
#include "tools/firmware/FirmwareUpgradeWidget.h"
#include "tools/firmware/Install.h"
#include "widgets/GuiHelpers.h"
#include "widgets/LazyPlainTextEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QPushButton>
#include <QTextEdit>
#include <QtTest>

using namespace devicelisttest;

namespace {

// Test expectations go through translateText, so a toast check compares against the text in the
// loaded language rather than the raw "#IDS_" key.
QString key(const char *k)
{
    return translateText(QString::fromLatin1(k));
}

// Finds the console's child widgets by object name once, at construction; a name that is not found
// leaves that pointer null, so the dialog must have built its UI before this runs.
struct ConsoleUi
{
    explicit ConsoleUi(SendCmdDlg *d) : dialog(d)
    {
        box = d->findChild<QComboBox *>(QStringLiteral("cmdBox"));
        line = d->findChild<CmdHexLineEdit *>(QStringLiteral("cmdLine"));
        send = d->findChild<QPushButton *>(QStringLiteral("btnSend"));
        log = d->findChild<LazyPlainTextEdit *>(QStringLiteral("logView"));
    }
    QCheckBox *option(const char *name) const { return dialog->findChild<QCheckBox *>(QString::fromLatin1(name)); }
    void type(const QString &text) const { box->setEditText(text); }
    // Clicking Send, rather than calling a slot, drives the same path a user's click takes; the
    // checks that follow this call right after it rely on the request record being added before
    // click() returns.
    void sendText(const QString &text) const
    {
        type(text);
        send->click();
    }
    // The log is one text with CRLF line ends; empty pieces are removed, so "a\r\nb\r\n" gives
    // ["a", "b"] rather than three entries.
    QStringList lines() const
    {
        QStringList all = log->allText().split(QStringLiteral("\r\n"));
        all.removeAll(QString());
        return all;
    }
    SendCmdDlg *dialog;
    QComboBox *box = nullptr;
    CmdHexLineEdit *line = nullptr;
    QPushButton *send = nullptr;
    LazyPlainTextEdit *log = nullptr;
};

// Uses ">=" so a reply or push that lands alongside the awaited records does not make the wait
// fail; it returns false once the bound runs out.
bool waitRecords(SendCmdDlg *dialog, int count, int ms = zdtest::kHangBoundMs)
{
    return QTest::qWaitFor([&] { return dialog->records().size() >= count; }, ms);
}

// A device-mode console on a logged-in simulated scanner, closed (and so deleted) at the end.
struct DeviceConsole
{
    // Declared before the dialog members: the destructor body closes the console first, and
    // members are then destroyed in reverse order, so the scanner and its connection outlive the
    // console.
    devtest::LoggedInScanner scanner;
    SendCmdDlg *dialog = nullptr;
    QPointer<SendCmdDlg> guard;

    // On failure the dialog stays null and nothing is created. The dialog has no parent; the
    // QPointer lets later code tell whether closing it has already deleted it.
    bool start(const QString &id)
    {
        if (!scanner.start(id, {}))
            return false;
        dialog = new SendCmdDlg(QPointer<ZDDeviceConnector>(scanner.connector.get()));
        guard = dialog;
        return true;
    }
    // Going through the guard means a console that a test already closed, and which is already
    // deleted, is not touched again.
    ~DeviceConsole()
    {
        if (guard)
            guard->close();
    }
};

// Closes a device-mode console (which deletes itself) when the test function ends.
struct CloseAtEnd
{
    // Set by brace-initialising with the dialog; a null guard at the end means the test's own
    // close already deleted the console.
    QPointer<SendCmdDlg> guard;
    ~CloseAtEnd()
    {
        if (guard)
            guard->close();
    }
};

// Lists the ports again, makes `name` current and clicks Open.
void openPortNamed(SendCmdDlg *dialog, const QString &name)
{
    // Refreshing first lets a port created by the test appear. If `name` is missing, findText
    // gives -1 and setCurrentIndex(-1) leaves no port selected before Open is clicked.
    auto *ports = dialog->findChild<ZDComboBoxCOM *>(QStringLiteral("portBox"));
    ports->refreshPorts();
    ports->setCurrentIndex(ports->findText(name));
    dialog->findChild<QPushButton *>(QStringLiteral("btnOpenCom"))->click();
}

// Empty when the variable is unset; the port tests guard against that with ZD_REQUIRE_TEMP_COM_DIR
// before creating a device here.
QString comFolder()
{
    return QString::fromLocal8Bit(qgetenv("ZD_COM_DIR"));
}

// The literal is split after "\x01" because a hex escape would otherwise swallow the following hex
// digits "0000". For "@QRYPSN" the frame is 7E 01, four '0' characters, the payload, then ';' and
// 03: 15 bytes in all.
QByteArray frame7E01(const QByteArray &payload)
{
    return QByteArray("\x7E\x01" "0000") + payload + ";\x03";
}

} // namespace

// QtTest runs the private slots in declaration order, with init() before and cleanup() after each
// one; all of them share the one main frame in m_main.
class TestDeviceListConsole : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void hexNormalisation_data();
    void hexNormalisation();
    void framingOnTheWire_data();
    void framingOnTheWire();
    void hexInputTakesOnlyHex();
    void historyRulesAndUtf8File();
    void recordsBoundedAndRedisplayed();
    void atlstaKeepsTheFirstSavedTimeout();
    void deviceModeCloseHandsTheConnectionBack();
    void clientModeOnARawConnection();
    void networkPushesGoThroughTheParser();
    void closedWhileAwaitingReply();
    void logFileUtf8WithBomAndCrLf();
    void portModeKitKeyClosesClientModeWithExit();
    void portModeSerialOpenSendReboot();
    void portModeRefusedSettings();
    void portModeLinkLostDuringFirmware();

private:
    // Created once in initTestCase and released in cleanupTestCase; toasts and the overlay flag
    // that several tests check belong to this frame.
    std::unique_ptr<InstalledMainFrame> m_main;
};

void TestDeviceListConsole::initTestCase()
{
    // Registering the name lets ZDDeviceInfoMap travel through queued signal connections. The
    // private port folders are checked before any port or console exists.
    qRegisterMetaType<ZDDeviceInfoMap>("ZDDeviceInfoMap");
    QVERIFY(zdtest::usePrivatePortFolders());
    widgettest::initEnvironment();
    m_main = std::make_unique<InstalledMainFrame>();
    qApp->setProperty("localSetting_cmdInputType", QStringLiteral("0"));
    // As the program starts: the console's firmware dialog.
    installFirmware();
}

// Each test starts with no history file, no reboot flag, a reset main frame and no toasts, so
// history, SendRebootCmd and toastTexts checks only see what that test caused.
void TestDeviceListConsole::init()
{
    QFile::remove(SendCmdDlg::historyFilePath());
    qApp->setProperty("SendRebootCmd", QVariant());
    m_main->frame.reset();
    closeToasts(&m_main->frame);
}

void TestDeviceListConsole::cleanup()
{
    // Puts back the standard file dialog hooks that logFileUtf8WithBomAndCrLf replaces with stubs,
    // so no later test inherits a stub.
    fileDialogCalls() = FileDialogCalls::standard();
}

void TestDeviceListConsole::cleanupTestCase()
{
    // Releases the main frame at the end of the run rather than waiting for the test object to be
    // destroyed.
    m_main.reset();
}

void TestDeviceListConsole::hexNormalisation_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("normalised");
    QTest::addColumn<QString>("asText");
    // "1 23" is regrouped into pairs and the odd last digit padded after it, giving 12 30; as text
    // that is byte 0x12 then '0'. The literal is split so "\x12" does not absorb the "0".
    QTest::newRow("odd count padded") << "1 23" << "12 30" << "\x12" "0";
    QTest::newRow("blanks dropped") << " 41\t42 43 " << "41 42 43" << "ABC";
    // The three pairs are one UTF-8 sequence and decode to a single character, so hexInputToText
    // reads the bytes as UTF-8.
    QTest::newRow("utf-8 pairs") << "E6 B5 8B" << "E6 B5 8B" << QString::fromUtf8("测");
    // Only the text form drops the zero byte; the normalised hex keeps "00".
    QTest::newRow("00 pairs dropped") << "41 00 42" << "41 00 42" << "AB";
    QTest::newRow("empty") << "   " << "" << "";
}

void TestDeviceListConsole::hexNormalisation()
{
    QFETCH(QString, typed);
    QFETCH(QString, normalised);
    QFETCH(QString, asText);
    QCOMPARE(SendCmdDlg::normalizeHexCommand(typed), normalised);
    // hexInputToText is fed the expected normalised string, not normalizeHexCommand's output, so a
    // failure points at one function.
    QCOMPARE(SendCmdDlg::hexInputToText(normalised), asText);
}

void TestDeviceListConsole::framingOnTheWire_data()
{
    QTest::addColumn<bool>("hex");
    QTest::addColumn<bool>("framing");
    QTest::addColumn<bool>("headTail");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QString>("line");
    // "1 23" normalises to bytes 12 30; with '@' added the payload is 40 12 30, framed as 7E 01 30
    // 30 30 30 40 12 30 3B 03. The log shows 0x12 as "<DC2>" followed by '0'.
    QTest::newRow("hex 1 23") << true << true << false << "1 23"
                              << QByteArray::fromHex("7E01303030304012303B03") << "<DC2>0";
    QTest::newRow("text gets @") << false << true << false << "QRYPSN" << frame7E01("@QRYPSN") << "QRYPSN";
    QTest::newRow("# kept and shown") << false << true << false << "#QRYPSN" << frame7E01("#QRYPSN") << "#QRYPSN";
    // With head and tail shown the log line is the whole frame, control bytes escaped in the same
    // way as escapeControlChars does.
    QTest::newRow("head and tail shown") << false << true << true << "QRYPSN" << frame7E01("@QRYPSN")
                                         << escapeControlChars(frame7E01("@QRYPSN"), true);
    // With framing off nothing is added: no '@', no frame, the typed bytes go out as they are.
    QTest::newRow("framing off: bytes as typed") << false << false << false << "@QRYPSN;" << QByteArray("@QRYPSN;")
                                                 << "@QRYPSN;";
}

void TestDeviceListConsole::framingOnTheWire()
{
    QFETCH(bool, hex);
    QFETCH(bool, framing);
    QFETCH(bool, headTail);
    QFETCH(QString, typed);
    QFETCH(QByteArray, wire);
    QFETCH(QString, line);
    DeviceConsole console;
    QVERIFY(console.start(QStringLiteral("CON0001")));
    SendCmdDlg *dialog = console.dialog;
    devtest::LoggedInScanner &scanner = console.scanner;
    ConsoleUi ui(dialog);
    ui.option("chkHexSend")->setChecked(hex);
    ui.option("chkDataPacket")->setChecked(framing);
    ui.option("chkHeadTail")->setChecked(headTail);
    ui.sendText(typed);
    QVERIFY(!dialog->records().isEmpty());
    // These checks come right after the click with no wait, so the first record must be the
    // outgoing request, already framed as sent.
    QCOMPARE(dialog->records().first().data, wire);
    QCOMPARE(ui.lines().value(0), line);
    // The kit sends only frames that hold a command: the hex row's two bytes stop there.
    if (framing && !hex) {
        // The device took exactly that frame.
        const QByteArray payload = wire.mid(6, wire.size() - 8);
        // mid(6, size - 8) strips the six-byte head (7E 01 "0000") and the two-byte tail (";" 03):
        // for "@QRYPSN" that is mid(6, 7).
        QVERIFY(QTest::qWaitFor([&] { return scanner.payloads().contains(payload); }, zdtest::kHangBoundMs));
    }
}

void TestDeviceListConsole::hexInputTakesOnlyHex()
{
    DeviceConsole console;
    QVERIFY(console.start(QStringLiteral("CON0002")));
    SendCmdDlg *dialog = console.dialog;
    devtest::LoggedInScanner &scanner = console.scanner;
    dialog->show();
    ConsoleUi ui(dialog);
    ui.sendText(QStringLiteral("QRYPSN"));   // a text command enters the history
    // Two records: the request and the device's reply.
    QVERIFY(waitRecords(dialog, 2));

    ui.type(QStringLiteral("AB"));
    ui.option("chkHexSend")->setChecked(true);
    // Switching hex on converts the text already typed into its hex bytes: "AB" becomes "41 42".
    QCOMPARE(ui.line->text(), QStringLiteral("41 42"));
    ui.line->clear();
    ui.line->setFocus();
    QTest::keyClicks(ui.line, QStringLiteral("4G z1"));
    // Typing filters key by key: G and z are dropped, digits and spaces stay.
    QCOMPARE(ui.line->text(), QStringLiteral("4 1"));
    // Pasted text is held to the same rule.
    ui.line->clear();
    QApplication::clipboard()->setText(QStringLiteral("4G"));
    ui.line->paste();
    // Unlike typing, a paste with any non-hex character is refused whole; "0a 1" below goes in
    // unchanged, lower case and odd digit included.
    QCOMPARE(ui.line->text(), QString());
    QApplication::clipboard()->setText(QStringLiteral("0a 1"));
    ui.line->paste();
    QCOMPARE(ui.line->text(), QStringLiteral("0a 1"));

    // Leaving the field completes an odd last digit.
    ui.line->setText(QStringLiteral("01 02 3"));
    ui.line->setFocus();
    ui.send->setFocus();
    // Completion here puts the 0 before the lone digit, 3 becomes 03, unlike normalizeHexCommand,
    // which turns "1 23" into "12 30". QTRY because the focus change may be handled after the
    // calls return.
    QTRY_COMPARE(ui.line->text(), QStringLiteral("01 02 03"));

    // A text command from the history is refused in hex mode: nothing sent.
    scanner.scanner.device()->clearReceivedFrames();
    const int before = dialog->records().size();
    // Picking a history entry puts its text into the line even while hex input is on.
    ui.box->setCurrentIndex(ui.box->findText(QStringLiteral("QRYPSN")));
    QCOMPARE(ui.line->text(), QStringLiteral("QRYPSN"));
    ui.send->click();
    QCOMPARE(dialog->records().size(), before);
    QVERIFY(toastTexts(dialog).contains(key("#IDS_HexInputInvalid")));
    // The marker goes through after the click; if the refused send had queued anything, it would
    // appear in the payloads before it.
    QVERIFY(devtest::exchangeMarker(scanner.model));
    QCOMPARE(devtest::beforeMarker(scanner.payloads()), QList<QByteArray>());
}

void TestDeviceListConsole::historyRulesAndUtf8File()
{
    devtest::LoggedInScanner scanner;
    QVERIFY(scanner.start(QStringLiteral("CON0003"), {}));
    QPointer<ZDDeviceConnector> connection(scanner.connector.get());
    const QString wide = QString::fromUtf8("QRY测试é");
    {
        SendCmdDlg dialog(connection);
        // The dialog lives on the stack, so closing must not delete it.
        dialog.setAttribute(Qt::WA_DeleteOnClose, false);
        ConsoleUi ui(&dialog);
        // A blank command is neither stored in the history nor sent.
        ui.sendText(QStringLiteral("   "));
        QVERIFY(dialog.history().isEmpty());
        QVERIFY(dialog.records().isEmpty());
        for (int i = 1; i <= 12; ++i)
            ui.sendText(QStringLiteral("CMD%1").arg(i));
        // Twelve sends keep eleven entries, newest first; CMD1, the oldest, is the one dropped.
        QCOMPARE(dialog.history().size(), 11);
        QCOMPARE(dialog.history().first(), QStringLiteral("CMD12"));
        QVERIFY(!dialog.history().contains(QStringLiteral("CMD1")));
        // Sending an entry again moves it to the front instead of adding a second copy, and the
        // combo box follows the same order.
        ui.sendText(QStringLiteral("CMD5"));
        QCOMPARE(dialog.history().first(), QStringLiteral("CMD5"));
        QCOMPARE(dialog.history().count(QStringLiteral("CMD5")), 1);
        QCOMPARE(ui.box->findText(QStringLiteral("CMD5")), 0);
        QCOMPARE(ui.box->itemText(1), QStringLiteral("CMD12"));
        // Return in the command box sends. A typed key reaches the box, the line edit's focus
        // proxy, which hands it on to the line edit without its event filters.
        ui.type(wide);
        QTest::keyClick(ui.box, Qt::Key_Return);
        QCOMPARE(dialog.history().first(), wide);
    }
    // Read after the block, so the history file is written by the time the first dialog is
    // destroyed.
    QFile file(SendCmdDlg::historyFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> stored = file.readAll().split('\n');
    QCOMPARE(stored.first(), wide.toUtf8());
    // split('\n') on 11 lines that each end in '\n' gives 12 pieces, the last one empty.
    QCOMPARE(stored.size(), 12);   // 11 entries, each followed by a line end
    file.close();

    // A new console loads the history from that file, the UTF-8 entry first.
    SendCmdDlg again(connection);
    again.setAttribute(Qt::WA_DeleteOnClose, false);
    QVERIFY(!again.history().isEmpty());
    QCOMPARE(again.history().first(), wide);
    QCOMPARE(again.findChild<QComboBox *>(QStringLiteral("cmdBox"))->itemText(0), wide);
}

void TestDeviceListConsole::recordsBoundedAndRedisplayed()
{
    // No connection is needed: received data is fed straight into OnBarcodeReceived.
    SendCmdDlg dialog(QPointer<ZDDeviceConnector>{});
    dialog.setAttribute(Qt::WA_DeleteOnClose, false);
    ConsoleUi ui(&dialog);
    for (int i = 0; i < 60; ++i)
        dialog.OnBarcodeReceived(QByteArray("line ") + QByteArray::number(i));
    // Records keep the newest 51 of 60 lines, yet the view still shows all 60 until something
    // rebuilds it.
    QCOMPARE(dialog.records().size(), 51);
    QCOMPARE(ui.lines().size(), 60);
    ui.option("chkShowTags")->setChecked(true);
    const QStringList shown = ui.lines();
    QCOMPARE(shown.size(), 51);
    QCOMPARE(shown.first(), QStringLiteral("Response: line 9"));
    ui.option("chkHexDisplay")->setChecked(true);
    QCOMPARE(ui.lines().last(), QStringLiteral("Response: 6C 69 6E 65 20 35 39"));
    dialog.findChild<QPushButton *>(QStringLiteral("btnClear"))->click();
    QVERIFY(dialog.records().isEmpty());
    QVERIFY(ui.lines().isEmpty());
}

void TestDeviceListConsole::atlstaKeepsTheFirstSavedTimeout()
{
    DeviceConsole console;
    QVERIFY(console.start(QStringLiteral("CON0004")));
    SendCmdDlg *dialog = console.dialog;
    ZDDeviceConnector *connection = console.scanner.connector.get();
    // setTimeOut_7E01 returns the value it replaces, so passing 0 is how these tests read the
    // current time-out.
    const int original = connection->setTimeOut_7E01(0);
    QVERIFY(original > 0 && original != 180000);
    ConsoleUi ui(dialog);
    ui.sendText(QStringLiteral("ATLSTA"));
    // 180000 ms is the 180 s time-out ATLSTA puts on the connection.
    QCOMPARE(connection->setTimeOut_7E01(0), 180000);
    ui.sendText(QStringLiteral("ATLSTA"));
    QCOMPARE(connection->setTimeOut_7E01(0), 180000);
    // The second ATLSTA does not save again, so the value kept for restoring is still the one from
    // before the first.
    QCOMPARE(dialog->savedReplyTimeout(), original);
    ui.sendText(QStringLiteral("QRYPSN"));
    // The next command that is not ATLSTA puts the saved time-out back.
    QCOMPARE(connection->setTimeOut_7E01(0), original);
}

// A device-mode console works on its caller's connection, which stays with the editor when the
// console closes: what the console changed on it goes back first. A reply time-out left at
// ATLSTA's 180 s would hold every later command of the editor that long on a silent device, and a
// device left in client mode would take the editor's commands as text lines.
void TestDeviceListConsole::deviceModeCloseHandsTheConnectionBack()
{
    DeviceConsole console;
    QVERIFY(console.start(QStringLiteral("CON0009")));
    ZDDeviceConnector *connection = console.scanner.connector.get();
    zdsim::SimulatedDevice *device = console.scanner.scanner.device();
    // Reading replaced the value, so it is written back at once, before the console sends
    // anything.
    const int original = connection->setTimeOut_7E01(0);
    connection->setTimeOut_7E01(original);
    ConsoleUi(console.dialog).sendText(QStringLiteral("ATLSTA"));
    // Still 180000 right before closing, so the check after close shows the restore comes from the
    // close itself.
    QCOMPARE(connection->setTimeOut_7E01(180000), 180000);
    console.dialog->close();
    QTRY_VERIFY(!console.guard);
    QCOMPARE(connection->setTimeOut_7E01(original), original);

    // A second console on the same connection checks that leaving client mode is sent on close.
    auto *again = new SendCmdDlg(QPointer<ZDDeviceConnector>(connection));
    QPointer<SendCmdDlg> guard(again);
    ConsoleUi(again).sendText(QStringLiteral("CLIENA1"));
    QTRY_VERIFY_WITH_TIMEOUT(again->isClientMode(), zdtest::kHangBoundMs);
    again->close();
    QTRY_VERIFY(!guard);
    // Closing sends "exit\n" to the device, and afterwards a framed 7E01 command on the same model
    // is acknowledged again.
    QTRY_COMPARE_WITH_TIMEOUT(device->clientLines(), QList<QByteArray>{"exit\n"}, zdtest::kHangBoundMs);
    QVERIFY(connection->isConnected());
    QByteArray reply;
    QCOMPARE(console.scanner.model->sendCmd(Protocol_7E01, QStringLiteral("@QRYPSN"), reply, QByteArray(), nullptr, zdtest::kHangBoundMs),
             DataResult_ACK);
}

void TestDeviceListConsole::clientModeOnARawConnection()
{
    devtest::SimScanner scanner;
    QVERIFY(scanner.start(QStringLiteral("CON0005")));
    ZDDeviceConnector connection;
    ZDDeviceInfoMap info = scanner.info;
    // With "Device Type" in the info the connection is raw, which the console reports as not a
    // network device.
    info.insert(QStringLiteral("Device Type"), QStringLiteral("COM"));   // shown raw
    connection.setDeviceInfo(scanner.id, info);
    QVERIFY(connection.connectDevice(false));
    QVERIFY(QTest::qWaitFor([&] { return connection.isConnected(); }, zdtest::kHangBoundMs));
    QVERIFY(connection.deviceCommand()->start(false, true));
    zdsim::SimulatedDevice *device = scanner.device();

    auto *dialog = new SendCmdDlg(QPointer<ZDDeviceConnector>(&connection));
    CloseAtEnd closeAtEnd{dialog};
    dialog->show();
    ConsoleUi ui(dialog);
    QVERIFY(!dialog->isNetworkDevice());

    // Pushed bytes of such a connection are logged as they come.
    device->pushRaw("raw\x01push");
    QVERIFY(waitRecords(dialog, 1));
    // Bytes pushed by the device are logged as one Pushed record, the 0x01 byte included, with no
    // parsing.
    QCOMPARE(dialog->records().last().type, int(CmdLogRecord::Pushed));
    QCOMPARE(dialog->records().last().data, QByteArray("raw\x01push"));

    ui.sendText(QStringLiteral("clienA1"));   // not the exact code: no client mode
    // Three records: the push, the request and its reply. The wrong-case code does not switch
    // modes.
    QVERIFY(waitRecords(dialog, 3));
    QVERIFY(!dialog->isClientMode());
    ui.sendText(QStringLiteral("CLIENA1"));
    QTRY_VERIFY_WITH_TIMEOUT(dialog->isClientMode(), zdtest::kHangBoundMs);
    // In client mode the hex input option is hidden.
    QVERIFY(ui.option("chkHexSend")->isHidden());
    device->clearReceivedFrames();

    ui.sendText(QStringLiteral("hello"));
    // The device's echo comes back as a Pushed record ending in CRLF.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->records().isEmpty() && dialog->records().last().data == "hello\r\n", zdtest::kHangBoundMs);
    QCOMPARE(dialog->records().last().type, int(CmdLogRecord::Pushed));
    ui.sendText(QStringLiteral("EXIT"));
    QVERIFY(dialog->isClientMode());
    ui.sendText(QStringLiteral("exit"));
    // Only the lower-case "exit" leaves client mode, and it does so at once: no waiting is needed
    // here.
    QVERIFY(!dialog->isClientMode());
    QVERIFY(!ui.option("chkHexSend")->isHidden());
    QTRY_COMPARE_WITH_TIMEOUT(device->clientLines(),
                              (QList<QByteArray>{"hello\r", "EXIT\r", "exit\r"}), zdtest::kHangBoundMs);
    QVERIFY(device->receivedFrames().isEmpty());   // lines, never frames

    // Device mode leaves the connection open when it closes.
    dialog->close();
    QTRY_VERIFY(!closeAtEnd.guard);
    QVERIFY(connection.isConnected());
    // The connection belongs to this test, so the test closes it.
    connection.disconnectDeviceEx();
}

void TestDeviceListConsole::networkPushesGoThroughTheParser()
{
    DeviceConsole console;
    QVERIFY(console.start(QStringLiteral("CON0006")));
    SendCmdDlg *dialog = console.dialog;
    devtest::LoggedInScanner &scanner = console.scanner;
    QVERIFY(dialog->isNetworkDevice());
    QVERIFY(dialog->findChild<BarcodeParse *>());
    // A framed message with no result (a clear message): no line.
    const auto framed = [](quint16 type, const QByteArray &payload) {
        // Header: "QOMRAX", a two-byte big-endian type, a four-byte big-endian payload length,
        // then the payload; for "{}" the length bytes are 00 00 00 02.
        QByteArray frame("QOMRAX");
        frame.append(char(type >> 8)).append(char(type & 0xFF));
        const quint32 n = quint32(payload.size());
        frame.append(char(n >> 24)).append(char(n >> 16)).append(char(n >> 8)).append(char(n));
        return frame + payload;
    };
    // This message holds no result and must add no record; the size check below would fail if it
    // did.
    scanner.scanner.device()->pushRaw(framed(0xFF01, "{}"));
    // A result message with two decoded codes: one line per code, the data only.
    QByteArray payload("Total Barcode Length=6;Total Barcode Data=012345;");
    for (const QByteArray &data : {QByteArray("0123456789"), QByteArray("\xE6\xB5\x8B-2")}) {
        const QByteArray body = "Barcode Symbology ID=21;Barcode Time=12;Barcode Data=" + data + ";";
        // Each code block is 10 21 00, a two-byte big-endian body length, then the body; the size
        // argument keeps the NUL byte, which the char pointer constructor would stop at. The first
        // body is 64 bytes, so its length bytes are 00 40.
        payload += QByteArray("\x10\x21\x00", 3) + char(body.size() >> 8) + char(body.size() & 0xFF) + body;
    }
    scanner.scanner.device()->pushRaw(framed(0x1021, payload));
    // Two records, one per code, holding only each Barcode Data value; the total fields at the
    // start give no record.
    QTRY_COMPARE(dialog->records().size(), 2);
    QCOMPARE(dialog->records().at(0).data, QByteArray("0123456789"));
    QCOMPARE(dialog->records().at(1).data, QByteArray("\xE6\xB5\x8B-2"));
}

// A device-mode console closed while its command's reply is on the way: the late result finds no
// console and is dropped; the connection stays.
void TestDeviceListConsole::closedWhileAwaitingReply()
{
    DeviceConsole console;
    QVERIFY(console.start(QStringLiteral("CON0008")));
    zdsim::SimulatedDevice *device = console.scanner.scanner.device();
    device->setLateReplyMs(400);
    device->setFailure(zdsim::SimulatedDevice::Failure::LateReply);
    ConsoleUi ui(console.dialog);
    ui.sendText(QStringLiteral("QRYPSN"));
    // The request has reached the device before the close, so its reply is still on the way.
    QTRY_VERIFY(console.scanner.scanner.payloads().contains("@QRYPSN"));
    QCOMPARE(console.dialog->records().size(), 1); // the request only
    console.dialog->close();
    QTRY_VERIFY(!console.guard);
    // Queued behind the request, the marker is answered only after the late reply was handed on.
    QVERIFY(devtest::exchangeMarker(console.scanner.model));
    QVERIFY(console.scanner.connector->isConnected());
}

void TestDeviceListConsole::logFileUtf8WithBomAndCrLf()
{
    SendCmdDlg dialog(QPointer<ZDDeviceConnector>{});
    dialog.setAttribute(Qt::WA_DeleteOnClose, false);
    // A null connection again: two lines are fed in directly to be saved.
    dialog.OnBarcodeReceived(QByteArray("first"));
    dialog.OnBarcodeReceived(QString::fromUtf8("zweite Zeile äö 测").toUtf8());
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QString startedIn;
    // The stub stands in for the save dialog, records the folder it would start in, and returns a
    // name without an extension.
    fileDialogCalls().saveFile = [&](QWidget *, const QString &, const QString &dir, const QString &) {
        startedIn = dir;
        return folder.filePath(QStringLiteral("console"));
    };
    dialog.findChild<QPushButton *>(QStringLiteral("btnSave"))->click();
    // With no folder saved yet the dialog starts in the home folder.
    QCOMPARE(startedIn, QDir::homePath());
    QFile file(folder.filePath(QStringLiteral("console.txt")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The console adds ".txt" to the chosen name, writes a UTF-8 byte order mark, and ends each
    // line with CRLF.
    QCOMPARE(file.readAll(), QByteArray("\xEF\xBB\xBF") + "first\r\n"
                                 + QString::fromUtf8("zweite Zeile äö 测").toUtf8() + "\r\n");
    // The folder of the saved file is remembered in the settings, as a canonical path.
    QCOMPARE(ZDSettings::instance()->value(QStringLiteral("dir"), QStringLiteral("send_cmd")).toString(),
             QFileInfo(folder.path()).canonicalFilePath());
    QVERIFY(!m_main->frame.overlayShown);

    // A file that cannot be written: a toast naming it, nothing stored.
    fileDialogCalls().saveFile = [&](QWidget *, const QString &, const QString &, const QString &) {
        // The subfolder does not exist, so the file cannot be created.
        return folder.filePath(QStringLiteral("missing/console.txt"));
    };
    dialog.findChild<QPushButton *>(QStringLiteral("btnSave"))->click();
    // The failure toast goes to the console, not the main frame, and names the path that failed.
    QVERIFY(toastTexts(&dialog).contains(
        fileFailureText(QStringLiteral("#IDS_SaveFile_Failed"), folder.filePath(QStringLiteral("missing/console.txt")))));
    QVERIFY(!m_main->frame.overlayShown);
}

void TestDeviceListConsole::portModeKitKeyClosesClientModeWithExit()
{
    devtest::SimScanner scanner;
    ZDDeviceInfoMap extra;
    extra.insert(QStringLiteral("Product Name"), QStringLiteral("SIMCON"));
    // The product name becomes part of the port key checked below.
    QVERIFY(scanner.start(QStringLiteral("CON0007"), extra));
    zdsim::SimulatedDevice *device = scanner.device();
    auto dialog = std::make_unique<SendCmdDlg>();
    ConsoleUi ui(dialog.get());
    auto *ports = dialog->findChild<ZDComboBoxCOM *>(QStringLiteral("portBox"));
    const QString portKey = QStringLiteral("127.0.0.1_SIMCON(CON0007)");
    ports->refreshPorts();
    // If the key is missing the failure message lists every port text, built by a lambda that runs
    // at once.
    QVERIFY2(ports->findText(portKey) >= 0, qPrintable(QStringList([&] {
                 QStringList all;
                 for (int i = 0; i < ports->count(); ++i)
                     all << ports->itemText(i);
                 return all;
             }()).join(QLatin1Char(','))));
    ports->setCurrentIndex(ports->findText(portKey));
    QVERIFY(!ports->isSerialPort());
    // A kit port is not a serial port, so the baud box stays off, and Send stays off until a port
    // is opened.
    QVERIFY(!dialog->findChild<QComboBox *>(QStringLiteral("baudBox"))->isEnabled());
    QVERIFY(!ui.send->isEnabled());
    dialog->findChild<QPushButton *>(QStringLiteral("btnOpenCom"))->click();
    QVERIFY(dialog->isPortOpen());
    QVERIFY(dialog->isNetworkDevice());
    QVERIFY(ui.send->isEnabled());
    // While a port is open the port box is locked.
    QVERIFY(!ports->isEnabled());

    ui.sendText(QStringLiteral("CLIENA1"));
    QTRY_VERIFY_WITH_TIMEOUT(dialog->isClientMode(), zdtest::kHangBoundMs);
    // Kept as a QPointer so the test can see the connection deleted after the console is rejected.
    QPointer<ZDDeviceConnector> connection = dialog->connection();
    dialog->reject();
    // Either the port is reported closed or its connection is already gone.
    QVERIFY(!dialog->isPortOpen() || !dialog->connection());
    // Sent before the link closed; the device's own thread records it when it reads it.
    QTRY_COMPARE_WITH_TIMEOUT(device->clientLines().value(0), QByteArray("exit\n"), zdtest::kHangBoundMs);
    QTRY_COMPARE_WITH_TIMEOUT(device->connectionCount(), 0, zdtest::kHangBoundMs);
    QTRY_VERIFY(!connection);
}

void TestDeviceListConsole::portModeSerialOpenSendReboot()
{
    ZD_REQUIRE_TEMP_COM_DIR();
    // The pseudo-terminal shows up in the COM folder as COM7, which is listed first below.
    zdsim::SimPtyDevice device(comFolder(), 7);
    QVERIFY(device.start());
    device.setLine(115200, false);
    auto dialog = std::make_unique<SendCmdDlg>();
    ConsoleUi ui(dialog.get());
    auto *ports = dialog->findChild<ZDComboBoxCOM *>(QStringLiteral("portBox"));
    ports->refreshPorts();
    QCOMPARE(ports->itemText(0), QStringLiteral("COM7"));
    QVERIFY(ports->isSerialPort(0));
    ports->setCurrentIndex(0);
    QCOMPARE(ports->toolTip(), QStringLiteral("COM7")); // the whole port, however wide
    QVERIFY(dialog->findChild<QComboBox *>(QStringLiteral("baudBox"))->isEnabled());
    dialog->findChild<QPushButton *>(QStringLiteral("btnOpenCom"))->click();
    QVERIFY(dialog->isPortOpen());
    QVERIFY(!dialog->isNetworkDevice());
    // The firmware button is shown in serial port mode.
    QVERIFY(dialog->findChild<QPushButton *>(QStringLiteral("btnFirmware"))->isVisibleTo(dialog.get()));

    ui.sendText(QStringLiteral("QRYPSN"));
    QVERIFY(waitRecords(dialog.get(), 2));
    // Record 1 is the device's reply, holding its serial number.
    QCOMPARE(dialog->records().at(1).type, int(CmdLogRecord::Reply));
    QVERIFY(dialog->records().at(1).data.contains("SIM0001"));

    ui.sendText(QStringLiteral("reboot"));
    // The flag is set during the send, before the port closes.
    QCOMPARE(qApp->property("SendRebootCmd").toInt(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isPortOpen(), zdtest::kHangBoundMs);
    QVERIFY(!dialog->connection());
    // After the reboot the link drops; the port closes, the main frame shows the disconnect toast,
    // the port box is usable again and Send is off.
    QVERIFY(toastTexts(&m_main->frame).contains(key("#IDS_DeviceUnconnect")));
    QVERIFY(ports->isEnabled());
    QVERIFY(!ui.send->isEnabled());
}

void TestDeviceListConsole::portModeRefusedSettings()
{
    ZD_REQUIRE_TEMP_COM_DIR();
    zdsim::SimPtyDevice device(comFolder(), 8);
    QVERIFY(device.start());
    auto dialog = std::make_unique<SendCmdDlg>();
    dialog->findChild<QComboBox *>(QStringLiteral("stopBitsBox"))->setCurrentIndex(1);   // 1.5 with 8 data bits
    openPortNamed(dialog.get(), QStringLiteral("COM8"));
    QVERIFY(!dialog->isPortOpen());
    QVERIFY(!dialog->connection());
    // The refused settings leave the port closed, with no connection, and the error toast goes to
    // the console.
    QVERIFY(toastTexts(dialog.get()).contains(key("#IDS_ERRORCOM")));
}

void TestDeviceListConsole::portModeLinkLostDuringFirmware()
{
    ZD_REQUIRE_TEMP_COM_DIR();
    zdsim::SimPtyDevice device(comFolder(), 9);
    QVERIFY(device.start());
    device.setLine(115200, false);
    auto dialog = std::make_unique<SendCmdDlg>();
    openPortNamed(dialog.get(), QStringLiteral("COM9"));
    QVERIFY(dialog->isPortOpen());
    QPointer<ZDDeviceConnector> connection = dialog->connection();

    bool stillOpenWhileRunning = false;
    bool sawDialog = false;
    // The handler runs while the firmware dialog is modal; click() below returns only after it, so
    // the checks after the click see its results.
    widgettest::whenModal<FirmwareUpgradeWidget>([&](FirmwareUpgradeWidget *firmware) {
        sawDialog = true;
        QCOMPARE(firmware->connector(), connection);
        QVERIFY(firmware->findChild<QTextEdit *>(QStringLiteral("edit_info"))->isHidden());   // opened connected
        device.vanish();
        const bool lost = QTest::qWaitFor([&] { return !connection || !connection->isConnected(); }, zdtest::kHangBoundMs);
        QVERIFY(lost);
        // While the firmware dialog runs, the lost link does not close the port yet; the port
        // closes after the dialog ends.
        stillOpenWhileRunning = dialog->isPortOpen();
        firmware->reject();
    });
    dialog->findChild<QPushButton *>(QStringLiteral("btnFirmware"))->click();
    QVERIFY(sawDialog);
    QVERIFY(stillOpenWhileRunning);
    QVERIFY(!dialog->isPortOpen());
    // Once the firmware dialog is closed, the port is closed and the disconnect toast is on the
    // main frame.
    QVERIFY(toastTexts(&m_main->frame).contains(key("#IDS_DeviceUnconnect")));
}

// QTEST_MAIN creates the application and runs the slots. The .moc include is needed because the
// Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(TestDeviceListConsole)
#include "tst_devicelist_console.moc"
