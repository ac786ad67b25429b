/*
 * Builds the device list of the log download and runs it. The constructor reads the saved folder
 * and makes one row widget for each device the registry describes, sorted by address under an item
 * that checks all devices; the row checks and that item are kept in step both ways without feeding
 * back. Start collects the checked rows and hands them to startNextBatch, which moves each row's
 * connection to a new thread, starts its download and binds the row to the connection's signals.
 * Each end, real or for a row with no usable connection, goes through batchEnd, which counts it
 * and starts the next batch once the current one is complete.
 */
#include "tools/devicelog/ZDDeviceLogUpdateDlg.h"

#include "tools/devicelog/DeviceLogHold.h"
#include "tools/devicelog/ZDDeviceLogConnect.h"
#include "tools/devicelog/ZDDeviceLogConnectManager.h"

#include "base/ZDI18nUtil.h"
#include "base/ZDSettings.h"
#include "device/ZDDeviceConfigs.h"
#include "widgets/GuiHelpers.h"
#include "widgets/MainFrameHandle.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QThread>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// How many downloads a batch starts; the next batch waits until all of them have ended, so at most
// this many run together.
constexpr int kBatchSize = 3;

// The sort key of a row: an address of four decimal parts sorts by value, before every other.
struct RowOrder
{
    // True only when all four parts parsed; value is then compared, and address only sorts the
    // rows that are not numeric.
    bool numeric = false;
    quint64 value = 0;
    QString address;
    QString id;
};

RowOrder rowOrderOf(const ZDDeviceLogUpdatingWidget *row)
{
    RowOrder order;
    order.address = row->ipAddress();
    order.id = row->objectName();
    const QStringList parts = order.address.split(QLatin1Char('.'));
    // Any other count of parts, an empty address included, leaves the row non-numeric; it then
    // sorts after every numeric row, by its text.
    if (parts.size() != 4)
        return order;
    quint64 value = 0;
    for (const QString &part : parts) {
        bool ok = false;
        const uint n = part.toUInt(&ok, 10);
        // A part that is empty, not decimal or above 0xFFFF makes the whole address non-numeric,
        // even if the earlier parts parsed.
        if (!ok || n > 0xFFFF)
            return order;
        value = (value << 16) | n;
    }
    order.numeric = true;
    order.value = value;
    return order;
}

// A strict weak ordering: numeric addresses by value, then the rest by address text; ties by id.
bool rowBefore(const RowOrder &a, const RowOrder &b)
{
    // When exactly one side is numeric, a comes first only if it is that side.
    if (a.numeric != b.numeric)
        return a.numeric;
    if (a.numeric && a.value != b.value)
        return a.value < b.value;
    if (!a.numeric && a.address != b.address)
        return a.address < b.address;
    // Equal keys fall back to the object name, which buildTree sets to the registry's device id,
    // so two devices with the same address keep a fixed order.
    return a.id < b.id;
}

QString resultLine(bool ok)
{
    // Rich text for the status label; only the translated word differs between the two results.
    if (ok)
        return QStringLiteral("<img src='%1' width='16' height='16'>  <font color='green'>%2</font>")
            .arg(QStringLiteral("://res/icon/icon_succ.png"), translateText(QStringLiteral("#IDS_Log_Update_Succ")));
    return QStringLiteral("<img src='%1' width='16' height='16'>  <font color='red'>%2</font>")
        .arg(QStringLiteral("://res/icon/icon_fail.png"), translateText(QStringLiteral("#IDS_Log_Update_Fail")));
}
} // namespace

// ---------------------------------------------------------------------------------------------
// A row

