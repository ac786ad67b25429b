#include "tools/devicelog/ZDDeviceLogDisplayDlg.h"

#include "tools/devicelog/DeviceLogHold.h"
#include "tools/devicelog/ZDDeviceLogConnect.h"
#include "tools/devicelog/ZDDeviceLogConnectManager.h"

#include "base/ZDI18nUtil.h"
#include "widgets/ComboBoxEx.h"
#include "widgets/GuiHelpers.h"

#include "ZDDataStreamCodec.h"
#include "ZDDeviceKit.h"
#include "ZDFile.h"

#include <QCoreApplication>

#include <algorithm>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTextStream>
#include <QThread>
#include <QVBoxLayout>


namespace {
constexpr int kMaxShownRows = 1000;
constexpr int kDefaultRecordLimit = 500000;
constexpr qint64 kDefaultTextByteLimit = 256LL * 1024 * 1024;

std::atomic<int> g_recordLimit{kDefaultRecordLimit};
std::atomic<qint64> g_textByteLimit{kDefaultTextByteLimit};
// The views alive, GUI thread only.
QList<ZDDeviceLogDisplayDlg *> g_openViews;

// The stream switch, "#LOGACT1" or "#LOGACT0" on the log connection. Its result is not used.
void sendLogSwitch(const QString &deviceId, bool on)
{
    ZDDataStreamMaker maker(Protocol_7E01);
    maker.addCmd(QStringLiteral("LOGACT"), on ? QByteArrayLiteral("1") : QByteArrayLiteral("0"));
    QByteArray reply;
    ZDDeviceLogConnectManager::instance()->sendCommand(deviceId, maker.toByteArray(false), reply);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The state checker

ConnStateCheckWorker::ConnStateCheckWorker(ZDDeviceLogConnect *connection, QObject *parent)
    : QObject(parent)
    , connection(connection)
    , m_deviceId(connection ? connection->deviceId : QString())
{
}

void ConnStateCheckWorker::checkState()
{
    // The log connection itself is waited for: the command connection, which the editor holds,
    // stays up while the log port is down, and a restart on it would only fail again at once.
    ZDDeviceKit *kit = ZDDeviceKit::Instance();
    while (running.load() && !kit->isConnected(m_deviceId, DevicePort_Log))
        QThread::msleep(100);
    if (running.load())
        emit reconnect();
}

// ---------------------------------------------------------------------------------------------
// The dialog

void ZDDeviceLogDisplayDlg::setRecordLimits(int records, qint64 textBytes)
{
    g_recordLimit.store(records > 0 ? records : kDefaultRecordLimit);
    g_textByteLimit.store(textBytes > 0 ? textBytes : kDefaultTextByteLimit);
}

int ZDDeviceLogDisplayDlg::recordLimit()
{
    return g_recordLimit.load();
}

qint64 ZDDeviceLogDisplayDlg::textByteLimit()
{
    return g_textByteLimit.load();
}

ZDDeviceLogDisplayDlg::ZDDeviceLogDisplayDlg(const QString &deviceId, QWidget *parent)
    : NDialogEx(parent)
    , deviceId(deviceId)
{
    setObjectName(QStringLiteral("ZDDeviceLogDisplayDlg"));
    g_openViews.append(this);
    initFrame();
    holdLogConnections();
    setAttribute(Qt::WA_DeleteOnClose);

    setTitle(translateText(QStringLiteral("#ID_GRPNAME_DBGLVL")));
    setMinMaxButtonsVisible(false, true);
    setMinMaxButtonsEnabled(false, true);
    setResizable(true);
    setMinimumSize(1200, 700);
    contentWidget->setStyleSheet(QStringLiteral("font-size:14px;"));

    auto *column = new QVBoxLayout(contentWidget);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(6);
    auto *tools = new QHBoxLayout;
    tools->setContentsMargins(6, 6, 6, 6);
    tools->setSpacing(6);
    auto *levelLabel = new QLabel(translateText(QStringLiteral("#ID_FRDTEXT_DBGLVL")), contentWidget);
    levelBox = new ComboBoxEx(contentWidget);
    levelBox->setObjectName(QStringLiteral("levelBox"));
    levelBox->addItem(translateText(QStringLiteral("#IDS_All")));
    auto *clearButton = new QPushButton(translateText(QStringLiteral("#IDS_Clear")), contentWidget);
    clearButton->setObjectName(QStringLiteral("clearButton"));
    clearButton->setFixedSize(60, 20);
    auto *saveButton = new QPushButton(translateText(QStringLiteral("#IDS_Save")), contentWidget);
    saveButton->setObjectName(QStringLiteral("saveButton"));
    saveButton->setFixedSize(60, 20);
    tools->addWidget(levelLabel);
    tools->addWidget(levelBox);
    tools->addStretch();
    tools->addWidget(clearButton);
    tools->addWidget(saveButton);
    column->addLayout(tools);

    levelNames.insert(-1, translateText(QStringLiteral("#IDS_All")));
    const QStringList parts = translateText(QStringLiteral("#ID_STLIST_DBGLVL")).split(QLatin1Char('|'));
    for (const QString &part : parts) {
        const int colon = part.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        levelNames.insert(part.left(colon).toInt(), part.mid(colon + 1));
    }

    model = new DeviceLogTableModel(0, 3, this);
    model->setHorizontalHeaderLabels({translateText(QStringLiteral("#IDS_Log_Time")),
                                      translateText(QStringLiteral("#IDS_Log_Level")),
                                      translateText(QStringLiteral("#IDS_Log_Data"))});
    proxy = new QSortFilterProxyModel(this);
    proxy->setSourceModel(model);
    proxy->setFilterKeyColumn(1);
    proxy->setFilterCaseSensitivity(Qt::CaseSensitive);
    view = new QTableView(contentWidget);
    view->setObjectName(QStringLiteral("logView"));
    view->setStyleSheet(QStringLiteral("QTableView::item:hover{color:#000000;}"));
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->hide();
    view->setWordWrap(true);
    view->setModel(proxy);
    view->horizontalHeader()->resizeSection(0, 180);
    view->horizontalHeader()->resizeSection(1, 80);
    view->horizontalHeader()->setStretchLastSection(true);
    column->addWidget(view);

    connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &, int first, int last) {
        for (int row = first; row <= last; ++row) {
            const QModelIndex shown = proxy->mapFromSource(model->index(row, 2));
            if (shown.isValid())
                view->resizeRowToContents(shown.row());
        }
    });
    connect(levelBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int index) { onCurrentIndexChanged(levelBox->itemText(index)); });
    connect(clearButton, &QPushButton::clicked, this, &ZDDeviceLogDisplayDlg::cleanBtnClicked);
    connect(saveButton, &QPushButton::clicked, this, &ZDDeviceLogDisplayDlg::saveBtnClicked);
    connect(this, &ZDDeviceLogDisplayDlg::logDataReceivedFinish, this, &ZDDeviceLogDisplayDlg::teardownStream);
    // The view has no parent, so nothing else deletes it when the program quits with it open (a
    // language change, a stop signal): it goes here, its receive ended and its threads joined,
    // before the kit it reads from goes with the application.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { delete this; });

    startStream();
}

