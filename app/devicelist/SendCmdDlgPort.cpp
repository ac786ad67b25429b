// The console's port mode: the port panel, opening and closing its own connection, a lost link
// and the firmware upgrade started from the panel.

#include "SendCmdDlg.h"

#include "base/ZDI18nUtil.h"
#include "device/ZDDeviceCommand.h"
#include "device/ZDDeviceConnector.h"
#include "devicelist/DeviceListHooks.h"
#include "widgets/MainFrameHandle.h"
#include "widgets/StyleConstants.h"
#include "widgets/ToastLabel.h"

#include <QComboBox>
#include <QEventLoop>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace {

constexpr int kToastMs = 3000;
// How long closing waits for "exit" to reach the device before the link goes.
constexpr int kExitLineWaitMs = 3000;
constexpr int kFieldWidth = 160;

QString keyText(const char *key)
{
    return translateText(QString::fromLatin1(key));
}

// The worker reports the closing line's send here; the waiter's name change ends the wait.
int exitLineSent(bool, const QByteArray &, QPointer<QObject> receiver, const QVariant &)
{
    // The receiver is the stack waiter of sendExitLine. Once that call has returned on its
    // time-out, the waiter is gone, so a late report finds it null and returns -1. Renaming from
    // the empty default name to "sent" emits objectNameChanged, which quits the waiting loop.
    if (!receiver)
        return -1;
    receiver->setObjectName(QStringLiteral("sent"));
    return 0;
}

} // namespace

// Rows 0 to 4 hold a label and a box, the open button sits in row 5 and the hidden firmware button
// in row 7. The stretch on row 8 keeps the rows at the top.
QWidget *SendCmdDlg::buildPortPanel()
{
    auto *panel = new QWidget(contentWidget);
    panel->setObjectName(QStringLiteral("portPanel"));
    auto *grid = new QGridLayout(panel);
    grid->setSpacing(8);
    grid->setContentsMargins(10, 10, 10, 10);

    // Every box gets the dialog as its event filter. Only the serial settings' labels and boxes
    // join m_serialWidgets, so the port row stays out of that list.
    auto addRow = [&](int row, const QString &label, QComboBox *box, const char *name, bool serial) {
        auto *text = new QLabel(label, panel);
        box->setObjectName(QString::fromLatin1(name));
        box->setFixedWidth(kFieldWidth);
        box->installEventFilter(this);
        grid->addWidget(text, row, 0);
        grid->addWidget(box, row, 1);
        if (serial)
            m_serialWidgets << text << box;
    };
    m_portBox = new ZDComboBoxCOM(panel);
    addRow(0, keyText("#IDS_COMPort"), m_portBox, "portBox", false);

    m_baudBox = new QComboBox(panel);
    // Each item's data is the rate as an integer, which openPort hands to connectSerial; 115200 is
    // picked by its text.
    for (int baud : {110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 57600, 115200, 128000, 192000,
                     256000, 320000, 384000, 512000, 576000, 921600})
        m_baudBox->addItem(QString::number(baud), baud);
    m_baudBox->setCurrentText(QStringLiteral("115200"));
    addRow(1, keyText("#ID_FRDTEXT_232BAD") + QLatin1Char(':'), m_baudBox, "baudBox", true);

    m_dataBitsBox = new QComboBox(panel);
    for (int bits : {5, 6, 7, 8})
        m_dataBitsBox->addItem(QString::number(bits), bits);
    m_dataBitsBox->setCurrentText(QStringLiteral("8"));
    addRow(2, keyText("#IDS_DATABITS") + QLatin1Char(':'), m_dataBitsBox, "dataBitsBox", true);

    m_parityBox = new QComboBox(panel);
    const char *parities[] = {"#IDS_PARITYBITSNON", "#IDS_PARITYBITSODD", "#IDS_PARITYBITSEVEN",
                              "#IDS_PARITYBITSMARK", "#IDS_PARITYBITSSPACE"};
    // The data is the index, 0 for none through 4 for space, in the order of the key list;
    // openPort passes it to connectSerial as a byte. The stop-bit items below likewise carry 0, 1
    // and 2 for 1, 1.5 and 2.
    for (int i = 0; i < 5; ++i)
        m_parityBox->addItem(keyText(parities[i]), i);
    addRow(3, keyText("#IDS_PARITYBITS") + QLatin1Char(':'), m_parityBox, "parityBox", true);

    m_stopBitsBox = new QComboBox(panel);
    m_stopBitsBox->addItem(QStringLiteral("1"), 0);
    m_stopBitsBox->addItem(QStringLiteral("1.5"), 1);
    m_stopBitsBox->addItem(QStringLiteral("2"), 2);
    addRow(4, keyText("#IDS_PSTOPBITS") + QLatin1Char(':'), m_stopBitsBox, "stopBitsBox", true);

    m_btnOpen = new QPushButton(keyText("#IDS_OPENCOM"), panel);
    m_btnOpen->setObjectName(QStringLiteral("btnOpenCom"));
    m_btnOpen->setStyleSheet(GrayButtonStyle);
    m_btnOpen->setFixedSize(kFieldWidth, 30);
    grid->addWidget(m_btnOpen, 5, 1);
    m_btnFirmware = new QPushButton(keyText("#IDS_FirmwareUpgrade"), panel);
    m_btnFirmware->setObjectName(QStringLiteral("btnFirmware"));
    m_btnFirmware->setStyleSheet(GrayButtonStyle);
    m_btnFirmware->setFixedSize(kFieldWidth, 30);
    m_btnFirmware->hide();
    grid->addWidget(m_btnFirmware, 7, 1);
    grid->setRowStretch(8, 1);

    // The list is filled before the signals are connected. After that, each change of item
    // re-reports whether the item is serial, for example true for "COM3" and false for a kit port
    // key.
    m_portBox->refreshPorts();
    connect(m_portBox, &ZDComboBoxCOM::signalEnable, this, &SendCmdDlg::slotEnable);
    connect(m_portBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this] { slotEnable(m_portBox->isSerialPort()); });
    connect(m_btnOpen, &QPushButton::clicked, this, &SendCmdDlg::onBtnOpenClicked);
    connect(m_btnFirmware, &QPushButton::clicked, this, &SendCmdDlg::onBtnFirmwareClicked);
    return panel;
}