ZDDeviceLogUpdatingWidget::ZDDeviceLogUpdatingWidget(const QMap<QString, QString> &info, QWidget *parent)
    : QWidget(parent)
    , info(info)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);

    checkBox = new QCheckBox(this);
    checkBox->setFixedWidth(30);
    checkBox->setChecked(false);
    // The box's stateChanged is forwarded as this row's own signal, which the dialog counts to set
    // the all-devices item.
    connect(checkBox, &QCheckBox::stateChanged, this, &ZDDeviceLogUpdatingWidget::stateChanged);
    row->addWidget(checkBox);

    m_pictureLabel = new QLabel(this);
    m_pictureLabel->setFixedSize(48, 48);
    m_pictureLabel->setScaledContents(true);
    // The picture is looked up by product name and the PRNQRY entry of the info; a missing entry
    // is passed as an empty string.
    const QString picture = ZDDeviceConfigs::instance()->devicePicture(info.value(QStringLiteral("Product Name")),
                                                                       info.value(QStringLiteral("PRNQRY")));
    m_pictureLabel->setPixmap(QPixmap(picture));
    row->addWidget(m_pictureLabel);

    auto *lines = new QVBoxLayout;
    lines->setContentsMargins(6, 6, 6, 6);
    lines->setSpacing(6);
    m_nameLabel = new QLabel(this);
    // The device names itself: its strings are shown as they are, never as markup.
    m_nameLabel->setTextFormat(Qt::PlainText);
    m_nameLabel->setFixedHeight(30);
    m_nameLabel->setText(info.value(QStringLiteral("Product Name")) + QLatin1Char('_') + info.value(QStringLiteral("Ip Address"))
                         + QLatin1Char(' ') + translateText(QStringLiteral("#IDS_SerialNumber")) + QLatin1Char(':')
                         + info.value(QStringLiteral("Serial Number")) + QLatin1Char(' ')
                         + translateText(QStringLiteral("#IDS_FirmwareVersion")) + QLatin1Char(':')
                         + info.value(QStringLiteral("Firmware Version")));
    busyBar = new QProgressBar(this);
    // A range of 0 to 0 makes the bar an endless busy indicator; it stays hidden until the
    // connection reports a successful connect.
    busyBar->setRange(0, 0);
    busyBar->setTextVisible(false);
    busyBar->setFixedHeight(30);
    busyBar->hide();
    statusLabel = new QLabel(this);
    // Rich text is safe to allow here because the status line is only ever set from resultLine or
    // cleared, never from device strings.
    statusLabel->setTextFormat(Qt::RichText);
    statusLabel->setFixedHeight(30);
    lines->addWidget(m_nameLabel);
    lines->addWidget(busyBar);
    lines->addWidget(statusLabel);
    row->addLayout(lines, 1);
}

bool ZDDeviceLogUpdatingWidget::isChecked() const
{
    // Only a full check counts; a partially checked box reads as unchecked.
    return checkBox->checkState() == Qt::Checked;
}

void ZDDeviceLogUpdatingWidget::setCheckState(Qt::CheckState state)
{
    // Blocked so the row emits no stateChanged when the dialog sets every row from the all-devices
    // item; otherwise onStateChanged would run once per row. The earlier blocked state is restored
    // rather than forced off.
    const bool blocked = checkBox->blockSignals(true);
    checkBox->setCheckState(state);
    checkBox->blockSignals(blocked);
}

void ZDDeviceLogUpdatingWidget::clearStatus()
{
    statusLabel->clear();
}

QString ZDDeviceLogUpdatingWidget::ipAddress() const
{
    return info.value(QStringLiteral("Ip Address"));
}

void ZDDeviceLogUpdatingWidget::setSelected(bool selected)
{
    // White text against the tree's dark selected background, black otherwise; the sheet covers
    // every label of the row.
    setStyleSheet(selected ? QStringLiteral("QLabel{   color: #FFFFFF;}") : QStringLiteral("QLabel{   color: #000000;}"));
}

void ZDDeviceLogUpdatingWidget::bindConnection(ZDDeviceLogConnect *value)
{
    // Unbinding first keeps a row tied to at most one connection, so the signals of an earlier one
    // no longer reach it.
    unbindConnection();
    connection = value;
    if (!value)
        return;
    // Queued because the connection emits from its download thread while the slots touch widgets;
    // the handles are kept so that unbind removes exactly these four links and no other.
    m_bound << connect(value, &ZDDeviceLogConnect::connectFail, this, &ZDDeviceLogUpdatingWidget::connectFailSlot, Qt::QueuedConnection)
            << connect(value, &ZDDeviceLogConnect::connectSucc, this, &ZDDeviceLogUpdatingWidget::connectSuccSlot, Qt::QueuedConnection)
            << connect(value, &ZDDeviceLogConnect::logUploadFail, this, &ZDDeviceLogUpdatingWidget::logUploadFailSlot, Qt::QueuedConnection)
            << connect(value, &ZDDeviceLogConnect::finishLogUpload, this, &ZDDeviceLogUpdatingWidget::finishLogUploadSlot,
                       Qt::QueuedConnection);
}

