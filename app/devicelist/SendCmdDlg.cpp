/*
 * A command console on one device connection: a typed command, text or hex, is logged and queued
 * on the connector's command queue, and replies and pushed data come back as log records. Built
 * without a connector, the dialog owns its connection and shows a port panel; built with one, it
 * deletes itself on close. Every record passes through appendRecord into a list of at most 51 and
 * is drawn by showRecord under the current display options, and each option change redraws the
 * whole list. A CLIENA1 reply reporting CLIENA as 1 switches to client mode, where lines go out
 * raw until "exit".
 */
#include "SendCmdDlg.h"

#include "ZDDataStreamCodec.h"
#include "base/ByteTextFormat.h"
#include "base/ZDConfig.h"
#include "base/ZDI18nUtil.h"
#include "base/ZDSettings.h"
#include "device/ZDDeviceCommand.h"
#include "device/ZDDeviceConnector.h"
#include "devicelist/DeviceListHooks.h"
#include "scannerview/BarcodeParse.h"
#include "widgets/GuiHelpers.h"
#include "widgets/LazyPlainTextEdit.h"
#include "widgets/MainFrameHandle.h"
#include "widgets/StyleConstants.h"
#include "widgets/ToastLabel.h"

#include "ZDFile.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// appendRecord drops the oldest record once the list holds this many, so showAllRecords never
// redraws more than 51.
constexpr int kMaxRecords = 51;
constexpr int kHistoryKeep = 10;        // more entries than this: the last one goes before a new one
// Reply timeout set while an ATLSTA runs: 180 000 ms, three minutes.
constexpr int kAtlstaTimeoutMs = 180000;
constexpr int kToastMs = 3000;
const QString kAreaStyle = QStringLiteral(".QWidget{background-color:rgba(240,240,240,230);}");

QString keyText(const char *key)
{
    return translateText(QString::fromLatin1(key));
}

} // namespace

SendCmdDlg::SendCmdDlg(QWidget *parent) : NDialogEx(parent)
{
    // Only an owning dialog gets the port panel in buildWidgets.
    m_ownsConnection = true;
    init();
}

SendCmdDlg::SendCmdDlg(QPointer<ZDDeviceConnector> connection, QWidget *parent) : NDialogEx(parent)
{
    // Closing deletes the dialog, so the destructor's history save and hand-back run on close.
    setAttribute(Qt::WA_DeleteOnClose);
    m_connection = connection;
    m_networkDevice = connection && connection->isNetworkDevice();
    init();
}

void SendCmdDlg::init()
{
    initFrame();
    setObjectName(QStringLiteral("SendCmdDlg"));
    // The history must be loaded first: buildWidgets fills the command box from it.
    loadHistoryCmds();
    buildWidgets();
    m_parser = new BarcodeParse(this);
    connect(m_parser, &BarcodeParse::onSignalShowBarcodeInfo, this,
            [this](STRUCT_BARCODE_INFO &info) { onBarcodeInfo(info.byteData); }, Qt::DirectConnection);
}

SendCmdDlg::~SendCmdDlg()
{
    // History is written on every destruction; the hand-back and release also run from done(), so
    // both paths call them.
    saveHistoryCmds();
    handBackConnection();
    releaseOwnedConnection();
}

QString SendCmdDlg::historyFilePath()
{
    return QDir(ZDConfig::instance()->dataPath()).filePath(QStringLiteral("history.cache"));
}

// ---------------------------------------------------------------------------------------------
// Widgets