// m_portOpen is the flag that onBtnOpenClicked and onConnectionLost test. Send, save and clear
// work only while the port is open. Without a port panel (m_portBox null) nothing more changes.
// Otherwise the port box is locked while open, so the chosen item matches the live link, and the
// firmware button shows only then.
void SendCmdDlg::setPanelOpen(bool open)
{
    m_portOpen = open;
    for (QPushButton *button : {m_btnSend, m_btnSave, m_btnClear})
        button->setEnabled(open);
    if (!m_portBox)
        return;
    m_portBox->setEnabled(!open);
    slotEnable(m_portBox->isSerialPort());
    m_btnFirmware->setVisible(open);
    m_btnOpen->setText(keyText(open ? "#IDS_CLOSECOM" : "#IDS_OPENCOM"));
}

void SendCmdDlg::onBtnOpenClicked()
{
    if (m_portOpen)
        closePort();
    else
        openPort();
}

bool SendCmdDlg::openPort()
{
    m_networkDevice = false;
    // The connector has no parent, so m_connection is its only handle until releaseOwnedConnection
    // or onConnectionLost disconnects it and calls deleteLater. deviceConnectChanged is linked
    // before any connect attempt.
    auto *connection = new ZDDeviceConnector(nullptr);
    m_connection = connection;
    connect(connection, &ZDDeviceConnector::deviceConnectChanged, this, &SendCmdDlg::onDeviceConnectChanged);

    const QString text = m_portBox->currentText();
    bool ok = false;
    // Serial example with the defaults: "COM7" becomes "7", and connectSerial gets port 7, rate
    // 115200, 8 data bits, stop-bit data 0 and parity data 0. A kit key counts as a network device
    // unless it starts with DataPipe or HidPos. An empty non-serial text leaves ok false.
    if (m_portBox->isSerialPort()) {
        QString number = text;
        number.remove(QStringLiteral("COM"));
        connection->setDeviceInfo(number, {{QStringLiteral("Device Type"), QStringLiteral("COM")}});
        ok = connection->connectSerial(ushort(number.toUInt()), m_baudBox->currentData().toUInt(),
                                       uchar(m_dataBitsBox->currentData().toUInt()),
                                       uchar(m_stopBitsBox->currentData().toUInt()),
                                       uchar(m_parityBox->currentData().toUInt()));
    } else if (!text.isEmpty()) {
        connection->setDeviceInfo(text, {});
        ok = connection->connectByPortKey(text);
        m_networkDevice = !text.startsWith(QLatin1String("DataPipe")) && !text.startsWith(QLatin1String("HidPos"));
    }
    // All signal links to the console are cut before deleteLater, so the failed connector can no
    // longer reach onDeviceConnectChanged. The panel stays closed and a toast is shown.
    if (!ok) {
        disconnect(connection, nullptr, this, nullptr);
        m_connection = nullptr;
        connection->deleteLater();
        ToastLabel::showToast(this, keyText("#IDS_ERRORCOM"), kToastMs, 12);
        return false;
    }
    // The command model is started, and pushed data linked, only after a successful connect, so
    // nothing is logged for a port that failed to open.
    if (QPointer<ZDDeviceCommand> model = connection->deviceCommand())
        model->start(false, true);
    connect(connection, &ZDDeviceConnector::barcodeReceived, this, &SendCmdDlg::OnBarcodeReceived);
    setPanelOpen(true);
    return true;
}