void ZDDeviceLogUpdatingWidget::unbindConnection()
{
    for (const QMetaObject::Connection &c : qAsConst(m_bound))
        disconnect(c);
    m_bound.clear();
    connection = nullptr;
}

void ZDDeviceLogUpdatingWidget::connectSuccSlot()
{
    // A successful connect makes the row busy and drops any earlier result line.
    busyBar->show();
    statusLabel->hide();
    statusLabel->clear();
}

void ZDDeviceLogUpdatingWidget::showResult(bool ok)
{
    busyBar->hide();
    statusLabel->show();
    statusLabel->setText(resultLine(ok));
}

void ZDDeviceLogUpdatingWidget::connectFailSlot()
{
    // Each final outcome unbinds, so once a row has a result no later signal of the same
    // connection changes it; batchEnd can still turn a success into a failure by calling directly.
    // startNextBatch also calls this on a row that was never bound.
    showResult(false);
    unbindConnection();
}

void ZDDeviceLogUpdatingWidget::logUploadFailSlot()
{
    showResult(false);
    unbindConnection();
}

void ZDDeviceLogUpdatingWidget::finishLogUploadSlot()
{
    showResult(true);
    unbindConnection();
}

void ZDDeviceLogUpdatingWidget::mousePressEvent(QMouseEvent *event)
{
    // A left click anywhere on the row except inside the box's rectangle toggles it, so the box is
    // never toggled twice. setChecked, unlike setCheckState, emits stateChanged, so the dialog
    // recounts.
    if (event->button() == Qt::LeftButton && !checkBox->geometry().contains(event->pos()))
        checkBox->setChecked(checkBox->checkState() != Qt::Checked);
    QWidget::mousePressEvent(event);
}

// ---------------------------------------------------------------------------------------------
// The dialog

ZDDeviceLogUpdateDlg::ZDDeviceLogUpdateDlg(QWidget *parent) : NDialogEx(parent)
{
    setObjectName(QStringLiteral("ZDDeviceLogUpdateDlg"));
    // Held for the dialog's whole life and released in the destructor; with WA_DeleteOnClose,
    // closing the window deletes the dialog and so runs that release.
    holdLogConnections();
    initFrame();
    setAttribute(Qt::WA_DeleteOnClose);
    setTitle(translateText(QStringLiteral("#IDS_Log_Update")));
    setFixedSize(800, 700);
    contentWidget->setStyleSheet(QStringLiteral("font-size:14px;"));

    auto *column = new QVBoxLayout(contentWidget);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(6);
    auto *top = new QHBoxLayout;
    top->setSpacing(6);
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // The folder saved under the logUpdate group, or the downloads folder when none has been
    // saved.
    path = ZDSettings::instance()->value(QStringLiteral("dir"), QStringLiteral("logUpdate"), downloads).toString();
    pathEdit = new QLineEdit(path, contentWidget);
    pathEdit->setObjectName(QStringLiteral("pathEdit"));
    pathEdit->setReadOnly(true);
    selectButton = new QPushButton(translateText(QStringLiteral("#IDS_Select_LogPath")), contentWidget);
    selectButton->setObjectName(QStringLiteral("selectButton"));
    selectButton->setFixedSize(120, 50);
    startButton = new QPushButton(translateText(QStringLiteral("#IDS_Start")), contentWidget);
    startButton->setObjectName(QStringLiteral("startButton"));
    startButton->setFixedSize(80, 50);
    top->addWidget(pathEdit);
    top->addWidget(selectButton);
    top->addWidget(startButton);
    column->addLayout(top);

    model = new QStandardItemModel(this);
    tree = new QTreeView(contentWidget);
    tree->setObjectName(QStringLiteral("deviceTree"));
    tree->setIconSize(QSize(48, 48));
    tree->setHeaderHidden(true);
    tree->setModel(model);
    column->addWidget(tree);

    connect(selectButton, &QPushButton::clicked, this, &ZDDeviceLogUpdateDlg::onSlelectPathBtnClicked);
    connect(startButton, &QPushButton::clicked, this, &ZDDeviceLogUpdateDlg::onBeginBtnClicked);

    // The tree is filled before itemChanged is connected, so setting up the all-devices item does
    // not reach onItemChanged.
    buildTree();

    tree->setStyleSheet(QStringLiteral("QTreeView {   border: none;   font-size: 14px;}QTreeView::item:hover {   color: #000000;   "
                                       "background-color: #f0f0f0;}QTreeView::item:selected {   color: #FFFFFF;   "
                                       "background-color: #0c3484;}"));
    connect(model, &QStandardItemModel::itemChanged, this, &ZDDeviceLogUpdateDlg::onItemChanged);
    connect(tree->selectionModel(), &QItemSelectionModel::selectionChanged, this, &ZDDeviceLogUpdateDlg::onTreeSelectionChanged);
}