void SendCmdDlg::buildWidgets()
{
    setTitle(keyText("#IDS_CmdInteraction"));
    setMinimumSize(900, 600);
    setMinMaxButtonsVisible(true, true);
    setResizable(true);
    contentWidget->setStyleSheet(QStringLiteral("font-size:14px; color:#000000;"));

    auto *outer = new QHBoxLayout(contentWidget);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The port panel, fixed at 300 px, is built only when the dialog owns its connection.
    if (m_ownsConnection) {
        QWidget *panel = buildPortPanel();
        panel->setFixedWidth(300);
        outer->addWidget(panel);
    }
    auto *right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    outer->addLayout(right, 1);

    // Top area: the command row and the display options.
    auto *top = new QWidget(contentWidget);
    top->setFixedHeight(80);
    top->setStyleSheet(kAreaStyle);
    auto *topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(12, 5, 12, 5);
    auto *row1 = new QHBoxLayout;
    const QString cmdText = QStringLiteral("%1:").arg(keyText("#IDS_Cmd"));
    auto *cmdLabel = new QLabel(cmdText, top);
    cmdLabel->setFixedWidth(cmdLabel->fontMetrics().horizontalAdvance(cmdText) + 4);
    row1->addWidget(cmdLabel);

    m_cmdBox = new QComboBox(top);
    m_cmdBox->setObjectName(QStringLiteral("cmdBox"));
    m_cmdBox->setEditable(true);
    m_cmdBox->setInsertPolicy(QComboBox::NoInsert);
    m_cmdBox->setStyleSheet(QStringLiteral("padding-top:0px;"));
    // The box's own line edit is replaced so the hex validator and input type set in
    // changeInputType act on what is typed.
    m_cmdLine = new CmdHexLineEdit(m_cmdBox);
    m_cmdLine->setObjectName(QStringLiteral("cmdLine"));
    m_cmdLine->setFixedHeight(30);
    m_cmdLine->setStyleSheet(QStringLiteral("border:none;"));
    m_cmdLine->setContextMenuPolicy(Qt::NoContextMenu);
    m_cmdLine->setAttribute(Qt::WA_InputMethodEnabled, false);
    m_cmdBox->setLineEdit(m_cmdLine);
    // m_history is newest first, so the last command used is the box's first item.
    m_cmdBox->addItems(m_history);
    if (m_cmdBox->completer())
        m_cmdBox->completer()->setCaseSensitivity(Qt::CaseSensitive);
    m_cmdLine->selectAll();
    // Typed keys reach the box (the line edit's focus proxy), which passes them to the line edit
    // without its event filters: Return is caught on both.
    m_cmdLine->installEventFilter(this);
    m_cmdBox->installEventFilter(this);
    row1->addWidget(m_cmdBox, 1);

    // Each option box is kept in m_optionBoxes, which setClientMode hides as a group.
    auto addOption = [&](const char *key, const char *name, bool checked, QHBoxLayout *row) {
        auto *box = new QCheckBox(keyText(key), top);
        box->setObjectName(QString::fromLatin1(name));
        box->setChecked(checked);
        row->addWidget(box);
        m_optionBoxes << box;
        return box;
    };
    QCheckBox *framing = addOption("#IDS_DataPacket", "chkDataPacket", true, row1);
    QCheckBox *hexSend = addOption("#IDS_HexSend", "chkHexSend", false, row1);
    m_btnSend = new QPushButton(keyText("#IDS_Send"), top);
    m_btnSend->setObjectName(QStringLiteral("btnSend"));
    m_btnSend->setStyleSheet(PrimaryButtonStyle);
    m_btnSend->setFixedWidth(65);
    row1->addWidget(m_btnSend);
    topLayout->addLayout(row1);

    auto *row2 = new QHBoxLayout;
    row2->setSpacing(fitsScreen(1400, 900) ? 60 : 10);
    QCheckBox *tags = addOption("#IDS_DisplayReqRspTags", "chkShowTags", false, row2);
    QCheckBox *headTail = addOption("#IDS_DisplayHeadAndTail", "chkHeadTail", false, row2);
    QCheckBox *hexDisplay = addOption("#IDS_HexDisplay", "chkHexDisplay", false, row2);
    row2->addStretch(1);
    m_btnClear = new QPushButton(keyText("#IDS_Clear"), top);
    m_btnClear->setObjectName(QStringLiteral("btnClear"));
    m_btnSave = new QPushButton(keyText("#IDS_Save"), top);
    m_btnSave->setObjectName(QStringLiteral("btnSave"));
    for (QPushButton *button : {m_btnClear, m_btnSave}) {
        button->setStyleSheet(GrayButtonStyle);
        button->setFixedWidth(65);
        row2->addWidget(button);
    }
    topLayout->addLayout(row2);
    right->addWidget(top);

    // Log area.
    auto *logArea = new QWidget(contentWidget);
    logArea->setStyleSheet(kAreaStyle);
    auto *logLayout = new QVBoxLayout(logArea);
    logLayout->setContentsMargins(12, 0, 12, 12);
    m_log = new LazyPlainTextEdit(logArea);
    m_log->setObjectName(QStringLiteral("logView"));
    m_log->setFrameShape(QFrame::NoFrame);
    m_log->setWordWrapMode(QTextOption::WrapAnywhere);
    m_log->setUndoRedoEnabled(false);
    logLayout->addWidget(m_log);
    right->addWidget(logArea, 1);

    // Return in a dialog would click its default button: every button here is clicked only.
    for (QPushButton *button : findChildren<QPushButton *>())
        button->setAutoDefault(false);

    connect(m_btnSend, &QPushButton::clicked, this, &SendCmdDlg::OnBtnSendClicked);
    connect(m_btnClear, &QPushButton::clicked, this, [this] {
        m_records.clear();
        m_log->clearAll();
    });
    connect(m_btnSave, &QPushButton::clicked, this, &SendCmdDlg::saveLog);
    // Framing only affects the next send; records already logged are not redrawn.
    connect(framing, &QCheckBox::toggled, this, [this](bool on) { m_packetFraming = on; });
    connect(hexSend, &QCheckBox::toggled, this, &SendCmdDlg::changeInputType);
    // Makes a slot that stores the state in the given flag and redraws every record with it.
    auto redisplay = [this](bool *flag) {
        return [this, flag](bool on) {
            *flag = on;
            showAllRecords();
        };
    };
    connect(tags, &QCheckBox::toggled, this, redisplay(&m_showTags));
    connect(headTail, &QCheckBox::toggled, this, redisplay(&m_showHeadTail));
    connect(hexDisplay, &QCheckBox::toggled, this, [this](bool on) {
        // Hex text is space-separated pairs, so it wraps at words; other text wraps anywhere.
        m_log->setWordWrapMode(on ? QTextOption::WordWrap : QTextOption::WrapAnywhere);
        m_hexDisplay = on;
        showAllRecords();
    });

    // Only a connector given to the constructor is connected here.
    if (m_connection)
        connect(m_connection, &ZDDeviceConnector::barcodeReceived, this, &SendCmdDlg::OnBarcodeReceived);
    if (m_ownsConnection)
        setPanelOpen(false);
    resize(fitSizeToScreen(sizeHint(), 0, 0));
    m_cmdBox->setFocus();
}