void SendCmdDlg::closePort()
{
    // In device mode releaseOwnedConnection returns at once because the console does not own the
    // connection; only the panel closes.
    releaseOwnedConnection();
    setPanelOpen(false);
}

void SendCmdDlg::releaseOwnedConnection()
{
    if (!m_ownsConnection || !m_connection)
        return;
    // The handle is cleared and the connect-state link cut before the link is closed. m_portOpen
    // is still true here, so otherwise the drop caused by the close would reach onConnectionLost
    // and show the lost-device toast.
    QPointer<ZDDeviceConnector> connection = m_connection;
    m_connection = nullptr;
    disconnect(connection, &ZDDeviceConnector::deviceConnectChanged, this, &SendCmdDlg::onDeviceConnectChanged);
    // The device leaves client mode on "exit": the line must be out before the link closes.
    if (m_clientMode)
        sendExitLine(connection);
    setClientMode(false);
    // Checked again because sendExitLine runs a nested event loop, during which the connector may
    // have been deleted.
    if (connection) {
        disconnect(connection, nullptr, this, nullptr);
        connection->disconnectDeviceEx();
        connection->deleteLater();
    }
}

void SendCmdDlg::sendExitLine(const QPointer<ZDDeviceConnector> &connection)
{
    // Returns at once when the link is down or when there is no command model or worker thread.
    // Otherwise the packet goes out with exitLineSent and a stack waiter. The local loop then runs
    // until the waiter is renamed or kExitLineWaitMs (3000 ms) pass, and GUI events are processed
    // meanwhile.
    QPointer<ZDDeviceCommand> model = connection ? connection->deviceCommand() : nullptr;
    if (!connection || !connection->isConnected() || !model || !model->workerThread())
        return;
    QObject waiter;
    QEventLoop loop;
    connect(&waiter, &QObject::objectNameChanged, &loop, &QEventLoop::quit);
    QTimer::singleShot(kExitLineWaitMs, &loop, &QEventLoop::quit);
    model->queueRawPacketWithCallback(QByteArrayLiteral("exit\n"), 0, &exitLineSent, &waiter, QVariant());
    loop.exec();
}

void SendCmdDlg::handBackConnection()
{
    // Works in device mode only. The exit line goes out before the time-out is restored. A saved
    // value of 0 means nothing was saved, and the value is reset to 0 so a repeated call restores
    // nothing twice. m_connection is checked again after the nested wait.
    if (m_ownsConnection || !m_connection)
        return;
    if (m_clientMode)
        sendExitLine(m_connection);
    setClientMode(false);
    if (m_savedReplyTimeout != 0 && m_connection)
        m_connection->setTimeOut_7E01(m_savedReplyTimeout);
    m_savedReplyTimeout = 0;
}

void SendCmdDlg::onDeviceConnectChanged(bool connected)
{
    // Only a drop matters. While the firmware dialog runs, a drop is only noted, because
    // onConnectionLost would delete the connector the dialog was handed.
    if (connected)
        return;
    if (m_firmwareDialogOpen) {
        m_linkLostDuringFirmware = true;  // handled when the dialog returns
        return;
    }
    onConnectionLost();
}

void SendCmdDlg::onConnectionLost()
{
    // The m_portOpen guard makes a second report, or one after an explicit close, do nothing. The
    // teardown matches releaseOwnedConnection but sends no exit line.
    if (!m_portOpen)
        return;
    if (m_connection) {
        QPointer<ZDDeviceConnector> connection = m_connection;
        m_connection = nullptr;
        disconnect(connection, nullptr, this, nullptr);
        connection->disconnectDeviceEx();
        connection->deleteLater();
    }
    setClientMode(false);
    setPanelOpen(false);
    showToast(keyText("#IDS_DeviceUnconnect"), kToastMs, 12);
}

void SendCmdDlg::onBtnFirmwareClicked()
{
    // The flag blocks a second dialog and defers link drops. self detects the console being
    // destroyed while the dialog runs; in that case no member is touched. When no runner is set,
    // the checks after it still run.
    if (m_firmwareDialogOpen || !m_connection)
        return;
    m_firmwareDialogOpen = true;
    m_linkLostDuringFirmware = false;
    QPointer<SendCmdDlg> self(this);
    if (FirmwareDialogRunner runFirmwareDialog = firmwareDialogRunner())
        runFirmwareDialog(m_connection, true);
    if (!self)
        return;
    m_firmwareDialogOpen = false;
    // A link lost while the dialog ran was left alone then: the panel must not show a dead port open.
    if (m_linkLostDuringFirmware || !m_connection || !m_connection->isConnected())
        onConnectionLost();
    m_linkLostDuringFirmware = false;
}