ZDDeviceLogUpdateDlg::~ZDDeviceLogUpdateDlg()
{
    releaseLogConnections();
}

void ZDDeviceLogUpdateDlg::buildTree()
{
    allItem = new QStandardItem(translateText(QStringLiteral("#IDS_All_OnLine_Device")));
    allItem->setWhatsThis(QStringLiteral("allItem"));
    allItem->setEditable(false);
    allItem->setCheckable(true);
    allItem->setCheckState(Qt::Unchecked);
    model->appendRow(allItem);

    ZDDeviceLogConnectManager *registry = ZDDeviceLogConnectManager::instance();
    for (const QString &id : registry->deviceIds()) {
        const QMap<QString, QString> info = registry->deviceInfo(id);
        // A device the registry lists but returns no info for gets no row.
        if (info.isEmpty())
            continue;
        // Created without a parent; setIndexWidget below puts it in the tree, which then owns it.
        auto *row = new ZDDeviceLogUpdatingWidget(info);
        row->setObjectName(id);
        rows.append(row);
        connect(row, &ZDDeviceLogUpdatingWidget::stateChanged, this, &ZDDeviceLogUpdateDlg::onStateChanged);
    }
    // Each key is computed once per row, not once per comparison; rows is then rebuilt in sorted
    // order, and the tree and later the selected list follow that order.
    QList<QPair<RowOrder, ZDDeviceLogUpdatingWidget *>> keyed;
    for (ZDDeviceLogUpdatingWidget *row : qAsConst(rows))
        keyed.append({rowOrderOf(row), row});
    std::sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return rowBefore(a.first, b.first); });
    rows.clear();
    for (const auto &entry : qAsConst(keyed))
        rows.append(entry.second);

    for (ZDDeviceLogUpdatingWidget *row : qAsConst(rows)) {
        auto *item = new QStandardItem;
        item->setWhatsThis(QStringLiteral("devItem"));
        item->setEditable(false);
        // A fixed height for the index widget's picture and lines; the width comes from the view.
        item->setSizeHint(QSize(0, 102));
        allItem->appendRow(item);
        tree->setIndexWidget(item->index(), row);
    }
    tree->expandAll();
}

void ZDDeviceLogUpdateDlg::setControlsEnabled(bool enabled)
{
    pathEdit->setEnabled(enabled);
    selectButton->setEnabled(enabled);
    startButton->setEnabled(enabled);
    for (ZDDeviceLogUpdatingWidget *row : qAsConst(rows))
        row->setEnabled(enabled);
    // The title bar's close button too: together with closeEvent and reject this keeps the window
    // open during a run.
    setCloseButtonEnabled(enabled);
}

void ZDDeviceLogUpdateDlg::closeEvent(QCloseEvent *event)
{
    // The downloads' threads use the rows and the registry's objects: the window stays until
    // the run is over, whatever asks it to close.
    if (m_running) {
        event->ignore();
        return;
    }
    NDialogEx::closeEvent(event);
}

