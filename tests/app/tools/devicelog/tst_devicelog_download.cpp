// The log download dialog: its tree (order, names, the all item's three states, a click on a
// row), the start's refusals, and downloads against simulated log ports: batches of three with
// one time stamp each, row results, files that cannot be written, closing during a run.
#include "DeviceLogTestFixture.h"

#include "tools/devicelog/ZDDeviceLogConnect.h"
#include "tools/devicelog/ZDDeviceLogUpdateDlg.h"
#include "widgets/GuiHelpers.h"
#include "widgets/MainFrameHandle.h"
#include "widgets/ToastLabel.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>

#include <climits>
#include <vector>

namespace {
using Info = QMap<QString, QString>;

// Fills the four fields a tree row shows: the address, by which the tree orders its rows, and the
// product make up the start of the row's name. The fixed serial "SN" and firmware "1.0" end it, as
// treeOrderAndNames compares.
Info rowInfo(const QString &address, const QString &product = QStringLiteral("ZDS-H100"))
{
    return {{QStringLiteral("Ip Address"), address}, {QStringLiteral("Product Name"), product},
            {QStringLiteral("Serial Number"), QStringLiteral("SN")}, {QStringLiteral("Firmware Version"), QStringLiteral("1.0")}};
}

// Gives the rows' object names in the dialog's row order; the order test compares them against the
// registry ids, so each row must be named by its device id.
QStringList rowIds(const ZDDeviceLogUpdateDlg *dialog)
{
    QStringList ids;
    for (const ZDDeviceLogUpdatingWidget *row : dialog->rowWidgets())
        ids << row->objectName();
    return ids;
}

// Gives the text of every toast under `over`. cleanup deletes all toasts between tests, so each
// comparison sees only the current test's toasts.
QStringList toastTexts(QWidget *over)
{
    QStringList all;
    for (ToastLabel *toast : over->findChildren<ToastLabel *>())
        all << toast->text();
    return all;
}

// Makes a repeatable log body in which byte i is 'a' + (i + seed) mod 26, so size 5 with seed 1
// gives "bcdef". Each device gets its own seed, so a file holding another device's log fails the
// comparison.
QByteArray storedLog(int size, int seed)
{
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        b[i] = char('a' + (i + seed) % 26);
    return b;
}
} // namespace

class TstDeviceLogDownload : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void treeOrderAndNames();
    void checkStates();
    void startRefused();
    void batchesOfThree();
    void unwritableFiles();

private:
    // Serves as mainFrame for the code under test; the dialog's toasts appear as its children,
    // which is where toastTexts and cleanup look for them.
    QWidget m_main;
};

void TstDeviceLogDownload::initTestCase()
{
    QVERIFY(logtest::initLogTests());
    // Set before any dialog is built, so that every toast in these tests lands under m_main.
    mainFrame = &m_main;
}

void TstDeviceLogDownload::cleanupTestCase()
{
    // Cleared before m_main is destroyed with the test object, so mainFrame never points at a
    // deleted widget.
    mainFrame = nullptr;
}

void TstDeviceLogDownload::cleanup()
{
    // Every test starts with no toasts and an empty log registry, and with the file dialog hooks
    // back at their standard behaviour, which startRefused replaces.
    qDeleteAll(m_main.findChildren<ToastLabel *>());
    ZDDeviceLogConnectManager::instance()->clear();
    fileDialogCalls() = FileDialogCalls::standard();
}