ZDDeviceLogDisplayDlg::~ZDDeviceLogDisplayDlg()
{
    g_openViews.removeOne(this);
    stopLog();
    releaseLogConnections();
}

ZDDeviceLogDisplayDlg *ZDDeviceLogDisplayDlg::openView(const QString &deviceId)
{
    for (ZDDeviceLogDisplayDlg *view : qAsConst(g_openViews))
        if (view->deviceId == deviceId && !view->stopped)
            return view;
    return nullptr;
}

void ZDDeviceLogDisplayDlg::setLogLevels(const QStringList &levels)
{
    for (auto it = levelNames.cbegin(); it != levelNames.cend(); ++it) {
        for (const QString &level : levels) {
            bool ok = false;
            if (level.toInt(&ok) == it.key() && ok) {
                levelBox->addItem(it.value());
                break;
            }
        }
    }
}

void ZDDeviceLogDisplayDlg::stopLog()
{
    if (stopped)
        return;
    stopChecker();
    stopStream();
    stopped = true;
}

void ZDDeviceLogDisplayDlg::showEvent(QShowEvent *event)
{
    NDialogEx::showEvent(event);
    fitColumns();
}

void ZDDeviceLogDisplayDlg::resizeEvent(QResizeEvent *event)
{
    NDialogEx::resizeEvent(event);
    fitColumns();
}

void ZDDeviceLogDisplayDlg::fitColumns()
{
    if (!view)
        return;
    const int w = view->viewport()->width();
    view->setColumnWidth(0, 2 * w / 10);
    view->setColumnWidth(1, w / 10);
    view->setColumnWidth(2, w - 2 * w / 10 - w / 10);
}

// ---------------------------------------------------------------------------------------------
// The stream