void ZDDeviceLogUpdateDlg::reject()
{
    // Escape and any other reject come through here and are dropped while a run is on.
    if (m_running)
        return;
    NDialogEx::reject();
}

void ZDDeviceLogUpdateDlg::onSlelectPathBtnClicked()
{
    const QStringList chosen = showFileDialog(QStringLiteral("opendir"), translateText(QStringLiteral("#IDS_Select_LogPath")),
                                              QString(), QString(), this, pathEdit->text());
    // Only a single chosen folder is taken; a cancelled dialog returns none and leaves the path
    // and the setting as they were.
    if (chosen.size() != 1)
        return;
    path = chosen.first();
    pathEdit->setText(path);
    pathEdit->setToolTip(path);
    // Saved at once, so the next dialog starts in this folder even if no download runs.
    ZDSettings::instance()->setValue(QStringLiteral("dir"), path, QStringLiteral("logUpdate"));
}

void ZDDeviceLogUpdateDlg::onBeginBtnClicked()
{
    // A second click during a run does nothing, and the button is disabled then as well.
    if (m_running)
        return;
    // mkpath also succeeds for a folder that exists, so only an empty path or one that can't be
    // created is refused, and nothing has been reset yet.
    if (path.isEmpty() || !QDir().mkpath(path)) {
        showToast(translateText(QStringLiteral("#IDS_Create_Dir_Error")) + QLatin1Char(':') + path, 3000, 12, -1, -1);
        return;
    }
    // The counters of the last run are reset; batch times are not, so batchTimes() keeps growing
    // across runs.
    finishedTotal = 0;
    nextIndex = 0;
    selected.clear();
    setControlsEnabled(false);
    for (ZDDeviceLogUpdatingWidget *row : qAsConst(rows)) {
        if (row->isChecked()) {
            // The old result lines of the chosen rows are cleared; unchosen rows keep theirs.
            row->clearStatus();
            selected.append(row);
        }
    }
    // Nothing checked: the controls come back and no batch starts, so m_running stays false.
    if (selected.isEmpty()) {
        setControlsEnabled(true);
        showToast(translateText(QStringLiteral("#IDS_Select_LogDevice")), 3000, 12, -1, -1);
        return;
    }
    // Set before the first batch so close and reject are refused until startNextBatch finds every
    // row done.
    m_running = true;
    startNextBatch();
}

void ZDDeviceLogUpdateDlg::startNextBatch()
{
    // Ends the run once batchEnd has counted every selected row. With 7 selected rows the batches
    // hold 3, 3 and 1 rows, and this branch is reached on the fourth call.
    if (finishedTotal >= selected.size()) {
        m_running = false;
        setControlsEnabled(true);
        return;
    }
    finishedInBatch = 0;
    startedInBatch = 0;
    // One time stamp for every download of the batch, given to each connection through setTime and
    // kept in batchTimes.
    const QString time = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_hh-mm-ss"));
    m_batchTimes << time;
    // From nextIndex, up to three rows, or fewer at the end of the list.
    const int end = qMin(nextIndex + kBatchSize, selected.size());
    int missing = 0;
    for (int i = nextIndex; i < end; ++i) {
        ++startedInBatch;
        ZDDeviceLogUpdatingWidget *row = selected.at(i);
        ZDDeviceLogConnect *connection = ZDDeviceLogConnectManager::instance()->connection(row->objectName());
        if (!connection || connection->thread() != thread()) {
            // Gone from the registry, or busy elsewhere: this row fails, the run goes on.
            row->connectFailSlot();
            // Counted, not ended here: ending it now could make finishedInBatch equal
            // startedInBatch before the later rows are counted. If the first row were missing,
            // started and finished would both be 1 and the next batch would start in the middle of
            // this loop.
            ++missing;
            continue;
        }
        // File mode and the batch time are set while the connection still lives on this thread.
        connection->setMode(ZDDeviceLogConnect::Mode_File);
        connection->setTime(time);
        row->bindConnection(connection);
        // A thread for each download, with no parent; batchEnd passes it to endLogWorker.
        auto *worker = new QThread;
        worker->setObjectName(QStringLiteral("DeviceLogDownload"));
        connection->moveToThread(worker);
        // Connected before start, so the download cannot miss the signal; after the move,
        // downloadLog runs on the worker.
        connect(worker, &QThread::started, connection, &ZDDeviceLogConnect::downloadLog);
        // Guarded, so a row deleted during the download reaches batchEnd as null and its failure
        // check is skipped.
        QPointer<ZDDeviceLogUpdatingWidget> guardedRow(row);
        // Queued to this thread with the dialog as context: batchEnd runs on the GUI thread, never
        // on the worker, and not at all once the dialog is gone.
        connect(connection, &ZDDeviceLogConnect::dLogUpdateFinish, this,
                [this, worker, connection, guardedRow] { batchEnd(worker, connection, guardedRow); }, Qt::QueuedConnection);
        worker->start(QThread::InheritPriority);
    }
    // Rows without a connection end only now, after every row of the batch is counted in
    // startedInBatch; if all were missing, the last call starts the next batch at once.
    for (int i = 0; i < missing; ++i)
        batchEnd(nullptr, nullptr, nullptr);
}