bool SendCmdDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == m_cmdLine || watched == m_cmdBox) {
                m_btnSend->click();
                return true;
            }
            if (qobject_cast<QComboBox *>(watched))
                return true;  // the port panel's boxes: Return does nothing there
        }
    }
    return NDialogEx::eventFilter(watched, event);
}

void SendCmdDlg::done(int result)
{
    handBackConnection();
    releaseOwnedConnection();
    NDialogEx::done(result);
}

// ---------------------------------------------------------------------------------------------
// Sending

QString SendCmdDlg::normalizeHexCommand(const QString &text)
{
    // Whitespace goes, an odd digit count gets a trailing 0, then pairs are joined: "a1b2c"
    // becomes "a1 b2 c0".
    QString digits = text;
    digits.remove(QRegularExpression(QStringLiteral("\\s")));
    if (digits.size() % 2 == 1)
        digits.append(QLatin1Char('0'));
    QStringList pairs;
    for (int i = 0; i < digits.size(); i += 2)
        pairs << digits.mid(i, 2);
    return pairs.join(QLatin1Char(' '));
}

QString SendCmdDlg::hexInputToText(const QString &hex)
{
    QString digits = hex;
    // "00" pairs are removed before the spaces, so NUL bytes never reach the text: "41 00 42"
    // becomes "4142", which decodes as "AB".
    digits.remove(QStringLiteral("00 "));
    digits.remove(QStringLiteral(" 00"));
    digits.remove(QLatin1Char(' '));
    if (digits.size() % 2 == 1)
        digits.append(QLatin1Char('0'));
    return QString::fromUtf8(QByteArray::fromHex(digits.toLatin1()));
}

