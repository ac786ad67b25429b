#pragma once
// The command console: raw commands typed by an engineer go to one device, and everything that
// goes out and comes back (requests, replies, data the device pushes) is logged. It keeps a short
// history of typed commands in "history.cache" in the data root and can save its log as UTF-8.
//
// Two modes, chosen by the constructor. Port mode opens a connection of its own (a COM<n> link of
// the COM folder or a device the kit lists by port key) and closes it again; device mode works on
// a connection object the caller owns, leaves it open and deletes itself when closed. All traffic
// goes through the connection's command model: the console queues packets on the worker and
// takes results and pushed data as signals.
//
// Threads: GUI thread only. Results reach onSendResult on the GUI thread through the command
// model's queued result signal; a result for a console that is gone is dropped.

#include "SendCmdWidgets.h"

#include "widgets/NDialogEx.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QVariant>

#include <functional>

class BarcodeParse;
class LazyPlainTextEdit;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QPushButton;
class QWidget;
class ZDDeviceConnector;

class SendCmdDlg : public NDialogEx
{
    Q_OBJECT
public:
    // Port mode: callers run it modally and destroy it afterwards.
    explicit SendCmdDlg(QWidget *parent = nullptr);
    // Device mode on the caller's connection; deletes itself when closed.
    explicit SendCmdDlg(QPointer<ZDDeviceConnector> connection, QWidget *parent = nullptr);
    ~SendCmdDlg() override;

    QSize sizeHint() const override { return QSize(1200, 720); }

    // The result callback handed to the command model: -1 when the receiver is gone, else 0.
    static int onSendResult(bool ok, const QByteArray &reply, QPointer<QObject> receiver, const QVariant &userData);

    // Keeps at most 51 records (the oldest goes first) and shows the new one.
    void appendRecord(const CmdLogRecord &record);
    void showRecord(const CmdLogRecord &record);

    // A hex command without white space, an odd digit count padded with "0", in pairs: "1 23" -> "12 30".
    static QString normalizeHexCommand(const QString &text);
    // Hex input back to text: "00" pairs dropped, the digits decoded as UTF-8.
    static QString hexInputToText(const QString &hex);

    // What the console holds, for its owners and tests.
    QPointer<ZDDeviceConnector> connection() const { return m_connection; }
    bool isPortMode() const { return m_ownsConnection; }
    bool isPortOpen() const { return m_portOpen; }
    bool isClientMode() const { return m_clientMode; }
    bool isNetworkDevice() const { return m_networkDevice; }
    int savedReplyTimeout() const { return m_savedReplyTimeout; }
    QStringList history() const { return m_history; }
    const QList<CmdLogRecord> &records() const { return m_records; }
    static QString historyFilePath();

public slots:
    void OnBarcodeReceived(QByteArray data);
    void OnBtnSendClicked();
    void changeInputType(bool hexSend);
    void slotEnable(bool bEnable);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void done(int result) override;

private:
    void init();
    void buildWidgets();
    QWidget *buildPortPanel();
    void addToHistory(const QString &cmd);
    void sendClientLine(const QString &cmd);
    void handleSendResult(bool ok, const QByteArray &reply, const QString &cmd);
    void onBarcodeInfo(const QByteArray &data);
    void setClientMode(bool on);
    void showAllRecords();
    void saveLog();
    void loadHistoryCmds();
    void saveHistoryCmds();

    // Port mode (SendCmdDlgPort.cpp).
    void onBtnOpenClicked();
    bool openPort();
    void closePort();
    void onDeviceConnectChanged(bool connected);
    void onConnectionLost();
    void onBtnFirmwareClicked();
    void setPanelOpen(bool open);
    // Closes the console's own connection; in client mode "exit" LF goes out first (bounded wait).
    void releaseOwnedConnection();
    // Device mode: the caller's connection stays with its owner (the editor) when the console
    // goes, so what the console changed on it goes back first: the device leaves client mode, and
    // the reply time-out that ATLSTA raised returns to the kept value.
    void handBackConnection();
    // Queues "exit" LF on the connection and waits (bounded) until the worker reports it sent.
    void sendExitLine(const QPointer<ZDDeviceConnector> &connection);

    QPointer<ZDDeviceConnector> m_connection;
    bool m_ownsConnection = false;
    bool m_networkDevice = false;
    bool m_portOpen = false;
    bool m_clientMode = false;
    int m_savedReplyTimeout = 0;
    bool m_firmwareDialogOpen = false;
    bool m_linkLostDuringFirmware = false;
    QStringList m_history;
    bool m_packetFraming = true;
    bool m_hexSend = false;
    bool m_showTags = false;
    bool m_showHeadTail = false;
    bool m_hexDisplay = false;
    QList<CmdLogRecord> m_records;
    // Decodes a network device's pushed messages; each decoded code's data is logged.
    BarcodeParse *m_parser = nullptr;

    QComboBox *m_cmdBox = nullptr;
    CmdHexLineEdit *m_cmdLine = nullptr;
    QList<QCheckBox *> m_optionBoxes;  // framing, hex send, tags, head and tail, hex display
    QPushButton *m_btnSend = nullptr;
    QPushButton *m_btnClear = nullptr;
    QPushButton *m_btnSave = nullptr;
    LazyPlainTextEdit *m_log = nullptr;

    ZDComboBoxCOM *m_portBox = nullptr;
    QComboBox *m_baudBox = nullptr;
    QComboBox *m_dataBitsBox = nullptr;
    QComboBox *m_parityBox = nullptr;
    QComboBox *m_stopBitsBox = nullptr;
    QList<QWidget *> m_serialWidgets;  // the serial settings' labels and boxes
    QPushButton *m_btnOpen = nullptr;
    QPushButton *m_btnFirmware = nullptr;
};