void ZDDeviceLogUpdateDlg::batchEnd(QThread *worker, ZDDeviceLogConnect *connection, ZDDeviceLogUpdatingWidget *row)
{
    // Null for a row that never got a thread.
    if (worker) {
        moveLogConnectionHome(connection, worker);
        endLogWorker(worker);
    }
    // Every piece of this download has been through the writer by now (queued before the end):
    // pieces that could not be written make the row a failure whatever the device answered.
    if (connection && row && connection->failedPieces() > 0) {
        row->logUploadFailSlot();
    }
    // Each end moves nextIndex by one, so when the batch is complete it points at the first row of
    // the next batch, whatever order the ends came in.
    ++finishedInBatch;
    ++finishedTotal;
    ++nextIndex;
    // Only the last end of a batch starts the next one; with three downloads, the first two ends
    // only count.
    if (finishedInBatch == startedInBatch)
        startNextBatch();
}

void ZDDeviceLogUpdateDlg::onItemChanged(QStandardItem *item)
{
    // Only a change of the all-devices item is acted on.
    if (item != allItem)
        return;
    // Copied to every row without stateChanged, so onStateChanged does not run once per row and
    // set the item back.
    const Qt::CheckState state = allItem->checkState();
    for (ZDDeviceLogUpdatingWidget *row : qAsConst(rows))
        row->setCheckState(state);
}

void ZDDeviceLogUpdateDlg::onStateChanged(int)
{
    // Recounts all rows on each change: 2 of 3 checked gives PartiallyChecked, 3 of 3 gives
    // Checked and 0 gives Unchecked.
    int checked = 0;
    for (ZDDeviceLogUpdatingWidget *row : qAsConst(rows))
        if (row->isChecked())
            ++checked;
    // Cut while the item is set, so onItemChanged does not copy the mixed state back onto every
    // row; it is reconnected right after.
    disconnect(model, &QStandardItemModel::itemChanged, this, &ZDDeviceLogUpdateDlg::onItemChanged);
    if (checked == 0)
        allItem->setCheckState(Qt::Unchecked);
    else if (checked == rows.size())
        allItem->setCheckState(Qt::Checked);
    else
        allItem->setCheckState(Qt::PartiallyChecked);
    connect(model, &QStandardItemModel::itemChanged, this, &ZDDeviceLogUpdateDlg::onItemChanged);
}

void ZDDeviceLogUpdateDlg::onTreeSelectionChanged(const QItemSelection &selectedItems, const QItemSelection &deselected)
{
    // Only device items carry a row widget; for the all-devices item qobject_cast gives null and
    // it is skipped.
    for (const QModelIndex &index : deselected.indexes())
        if (auto *row = qobject_cast<ZDDeviceLogUpdatingWidget *>(tree->indexWidget(index)))
            row->setSelected(false);
    for (const QModelIndex &index : selectedItems.indexes())
        if (auto *row = qobject_cast<ZDDeviceLogUpdatingWidget *>(tree->indexWidget(index)))
            row->setSelected(true);
}