void SendCmdDlg::addToHistory(const QString &cmd)
{
    // One entry is trimmed per call: from 11 entries the oldest goes, so after the new command is
    // added the list holds 11 again.
    if (m_history.size() > kHistoryKeep)
        m_history.removeLast();  // the box keeps its items while the console is open
    // A repeated command moves to the top instead of appearing twice, in the list and in the box.
    const int at = m_history.indexOf(cmd);
    if (at >= 0) {
        m_history.removeAt(at);
        const int item = m_cmdBox->findText(cmd, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (item >= 0)
            m_cmdBox->removeItem(item);
    }
    m_history.prepend(cmd);
    m_cmdBox->insertItem(0, cmd);
    m_cmdBox->setCurrentIndex(0);
}

void SendCmdDlg::OnBtnSendClicked()
{
    if (!m_connection || !m_connection->deviceCommand())
        return;
    // Guarded, so the queue is not used if the command object is deleted during this call.
    QPointer<ZDDeviceCommand> model = m_connection->deviceCommand();
    QString cmd = m_cmdBox->currentText().trimmed();
    if (m_hexSend) {
        // Text can still reach the box from the history; a non-hex pair would go out as NUL.
        if (!CmdHexLineEdit::isHexInput(cmd)) {
            ToastLabel::showToast(this, keyText("#IDS_HexInputInvalid"), kToastMs, 12);
            return;
        }
        cmd = normalizeHexCommand(cmd);
    }
    // Whitespace alone, or nothing, sends nothing and is not added to history.
    if (cmd.isEmpty())
        return;
    addToHistory(cmd);
    if (m_clientMode) {
        sendClientLine(cmd);
        return;
    }

    if (cmd == QLatin1String("ATLSTA")) {
        // setTimeOut_7E01 returns the previous value: with 5000 before, the first ATLSTA saves
        // 5000, a second ATLSTA reads back 180000 and saves nothing, and each later command sets
        // 5000 back.
        const int previous = m_connection->setTimeOut_7E01(kAtlstaTimeoutMs);
        // A second ATLSTA would read back its own 180 s: the first saved value stays.
        if (m_savedReplyTimeout == 0 && previous > 0)
            m_savedReplyTimeout = previous;
    } else if (m_savedReplyTimeout != 0) {
        m_connection->setTimeOut_7E01(m_savedReplyTimeout);
    }

    CmdLogRecord record;
    record.type = CmdLogRecord::Request;
    record.cmd = m_hexSend ? parseBytes(cmd, 3) : cmd.toUtf8();
    record.data = record.cmd;
    // With framing on, a command not starting with '@' or '#' gets '@' and is then wrapped for
    // Protocol_7E01; record.cmd keeps the bytes as typed for showRecord.
    if (m_packetFraming) {
        if (!record.data.startsWith('@') && !record.data.startsWith('#'))
            record.data.prepend('@');
        record.data = ZDMakeDataStreamCmd(record.data, Protocol_7E01, true);
    }
    appendRecord(record);
    // Compared in upper case, so "reboot" or "Reboot" also sets the application property.
    if (cmd.toUpper().contains(QLatin1String("REBOOT")))
        qApp->setProperty("SendRebootCmd", 1);
    // The command text goes along as user data so the reply handler can recognise CLIENA1.
    model->queueRawPacketWithCallback(record.data, CmdTask::RawType, &SendCmdDlg::onSendResult, this, cmd);
}

void SendCmdDlg::sendClientLine(const QString &cmd)
{
    // Client-mode lines go out as UTF-8 ending in a carriage return, with no framing and no
    // onSendResult callback.
    const QByteArray line = (cmd + QLatin1Char('\r')).toUtf8();
    // "exit" leaves client mode before it is queued, so the option boxes reappear at once.
    if (cmd == QLatin1String("exit"))
        setClientMode(false);
    CmdLogRecord record;
    record.type = CmdLogRecord::Request;
    record.cmd = cmd.toUtf8();
    record.data = line;
    appendRecord(record);
    if (QPointer<ZDDeviceCommand> model = m_connection->deviceCommand())
        model->queueRawPacket(line, _struResultUserDatas(), 0);
}

int SendCmdDlg::onSendResult(bool ok, const QByteArray &reply, QPointer<QObject> receiver, const QVariant &userData)
{
    // The dialog may be gone by the time the reply arrives: -1 then, and 0 otherwise, even for a
    // receiver that is not a console.
    if (!receiver)
        return -1;
    auto *console = qobject_cast<SendCmdDlg *>(receiver.data());
    if (console)
        console->handleSendResult(ok, reply, userData.toString());
    return 0;
}

void SendCmdDlg::handleSendResult(bool ok, const QByteArray &reply, const QString &cmd)
{
    // Only a successful CLIENA1 sent outside client mode, whose parsed reply has tag CLIENA equal
    // to "1", switches the mode on.
    if (!m_clientMode && ok && cmd == QLatin1String("CLIENA1")) {
        const ZDDataStreamParser parser(reply, DataType_Reply);
        if (parser.getTagMap(true).value(QStringLiteral("CLIENA")) == "1")
            setClientMode(true);
    }
    // A failed or empty reply leaves no record.
    if (ok && !reply.isEmpty()) {
        CmdLogRecord record;
        record.type = CmdLogRecord::Reply;
        record.data = reply;
        appendRecord(record);
    }
}

void SendCmdDlg::setClientMode(bool on)
{
    m_clientMode = on;
    for (QCheckBox *box : qAsConst(m_optionBoxes))
        box->setVisible(!on);
}

void SendCmdDlg::changeInputType(bool hexSend)
{
    m_hexSend = hexSend;
    const QString current = m_cmdLine->text();
    // Turning hex on shows the current text as the hex of its UTF-8 bytes, "AB" as "4142" before
    // formatting, and accepts only hex digits and spaces.
    if (hexSend) {
        m_cmdLine->setInputType(QStringLiteral("1"));
        static const QRegularExpression hexOnly(QStringLiteral("([0-9a-fA-F ])*"));
        m_cmdLine->setValidator(new QRegularExpressionValidator(hexOnly, m_cmdLine));
        m_cmdLine->setText(formatHexText(QString::fromLatin1(current.toUtf8().toHex())));
    } else {
        m_cmdLine->setInputType(QStringLiteral("0"));
        // Detached before deletion so the line edit never holds a deleted validator.
        const QValidator *old = m_cmdLine->validator();
        m_cmdLine->setValidator(nullptr);
        delete old;
        m_cmdLine->setText(hexInputToText(current));
    }
}

void SendCmdDlg::slotEnable(bool bEnable)
{
    for (QWidget *widget : qAsConst(m_serialWidgets))
        widget->setEnabled(bEnable && !m_portOpen);
    // Runs on every change of the current port: a kit port key (address, product and serial) is
    // wider than the box, so its tool tip shows it whole.
    if (m_portBox)
        m_portBox->setToolTip(m_portBox->currentText());
}

// ---------------------------------------------------------------------------------------------
// Pushed data and the log

void SendCmdDlg::OnBarcodeReceived(QByteArray data)
{
    // Non-network devices are logged raw; network data goes through the parser, whose signal
    // reaches onBarcodeInfo.
    if (!m_networkDevice) {
        CmdLogRecord record;
        record.type = CmdLogRecord::Pushed;
        record.data = data;
        appendRecord(record);
        return;
    }
    m_parser->parse(data);
}

void SendCmdDlg::onBarcodeInfo(const QByteArray &data)
{
    CmdLogRecord record;
    record.type = CmdLogRecord::Pushed;
    record.data = data;
    appendRecord(record);
}

void SendCmdDlg::appendRecord(const CmdLogRecord &record)
{
    // With 51 records, the oldest goes before the new one; the new record is drawn without
    // redrawing the rest.
    if (m_records.size() >= kMaxRecords)
        m_records.removeFirst();
    m_records.append(record);
    showRecord(record);
}

void SendCmdDlg::showRecord(const CmdLogRecord &record)
{
    QByteArray data = record.data;
    // Unless head and tail are shown, a request or reply that starts with one of the listed
    // prefixes and ends in 0x03 loses its first 6 bytes and last byte: a 10-byte frame keeps bytes
    // 6 to 8.
    if (!m_showHeadTail && record.type != CmdLogRecord::Pushed) {
        const bool frame01 = (data.startsWith(QByteArray("\x7E\x01" "0000")) || data.startsWith(QByteArray("\x02\x01" "0000")))
            && data.endsWith('\x03');
        const bool frame07 = (data.startsWith(QByteArray("\x7E\x07")) || data.startsWith(QByteArray("\x02\x07")))
            && data.endsWith('\x03') && data.size() >= 7;
        if (frame01 || frame07) {
            data = data.mid(6, data.size() - 7);
            // Drops the '@' the send path adds when framing.
            if (data.startsWith('@'))
                data.remove(0, 1);
        }
        // A trailing ';' the typed command did not have is hidden.
        if (record.type == CmdLogRecord::Request && data.endsWith(';') && !record.cmd.endsWith(';'))
            data.chop(1);
    }
    QString text;
    // Hex display wins over every other form; otherwise pushed data, hex-sent commands and plain
    // text each use their own decoding.
    if (m_hexDisplay)
        text = formatBytes(data, 3).trimmed().toUpper();
    else if (record.type == CmdLogRecord::Pushed)
        text = decodeDeviceBytes(data, false);
    else if (m_hexSend)
        text = decodeDeviceBytes(data, true);
    else
        text = escapeControlChars(data, true);
    if (m_showTags)
        text.prepend(record.type == CmdLogRecord::Request ? QStringLiteral("Request: ") : QStringLiteral("Response: "));
    m_log->moveCursor(QTextCursor::End);
    m_log->appendLine(text, -1);
    m_log->moveCursor(QTextCursor::End);
}

void SendCmdDlg::showAllRecords()
{
    // Redraws from m_records, so at most 51 records come back after a display option changes.
    m_log->clearAll();
    for (const CmdLogRecord &record : qAsConst(m_records))
        showRecord(record);
}

void SendCmdDlg::saveLog()
{
    const QString start = ZDSettings::instance()
                              ->value(QStringLiteral("dir"), QStringLiteral("send_cmd"), QDir::homePath())
                              .toString();
    const QStringList chosen = showFileDialog(QStringLiteral("savefile"), keyText("#IDS_SaveFile"),
                                              QStringLiteral("Text (*.txt)"), QStringLiteral("txt"), nullptr, start);
    // Nothing is saved unless exactly one file was chosen; a name without a suffix gets ".txt".
    if (chosen.size() != 1)
        return;
    QString path = chosen.first();
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".txt");
    showWaitingDlg(keyText("#IDS_FileSaving"));
    const QByteArray text = m_log->allText().toUtf8();
    QString reason;
    const bool written = ZDFile::replaceWholeFile(
        path, [&text](QIODevice &out) { return out.write("\xEF\xBB\xBF") == 3 && out.write(text) == text.size(); },
        &reason);
    closeWaitingDlg();
    if (!written) {
        reportFileNotWritten(this, QStringLiteral("#IDS_SaveFile_Failed"), path, reason);
        return;
    }
    // The folder is remembered only after a successful write, as the next start folder.
    ZDSettings::instance()->setValue(QStringLiteral("dir"), QFileInfo(path).canonicalPath(), QStringLiteral("send_cmd"));
    showToast(keyText("#IDS_SaveFile_Success"), kToastMs, 12);
}