void ZDDeviceLogDisplayDlg::startStream()
{
    // The switch waits for its reply on the GUI thread after the current event. The receive
    // starts only once that exchange is over, so the kit's own loop (reading the reply) and the
    // receive never read the log connection at the same time.
    // The data is routed here before the switch is sent: what the device sends together with its
    // reply reaches the view through the kit's loop, while the switch still waits.
    QPointer<ZDDeviceLogDisplayDlg> self(this);
    const QString id = deviceId;
    QMetaObject::invokeMethod(qApp, [self, id] {
        if (self && !self->stopped)
            self->routeToView();
        sendLogSwitch(id, true);
        if (self && !self->stopped && !self->recvThread && !self->checkThread)
            self->startReceive();
    }, Qt::QueuedConnection);
}

void ZDDeviceLogDisplayDlg::routeToView()
{
    ZDDeviceLogConnect *connection = ZDDeviceLogConnectManager::instance()->connection(deviceId);
    if (!connection || connection->thread() != thread())
        return;
    connection->setMode(ZDDeviceLogConnect::Mode_Signal);
    connect(connection, &ZDDeviceLogConnect::logDisconnect, this, &ZDDeviceLogDisplayDlg::logDataDisconnect,
            Qt::UniqueConnection);
    connect(connection, &ZDDeviceLogConnect::logDataReceived, this, &ZDDeviceLogDisplayDlg::logDataReceivedSlot,
            Qt::UniqueConnection);
}

void ZDDeviceLogDisplayDlg::startReceive()
{
    ZDDeviceLogConnect *connection = ZDDeviceLogConnectManager::instance()->connection(deviceId);
    if (!connection || connection->thread() != thread())
        return;
    routeToView();
    recvThread = new QThread;
    recvThread->setObjectName(QStringLiteral("DeviceLogReceive"));
    m_streamConnection = connection;
    connection->moveToThread(recvThread);
    connect(recvThread, &QThread::started, connection, &ZDDeviceLogConnect::logRecv);
    recvThread->start(QThread::InheritPriority);
}

void ZDDeviceLogDisplayDlg::teardownStream()
{
    if (!recvThread)
        return;
    QThread *thread = recvThread;
    // A stop that came before the receive began is not seen by it (the receive sets its flag when
    // it starts): the stop is repeated while the object is on its way back.
    ZDDeviceKit *kit = ZDDeviceKit::Instance();
    const QString id = deviceId;
    moveLogConnectionHome(m_streamConnection, thread, [kit, id] { kit->stopLogRecv(id); });
    endLogWorker(thread);
    recvThread = nullptr;
    m_streamConnection = nullptr;
}

void ZDDeviceLogDisplayDlg::stopStream()
{
    if (m_streamConnection)
        m_streamConnection->stopLogRecv();
    else
        ZDDeviceKit::Instance()->stopLogRecv(deviceId);
    emit logDataReceivedFinish(); // the teardown, run directly: the receive thread is gone after it
    // Sent after the current event, also when this dialog is on its way out: it touches no dialog.
    const QString id = deviceId;
    QMetaObject::invokeMethod(qApp, [id] { sendLogSwitch(id, false); }, Qt::QueuedConnection);
}

void ZDDeviceLogDisplayDlg::logDataDisconnect()
{
    if (m_streamConnection)
        m_streamConnection->stopLogRecv();
    emit logDataReceivedFinish();
    QThread::msleep(200);
    if (checkThread || stopped)
        return;
    ZDDeviceLogConnect *connection = ZDDeviceLogConnectManager::instance()->connection(deviceId);
    checkThread = new QThread;
    checkThread->setObjectName(QStringLiteral("DeviceLogCheck"));
    checker = new ConnStateCheckWorker(connection);
    checker->running.store(true);
    checker->moveToThread(checkThread);
    connect(checkThread, &QThread::started, checker, &ConnStateCheckWorker::checkState);
    connect(checker, &ConnStateCheckWorker::reconnect, this, &ZDDeviceLogDisplayDlg::onReconnect, Qt::QueuedConnection);
    checkThread->start(QThread::InheritPriority);
}

void ZDDeviceLogDisplayDlg::stopChecker()
{
    if (checker)
        checker->running.store(false);
    bool ended = true;
    if (checkThread) {
        ended = endLogWorker(checkThread);
        checkThread = nullptr;
    }
    if (checker) {
        // Its thread has ended and runs no event loop that could delete it later.
        if (ended)
            delete checker;
        else
            checker->deleteLater();
        checker = nullptr;
    }
}

void ZDDeviceLogDisplayDlg::onReconnect()
{
    stopChecker();
    if (stopped)
        return;
    stopStream();
    QThread::msleep(500);
    startStream();
}

// ---------------------------------------------------------------------------------------------
// Rows