void TstDeviceLogDownload::treeOrderAndNames()
{
    auto *registry = ZDDeviceLogConnectManager::instance();
    registry->updateDevice(QStringLiteral("a"), rowInfo(QStringLiteral("203.0.113.10")));
    registry->updateDevice(QStringLiteral("b"), rowInfo(QStringLiteral("name.example")));
    registry->updateDevice(QStringLiteral("c"), rowInfo(QStringLiteral("203.0.113.9"), QStringLiteral("<b>x</b>")));
    registry->updateDevice(QStringLiteral("d"), rowInfo(QStringLiteral("10.0.0.1.5")));
    registry->updateDevice(QStringLiteral("e"), rowInfo(QStringLiteral("203.0.113.9")));
    // An empty map: this device must get no row, so the all item counts five children, not six.
    registry->updateDevice(QStringLiteral("empty"), {});
    auto dialog = std::make_unique<ZDDeviceLogUpdateDlg>(nullptr);
    // Numeric addresses by value (no traffic to them), the rest after by address text; the
    // device without information gets no row.
    QCOMPARE(rowIds(dialog.get()), (QStringList{"c", "e", "a", "d", "b"}));
    // The dialog sets this application property while it exists; the reset below shows that it is
    // cleared again on destruction.
    QVERIFY(qApp->property("LOG_CONN_NO_FRESH").toBool());

    // The first row is c, whose product name holds markup.
    const ZDDeviceLogUpdatingWidget *tagged = dialog->rowWidgets().first();
    QCOMPARE(tagged->nameLabel()->textFormat(), Qt::PlainText);
    // Plain text keeps the markup literal. The name reads product_address, then the translated
    // serial and firmware labels with their values.
    QCOMPARE(tagged->nameLabel()->text(), QStringLiteral("<b>x</b>_203.0.113.9 %1:SN %2:1.0")
                                              .arg(translateText(QStringLiteral("#IDS_SerialNumber")),
                                                   translateText(QStringLiteral("#IDS_FirmwareVersion"))));
    // A fresh row has a picture and no status yet.
    QVERIFY(!tagged->pictureLabel()->pixmap(Qt::ReturnByValue).isNull());
    QVERIFY(tagged->statusText()->text().isEmpty());
    QCOMPARE(dialog->allDevicesItem()->rowCount(), 5);
    QCOMPARE(dialog->allDevicesItem()->whatsThis(), QStringLiteral("allItem"));
    dialog.reset();
    QVERIFY(!qApp->property("LOG_CONN_NO_FRESH").toBool());
}

void TstDeviceLogDownload::checkStates()
{
    auto *registry = ZDDeviceLogConnectManager::instance();
    // Three rows are enough to move the all item through each of its three states.
    for (int i = 1; i <= 3; ++i)
        registry->updateDevice(QString::number(i), rowInfo(QStringLiteral("192.0.2.%1").arg(i)));
    auto dialog = std::make_unique<ZDDeviceLogUpdateDlg>(nullptr);
    dialog->show();
    QStandardItem *all = dialog->allDevicesItem();
    const QList<ZDDeviceLogUpdatingWidget *> rows = dialog->rowWidgets();

    // Checking the all item checks every row beneath it.
    all->setCheckState(Qt::Checked);
    for (const ZDDeviceLogUpdatingWidget *row : rows)
        QVERIFY(row->isChecked());
    QCOMPARE(all->checkState(), Qt::Checked);

    // A left click on the picture toggles its row; the all item follows with three states.
    QTest::mouseClick(rows.at(1)->pictureLabel(), Qt::LeftButton);
    QVERIFY(!rows.at(1)->isChecked());
    QCOMPARE(all->checkState(), Qt::PartiallyChecked);
    // A click on the name label toggles the row as well: row 1 is checked again, so the all item
    // returns to Checked.
    QTest::mouseClick(rows.at(1)->nameLabel(), Qt::LeftButton);
    QCOMPARE(all->checkState(), Qt::Checked);
    // Toggling each row off leaves none checked, so the all item goes to Unchecked.
    for (const ZDDeviceLogUpdatingWidget *row : rows)
        QTest::mouseClick(row->pictureLabel(), Qt::LeftButton);
    QCOMPARE(all->checkState(), Qt::Unchecked);
    // A right click does nothing.
    QTest::mouseClick(rows.at(0)->pictureLabel(), Qt::RightButton);
    // Row 0 was unchecked by the loop and stays that way after the right click.
    QVERIFY(!rows.at(0)->isChecked());
}