// ---------------------------------------------------------------------------------------------
// History file (UTF-8, one command a line, newest first)

void SendCmdDlg::loadHistoryCmds()
{
    QFile file(historyFilePath());
    // A missing file is the normal first run and is not reported; only a file that exists but
    // cannot be opened is logged.
    if (!file.open(QIODevice::ReadOnly)) {
        if (file.exists())
            qDebug() << "SendCmdDlg::loadHistoryCmds fail!" << file.errorString();
        return;
    }
    // A history file is small; anything larger is not ours and is not read.
    if (file.size() > 1024 * 1024) {
        qDebug() << "SendCmdDlg::loadHistoryCmds fail!" << "file too large";
        return;
    }
    // Lines may end in "\r\n" or "\n"; blank and whitespace-only lines are skipped, others kept
    // untrimmed.
    for (QByteArray line : file.readAll().split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        const QString text = QString::fromUtf8(line);
        if (!text.trimmed().isEmpty())
            m_history << text;
    }
}

void SendCmdDlg::saveHistoryCmds()
{
    QByteArray text;
    for (const QString &cmd : qAsConst(m_history))
        text += cmd.toUtf8() + '\n';
    // Replaced whole: a write cut short keeps the history saved last time.
    QString reason;
    if (!ZDFile::replaceWholeFile(historyFilePath(), text, &reason))
        qDebug() << "SendCmdDlg::saveHistoryCmds fail!" << reason;
}