void ZDDeviceLogDisplayDlg::logDataReceivedSlot(const QByteArray &data)
{
    const QList<QByteArray> frames = pending.feed(data);
    if (frames.isEmpty())
        return;
    // The frames of one read arrived together: one time text for them all (reading the clock
    // and the time zone per frame was a tenth of the view's work on a busy stream).
    const QString time = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_hh:mm:ss"));
    QList<DeviceLogRecord> fresh;
    fresh.reserve(frames.size());
    for (const QByteArray &payload : frames)
        fresh.append(addRecord(payload, time));
    showRows(fresh);
    // Scrolled once per read: scrolling per row laid the table out again for every row.
    view->scrollToBottom();
}

DeviceLogRecord ZDDeviceLogDisplayDlg::addRecord(const QByteArray &payload, const QString &time)
{
    DeviceLogRecord record;
    record.time = time;
    const QStringList items = QString::fromUtf8(payload).split(QLatin1Char(';'));
    for (const QString &item : items) {
        qDebug() << "item=" << item;
        const int eq = item.indexOf(QLatin1Char('='));
        const QString key = eq < 0 ? item : item.left(eq);
        QString value = eq < 0 ? item : item.mid(eq + 1);
        if (key == QLatin1String("Log Lvl")) {
            bool ok = false;
            const int level = value.toInt(&ok);
            record.level = ok ? level : 0;
        } else if (key == QLatin1String("Log Data")) {
            if (value.endsWith(QLatin1Char('\n')))
                value.chop(1);
            qDebug() << "log=" << value;
            record.data = value;
        }
    }

    // Both limits hold: a device that sends large frames must not make the records grow past
    // the text limit; the newest record always stays.
    records.append(record);
    m_textBytes += qint64(record.data.size()) * qint64(sizeof(QChar));
    const int maxRecords = recordLimit();
    const qint64 maxBytes = textByteLimit();
    while (records.size() > 1 && (records.size() > maxRecords || m_textBytes > maxBytes)) {
        m_textBytes -= qint64(records.first().data.size()) * qint64(sizeof(QChar));
        records.removeFirst();
    }

    return record;
}

void ZDDeviceLogDisplayDlg::showRows(const QList<DeviceLogRecord> &fresh)
{
    // The table shows the newest rows, at most kMaxShownRows and no more than the records hold
    // (its text is shared with the records, so it stays within the same limit). Of one read only
    // what stays is put in, and the rows it pushes out go in one removal.
    const int limit = int(std::min<qint64>(kMaxShownRows, records.size()));
    const int shownFresh = std::min(int(fresh.size()), limit);
    const int excess = std::min(model->rowCount(), model->rowCount() + shownFresh - limit);
    if (excess > 0)
        model->removeRows(0, excess);
    for (int i = int(fresh.size()) - shownFresh; i < fresh.size(); ++i) {
        const DeviceLogRecord &record = fresh.at(i);
        QList<QStandardItem *> cells;
        cells << new QStandardItem(record.time) << new QStandardItem(levelNames[record.level])
              << new QStandardItem(record.data);
        model->appendRow(cells);
    }
}

void ZDDeviceLogDisplayDlg::onCurrentIndexChanged(const QString &value)
{
    QString filter;
    for (auto it = levelNames.cbegin(); it != levelNames.cend(); ++it) {
        if (it.value() == value) {
            if (it.key() != -1)
                filter = it.value();
            break;
        }
    }
    proxy->setFilterFixedString(filter);
    view->scrollToBottom();
}

void ZDDeviceLogDisplayDlg::cleanBtnClicked()
{
    records.clear();
    m_textBytes = 0;
    model->removeRows(0, model->rowCount());
}

void ZDDeviceLogDisplayDlg::saveBtnClicked()
{
    QPointer<ZDDeviceLogDisplayDlg> self(this);
    const QStringList paths = showFileDialog(QStringLiteral("savefile"), translateText(QStringLiteral("#IDS_Select_LogSaveFile")),
                                             QStringLiteral("Log (*.txt)"), QStringLiteral("txt"), this, QString());
    if (!self || paths.size() != 1)
        return;
    // Replaced whole: a save cut short (a full disk) leaves the earlier file and says so.
    QString reason;
    const bool written = ZDFile::replaceWholeFile(
        paths.first(),
        [this](QIODevice &file) {
            QTextStream out(&file);
            out.setCodec("UTF-8");
            for (const DeviceLogRecord &record : qAsConst(records))
                out << record.time << '\t' << levelNames.value(record.level) << '\t' << record.data << '\n';
            out.flush();
            return out.status() == QTextStream::Ok;
        },
        &reason);
    if (!written)
        reportFileNotWritten(this, QStringLiteral("#IDS_SaveFile_Failed"), paths.first(), reason);
}