void TstDeviceLogDownload::startRefused()
{
    QTemporaryDir dir;
    auto *registry = ZDDeviceLogConnectManager::instance();
    registry->updateDevice(QStringLiteral("one"), rowInfo(QStringLiteral("192.0.2.1")));
    // The dialog takes its start folder from the "dir" key of the "logUpdate" group, as the path
    // field shows.
    ZDSettings::instance()->setValue(QStringLiteral("dir"), dir.path(), QStringLiteral("logUpdate"));
    auto dialog = std::make_unique<ZDDeviceLogUpdateDlg>(nullptr);
    QCOMPARE(dialog->pathField()->text(), dir.path());

    // No row checked: the toast, every control still enabled, nothing runs.
    dialog->beginButton()->click();
    QCOMPARE(toastTexts(&m_main), QStringList{translateText(QStringLiteral("#IDS_Select_LogDevice"))});
    QVERIFY(dialog->beginButton()->isEnabled() && dialog->selectPathButton()->isEnabled());
    QVERIFY(!dialog->isRunning());

    // A folder that cannot be created (a file is in the way): the toast, nothing starts.
    qDeleteAll(m_main.findChildren<ToastLabel *>());
    // A plain file at this path makes blocked/sub impossible to create as a folder.
    const QString blocked = dir.filePath(QStringLiteral("file"));
    QFile file(blocked);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // Replaces the folder picker, so the button click gets this path without opening a dialog.
    fileDialogCalls().existingDirectory = [&](QWidget *, const QString &, const QString &) {
        return blocked + QStringLiteral("/sub");
    };
    dialog->selectPathButton()->click();
    QCOMPARE(dialog->pathField()->text(), blocked + QStringLiteral("/sub"));
    // Choosing a folder saves it to the settings at once, before any run.
    QCOMPARE(ZDSettings::instance()->value(QStringLiteral("dir"), QStringLiteral("logUpdate")).toString(), blocked + QStringLiteral("/sub"));
    // One checked row gets the start past the first refusal, so it reaches the folder check.
    dialog->rowWidgets().first()->setCheckState(Qt::Checked);
    dialog->beginButton()->click();
    // The toast joins the translated message, a colon and the path.
    QCOMPARE(toastTexts(&m_main),
             QStringList{translateText(QStringLiteral("#IDS_Create_Dir_Error")) + QLatin1Char(':') + blocked + QStringLiteral("/sub")});
    QVERIFY(!dialog->isRunning());
}

void TstDeviceLogDownload::batchesOfThree()
{
    QTemporaryDir dir;
    // made/here does not exist yet, so the run must create both levels before writing.
    ZDSettings::instance()->setValue(QStringLiteral("dir"), dir.filePath(QStringLiteral("made/here")), QStringLiteral("logUpdate"));
    std::vector<std::unique_ptr<logtest::LogDevice>> devices;
    // Seven devices in batches of three make batches 0-2, 3-5 and 6, which gives three time
    // stamps.
    for (int i = 0; i < 7; ++i) {
        devices.push_back(std::make_unique<logtest::LogDevice>());
        QVERIFY(devices.back()->start(QStringLiteral("dev%1").arg(i), false));
        // The first device is slow: its batch must wait for it.
        devices.back()->log->setStoredLog(storedLog(i == 0 ? 200 * 1024 : 3000 + i, i), i == 0 ? 4096 : 0);
    }
    // The fifth device's log port refuses: its row fails, the run goes on.
    ZDDeviceInfoMap refusing = devices[4]->info;
    // Registered again without its "Tcp Port Number" entry, device 4's log connection fails, and
    // its row must show red.
    refusing.remove(QStringLiteral("Tcp Port Number"));
    QVERIFY(logtest::registerInKit(devices[4]->id, refusing));

    // A QPointer, because closing the dialog leads to a deferred delete, and the end of the test
    // waits for the pointer to become null.
    QPointer<ZDDeviceLogUpdateDlg> dialog = new ZDDeviceLogUpdateDlg(nullptr);
    dialog->show();
    QCOMPARE(dialog->rowWidgets().size(), 7);
    dialog->allDevicesItem()->setCheckState(Qt::Checked);

    // When each device starts and ends, as the GUI thread sees it.
    QElapsedTimer clock;
    clock.start();
    QMap<QString, qint64> started, ended;
    // The watcher owns these connections, so they end with this function. The queued lambdas
    // record times in the GUI thread.
    QObject watcher;
    for (const auto &d : devices) {
        ZDDeviceLogConnect *c = ZDDeviceLogConnectManager::instance()->connection(d->id);
        const QString id = d->id;
        // Success and failure both count as a start, so the refused device 4 still gets a start
        // time.
        QObject::connect(c, &ZDDeviceLogConnect::connectSucc, &watcher, [&, id] { started[id] = clock.elapsed(); }, Qt::QueuedConnection);
        QObject::connect(c, &ZDDeviceLogConnect::connectFail, &watcher, [&, id] { started[id] = clock.elapsed(); }, Qt::QueuedConnection);
        QObject::connect(c, &ZDDeviceLogConnect::dLogUpdateFinish, &watcher, [&, id] { ended[id] = clock.elapsed(); }, Qt::QueuedConnection);
    }
    dialog->beginButton()->click();
    QVERIFY(dialog->isRunning());
    QVERIFY(!dialog->beginButton()->isEnabled());
    // Closing during the run is refused, by the window manager's close as by Escape.
    QVERIFY(!dialog->close());
    dialog->reject();
    QVERIFY(dialog && dialog->isVisible());

    // The slow 200 KiB device sets the pace, hence the long timeout.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isRunning(), 60000);
    QVERIFY(dialog->beginButton()->isEnabled());
    QCOMPARE(dialog->batchTimes().size(), 3);
    // Start values begin at LLONG_MAX so that qMin takes the first real time. A device with no
    // recorded time reads 0 from value().
    qint64 firstEnd = 0, secondEnd = 0, secondStart = LLONG_MAX, thirdStart = LLONG_MAX;
    for (int i = 0; i < 3; ++i)
        firstEnd = qMax(firstEnd, ended.value(devices[i]->id));
    for (int i = 3; i < 6; ++i) {
        secondStart = qMin(secondStart, started.value(devices[i]->id));
        secondEnd = qMax(secondEnd, ended.value(devices[i]->id));
    }
    thirdStart = started.value(devices[6]->id);
    // Batch two starts only after the last device of batch one has ended, and batch three only
    // after batch two.
    QVERIFY(secondStart >= firstEnd);
    QVERIFY(thirdStart >= secondEnd);

    // One time stamp per batch in the file names; the stored logs arrived whole.
    const QString folder = dir.filePath(QStringLiteral("made/here"));
    for (int i = 0; i < 7; ++i) {
        const ZDDeviceLogUpdatingWidget *row = dialog->rowWidgets().at(i);
        QVERIFY(row->busyIndicator()->isHidden());
        // Device 4 must show red and write no file, which is why six files are counted below.
        if (i == 4) {
            QVERIFY(row->statusText()->text().contains(QStringLiteral("red")));
            continue;
        }
        QVERIFY2(row->statusText()->text().contains(QStringLiteral("green")), qPrintable(row->statusText()->text()));
        // Row i belongs to batch i / 3; row 5, for example, is in batch 1 and carries
        // batchTimes()[1] in its file name.
        const QString name = QStringLiteral("%1/ZDS-H100_dev%2-SN_%3_0.ZDlog").arg(folder).arg(i).arg(dialog->batchTimes().at(i / 3));
        QFile f(name);
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(name));
        QCOMPARE(f.readAll(), storedLog(i == 0 ? 200 * 1024 : 3000 + i, i));
    }
    // Seven devices minus the refused one leave six files.
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 6);
    // Every connection object is home again, unbound from its row.
    for (const auto &d : devices)
        QCOMPARE(ZDDeviceLogConnectManager::instance()->connection(d->id)->thread(), qApp->thread());
    for (const ZDDeviceLogUpdatingWidget *row : dialog->rowWidgets())
        QVERIFY(!row->boundConnection());

    // With the run over, close is accepted.
    QVERIFY(dialog->close());
    // Runs the pending deferred deletes so the dialog is destroyed and the QPointer can become
    // null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTRY_VERIFY(!dialog);
}

void TstDeviceLogDownload::unwritableFiles()
{
    QTemporaryDir dir;
    ZDSettings::instance()->setValue(QStringLiteral("dir"), dir.path(), QStringLiteral("logUpdate"));
    logtest::LogDevice device;
    // A product name too long for a file name: the device answers, no byte reaches a file.
    QVERIFY(device.start(QStringLiteral("toolong"), false, QString(300, QLatin1Char('P'))));
    // The single-argument call: this device answers without the first device's slow pacing.
    device.log->setStoredLog(storedLog(5000, 1));
    QPointer<ZDDeviceLogUpdateDlg> dialog = new ZDDeviceLogUpdateDlg(nullptr);
    dialog->rowWidgets().first()->setCheckState(Qt::Checked);
    dialog->beginButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isRunning(), 30000);
    QVERIFY2(dialog->rowWidgets().first()->statusText()->text().contains(QStringLiteral("red")),
             qPrintable(dialog->rowWidgets().first()->statusText()->text()));
    // Hidden files are counted too, so not even a partial file may be left behind.
    QVERIFY(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // Deleted here, before the device's destructor runs at the end of the scope.
    delete dialog;
}

// QTEST_MAIN creates the application object the widgets need and runs each private slot in turn,
// calling cleanup after each one.
QTEST_MAIN(TstDeviceLogDownload)
#include "tst_devicelog_download.moc"
