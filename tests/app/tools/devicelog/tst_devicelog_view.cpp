// The live log view: rows from frames (levels, text, the table's and the records' limits), the
// level filter, Clear and Save, and end to end against a simulated log port: the switch before
// the stream, frames cut anywhere, a reply that carries the first frame, a device that never
// answers, a lost link with the checker and one reconnect, stopping while the checker waits,
// the program quitting while the view streams.
#include "DeviceLogTestFixture.h"
#include "TestSupport.h"

#include "tools/devicelog/ZDDeviceLogConnect.h"
#include "tools/devicelog/ZDDeviceLogDisplayDlg.h"
#include "tools/devicelog/ZDDeviceLogUpdateDlg.h"
#include "widgets/ComboBoxEx.h"
#include "widgets/GuiHelpers.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QRandomGenerator>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>

using logtest::frame;
using logtest::line;

namespace {
// A view for a device that is only in the log registry: the kit has no log connection, so the
// receive returns at once, and the test hands pieces to the registry's route as the kit would.
QPointer<ZDDeviceLogDisplayDlg> openOffline(const QString &id)
{
    ZDDeviceLogConnectManager::instance()->updateDevice(id, {{QStringLiteral("Log Port"), QStringLiteral("1")}});
    QPointer<ZDDeviceLogDisplayDlg> view = new ZDDeviceLogDisplayDlg(id, nullptr);
    QElapsedTimer waited;
    waited.start();
    while (view && !view->isStreaming() && waited.elapsed() < zdtest::kHangBoundMs)
        QTest::qWait(10);
    return view;
}

void deliver(const QString &id, const QByteArray &bytes)
{
    emit ZDDeviceKit::Instance()->logDataReceived(id, bytes);
}

void closeView(QPointer<ZDDeviceLogDisplayDlg> &view)
{
    if (view)
        view->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTRY_VERIFY(!view);
}

// The running threads of the log views (receive and checker), by the names the views give them.
int logViewThreads()
{
    int count = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("DeviceLog"))
            ++count;
    }
    return count;
}

QStringList texts(const ZDDeviceLogDisplayDlg *view)
{
    QStringList all;
    for (const DeviceLogRecord &r : view->logRecords())
        all << r.data;
    return all;
}

QStringList shownTexts(const ZDDeviceLogDisplayDlg *view)
{
    QStringList all;
    const QSortFilterProxyModel *proxy = view->proxyModel();
    for (int row = 0; row < proxy->rowCount(); ++row)
        all << proxy->index(row, 2).data().toString();
    return all;
}
} // namespace

class TstDeviceLogView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void payloadRows_data();
    void payloadRows();
    void tableLimitAndSave();
    void recordLimits();
    void levelsAndFilter();
    void streamAfterSwitch_data();
    void streamAfterSwitch();
    void deviceNeverAnswers();
    void lostLinkOneReconnect();
    void stopWhileChecking();
    void closedWhileStreaming_data();
    void closedWhileStreaming();

private:
    QTemporaryDir m_texts;
};

void TstDeviceLogView::initTestCase()
{
    QVERIFY(logtest::initLogTests());
    // Level names of our own, one a part of another, so the filter's fixed-string rule shows.
    QVERIFY(QDir().mkpath(m_texts.filePath(QStringLiteral("i18n"))));
    QFile texts(m_texts.filePath(QStringLiteral("i18n/en.xml")));
    QVERIFY(texts.open(QIODevice::WriteOnly));
    texts.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<language>\n"
                "  <property id=\"ID_STLIST_DBGLVL\">x:Bad|nocolon|0:Off|1:Err|2:Error|5:Info|5:Info5</property>\n"
                "</language>\n");
    texts.close();
    QVERIFY(ZDI18nUtil::instance()->loadDeviceTexts(QString(), m_texts.path()));
}

void TstDeviceLogView::cleanup()
{
    ZDDeviceLogDisplayDlg::setRecordLimits(0, 0);
    fileDialogCalls() = FileDialogCalls::standard();
    ZDDeviceLogConnectManager::instance()->clear();
    // What the test left posted (a closed view's switch-off, the kit's relays of a link that
    // ended) reaches the empty registry now, not the next test's device of the same id.
    QCoreApplication::sendPostedEvents();
}

void TstDeviceLogView::payloadRows_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("text");
    QTest::newRow("level 2, one line feed dropped") << QByteArray("Log Lvl=2;Log Data=abc\n;") << "Error" << "abc";
    QTest::newRow("empty payload") << QByteArray() << "Off" << "";
    QTest::newRow("no level item") << QByteArray("Log Data=plain") << "Off" << "plain";
    QTest::newRow("level not a number") << QByteArray("Log Lvl=high;Log Data=t") << "Off" << "t";
    QTest::newRow("';' ends the text") << QByteArray("Log Lvl=5;Log Data=a;b=c") << "Info5" << "a";
    QTest::newRow("later item wins") << QByteArray("Log Lvl=1;Log Lvl=2;Log Data=x;Log Data=y\n\n") << "Error" << "y\n";
    QTest::newRow("unnamed level") << QByteArray("Log Lvl=7;Log Data=z") << "" << "z";
    QTest::newRow("UTF-8 text") << QByteArray("Log Lvl=1;Log Data=\xE6\xB8\xA9\xE5\xBA\xA6") << "Err" << QString::fromUtf8("\xE6\xB8\xA9\xE5\xBA\xA6");
}

void TstDeviceLogView::payloadRows()
{
    QFETCH(QByteArray, payload);
    QPointer<ZDDeviceLogDisplayDlg> view = openOffline(QStringLiteral("rows"));
    QVERIFY(view && view->isStreaming());
    deliver(QStringLiteral("rows"), frame(payload));
    QCOMPARE(view->tableModel()->rowCount(), 1);
    QTEST(view->tableModel()->index(0, 1).data().toString(), "level");
    QTEST(view->tableModel()->index(0, 2).data().toString(), "text");
    const QString time = view->tableModel()->index(0, 0).data().toString();
    QVERIFY(QDateTime::fromString(time, QStringLiteral("yyyy-MM-dd_hh:mm:ss")).isValid());
    closeView(view);
}

void TstDeviceLogView::tableLimitAndSave()
{
    QTemporaryDir dir;
    const QString id = QStringLiteral("many");
    QPointer<ZDDeviceLogDisplayDlg> view = openOffline(id);
    QByteArray all;
    for (int i = 0; i < 1001; ++i)
        all += frame(line(i, i % 3));
    all += frame("Log Lvl=1;Log Data=\xE6\xB8\xA9");
    deliver(id, all);
    // The table keeps the newest 1 000 rows; the records keep all.
    QCOMPARE(view->tableModel()->rowCount(), 1000);
    QCOMPARE(view->tableModel()->index(0, 2).data().toString(), QStringLiteral("line 2"));
    QCOMPARE(view->logRecords().size(), 1002);

    // Save writes every record, whatever the filter, as UTF-8.
    view->levelFilter()->setCurrentText(QStringLiteral("Err"));
    const QString path = dir.filePath(QStringLiteral("saved.txt"));
    QString filter;
    fileDialogCalls().saveFile = [&](QWidget *, const QString &, const QString &, const QString &f) {
        filter = f;
        return path;
    };
    QVERIFY(QMetaObject::invokeMethod(view, "saveBtnClicked"));
    QCOMPARE(filter, QStringLiteral("Log (*.txt)"));
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = saved.readAll().split('\n');
    QCOMPARE(lines.size(), 1003); // and the empty part after the last line feed
    QVERIFY(lines.at(0).endsWith("\tOff\tline 0"));
    QVERIFY(lines.at(1000).endsWith("\tErr\tline 1000"));
    QVERIFY(lines.at(1001).endsWith("\tErr\t\xE6\xB8\xA9"));

    // A file that cannot be written ends the action quietly; Clear empties records and rows.
    fileDialogCalls().saveFile = [&](QWidget *, const QString &, const QString &, const QString &) {
        return dir.filePath(QStringLiteral("missing/x.txt"));
    };
    QVERIFY(QMetaObject::invokeMethod(view, "saveBtnClicked"));
    QVERIFY(QMetaObject::invokeMethod(view, "cleanBtnClicked"));
    QCOMPARE(view->tableModel()->rowCount(), 0);
    QVERIFY(view->logRecords().isEmpty());
    closeView(view);
}

void TstDeviceLogView::recordLimits()
{
    const QString id = QStringLiteral("limits");
    // By count: the oldest go first.
    ZDDeviceLogDisplayDlg::setRecordLimits(5, 0);
    QPointer<ZDDeviceLogDisplayDlg> view = openOffline(id);
    for (int i = 0; i < 8; ++i)
        deliver(id, frame(line(i)));
    QCOMPARE(texts(view), (QStringList{"line 3", "line 4", "line 5", "line 6", "line 7"}));
    QCOMPARE(view->tableModel()->rowCount(), 5);
    // The same in one read: the rows it pushes out go at once, the newest stay.
    QByteArray burst;
    for (int i = 8; i < 16; ++i)
        burst += frame(line(i));
    deliver(id, burst);
    QCOMPARE(texts(view), (QStringList{"line 11", "line 12", "line 13", "line 14", "line 15"}));
    QCOMPARE(view->tableModel()->rowCount(), 5);
    QCOMPARE(view->tableModel()->index(0, 2).data().toString(), QStringLiteral("line 11"));
    closeView(view);

    // By text: large frames hold at most the byte limit, and the table shows no more than that.
    const qint64 limit = 100 * 1024;
    ZDDeviceLogDisplayDlg::setRecordLimits(500000, limit);
    view = openOffline(id);
    const QByteArray big(20 * 1024, 'x');
    for (int i = 0; i < 10; ++i)
        deliver(id, frame("Log Lvl=1;Log Data=" + QByteArray::number(i) + big));
    QVERIFY(view->recordTextBytes() <= limit);
    QCOMPARE(view->logRecords().size(), 2); // two texts of 20 KiB (UTF-16) fit in 100 KiB
    QVERIFY(view->logRecords().last().data.startsWith(QLatin1Char('9')));
    QCOMPARE(view->tableModel()->rowCount(), 2);
    // Ordinary lines still keep the count.
    QVERIFY(QMetaObject::invokeMethod(view, "cleanBtnClicked"));
    for (int i = 0; i < 50; ++i)
        deliver(id, frame(line(i)));
    QCOMPARE(view->logRecords().size(), 50);
    closeView(view);
}

void TstDeviceLogView::levelsAndFilter()
{
    const QString id = QStringLiteral("filter");
    QPointer<ZDDeviceLogDisplayDlg> view = openOffline(id);
    view->setLogLevels({QStringLiteral("5"), QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("9")});
    QStringList offered;
    for (int i = 0; i < view->levelFilter()->count(); ++i)
        offered << view->levelFilter()->itemText(i);
    // In the order of the levels, names as the translation gives them (a later part wins).
    QCOMPARE(offered, (QStringList{translateText(QStringLiteral("#IDS_All")), "Off", "Err", "Error", "Info5"}));

    deliver(id, frame("Log Lvl=1;Log Data=a") + frame("Log Lvl=2;Log Data=b") + frame("Log Lvl=5;Log Data=c"));
    view->levelFilter()->setCurrentText(QStringLiteral("Error"));
    QCOMPARE(shownTexts(view), QStringList{"b"});
    // "Err" is part of "Error": both show.
    view->levelFilter()->setCurrentText(QStringLiteral("Err"));
    QCOMPARE(shownTexts(view), (QStringList{"a", "b"}));
    view->levelFilter()->setCurrentIndex(0);
    QCOMPARE(shownTexts(view), (QStringList{"a", "b", "c"}));
    closeView(view);
}

void TstDeviceLogView::streamAfterSwitch_data()
{
    QTest::addColumn<int>("reply");
    QTest::newRow("reply alone") << int(zdsim::SimLogPort::Switch_Ack);
    QTest::newRow("reply and the first frame in one write") << int(zdsim::SimLogPort::Switch_AckWithFirst);
}

void TstDeviceLogView::streamAfterSwitch()
{
    QFETCH(int, reply);
    logtest::LogDevice device;
    QVERIFY(device.start(QStringLiteral("stream"), true));
    QVERIFY(device.openLogPort());
    device.log->setSwitchReply(zdsim::SimLogPort::SwitchReply(reply));
    // 300 frames cut at random offsets, the first piece a whole frame (sent with the reply).
    QByteArray stream;
    QStringList expected;
    for (int i = 0; i < 300; ++i) {
        stream += frame(line(i));
        expected << QStringLiteral("line %1").arg(i);
    }
    const int firstSize = frame(line(0)).size();
    device.log->queueStream(stream.left(firstSize));
    QRandomGenerator rng(57);
    for (int at = firstSize; at < stream.size();) {
        const int len = 1 + int(rng.bounded(200));
        device.log->queueStream(stream.mid(at, len));
        at += len;
    }
    QVERIFY(!device.log->streaming());

    QPointer<ZDDeviceLogDisplayDlg> view = new ZDDeviceLogDisplayDlg(device.id, nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(view->logRecords().size() == 300, zdtest::kHangBoundMs);
    QCOMPARE(texts(view), expected);
    QCOMPARE(device.log->switchCommands(), QStringList{"LOGACT1"});
    QVERIFY(view->isStreaming());

    view->stopLog();
    QVERIFY(!view->isStreaming());
    QTRY_COMPARE(device.log->switchCommands(), (QStringList{"LOGACT1", "LOGACT0"}));
    closeView(view);
}

void TstDeviceLogView::deviceNeverAnswers()
{
    logtest::LogDevice device;
    QVERIFY(device.start(QStringLiteral("silent"), true));
    QVERIFY(device.openLogPort());
    device.log->setSwitchReply(zdsim::SimLogPort::Switch_Never);
    device.log->queueStream(frame(line(1)));
    QElapsedTimer timer;
    timer.start();
    QPointer<ZDDeviceLogDisplayDlg> view = new ZDDeviceLogDisplayDlg(device.id, nullptr);
    // The switch waits out the connection's reply time, the GUI thread running meanwhile; the
    // stream the device started anyway is then read.
    QTRY_VERIFY_WITH_TIMEOUT(view->isStreaming(), zdtest::kHangBoundMs);
    QVERIFY(timer.elapsed() >= 3000);
    device.log->queueStream(frame(line(2)));
    QTRY_VERIFY_WITH_TIMEOUT(texts(view).contains(QStringLiteral("line 2")), zdtest::kHangBoundMs);
    closeView(view);
}

void TstDeviceLogView::lostLinkOneReconnect()
{
    logtest::LogDevice device;
    QVERIFY(device.start(QStringLiteral("lost"), true));
    QVERIFY(device.openLogPort());
    QPointer<ZDDeviceLogDisplayDlg> view = new ZDDeviceLogDisplayDlg(device.id, nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(view->isStreaming() && device.log->streaming(), zdtest::kHangBoundMs);
    device.log->queueStream(frame(line(1)));
    QTRY_COMPARE(texts(view), QStringList{"line 1"});

    // The log port drops and refuses for 3 s while the command link stays up: the checker waits
    // for the log link, without rounds of stop and start meanwhile.
    device.log->stopListening();
    QTRY_VERIFY_WITH_TIMEOUT(view->isWaitingForDevice(), zdtest::kHangBoundMs);
    QVERIFY(!view->isStreaming());
    QVERIFY(ZDDeviceKit::Instance()->isConnected(device.id));
    // Rounds would come from the checker's own thread, and the log port answers nothing but the
    // switch itself, so no marker exchange can show their absence: a wait of 3 s, thirty turns of
    // the checker's 100 ms poll of the log link.
    QTest::qWait(3000);
    QVERIFY(view->isWaitingForDevice());
    QCOMPARE(device.log->switchCommands(), QStringList{"LOGACT1"});

    // Listening again: the link comes back by itself, the checker asks once, the stream restarts.
    QVERIFY(device.log->listenAgain());
    QTRY_VERIFY_WITH_TIMEOUT(view->isStreaming() && !view->isWaitingForDevice(), zdtest::kHangBoundMs);
    QTRY_COMPARE(device.log->switchCommands(), (QStringList{"LOGACT1", "LOGACT0", "LOGACT1"}));
    device.log->queueStream(frame(line(2)));
    QTRY_COMPARE(texts(view), (QStringList{"line 1", "line 2"}));
    QTest::qWait(500); // bounds the checker's 100 ms poll, as above: five of its turns
    QCOMPARE(device.log->switchCommands().size(), 3);
    closeView(view);
}

void TstDeviceLogView::stopWhileChecking()
{
    logtest::LogDevice device;
    QVERIFY(device.start(QStringLiteral("stopcheck"), true));
    QVERIFY(device.openLogPort());
    QPointer<ZDDeviceLogDisplayDlg> view = new ZDDeviceLogDisplayDlg(device.id, nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(view->isStreaming(), zdtest::kHangBoundMs);
    device.log->stopListening();
    QTRY_VERIFY_WITH_TIMEOUT(view->isWaitingForDevice(), zdtest::kHangBoundMs);
    view->stopLog();
    // The checker ended: one that missed the stop would be left running, its log link down.
    QTRY_COMPARE(logViewThreads(), 0);
    QVERIFY(view->isStopped());
    QVERIFY(!view->isWaitingForDevice());
    view->stopLog(); // once only
    closeView(view);
}

void TstDeviceLogView::closedWhileStreaming_data()
{
    QTest::addColumn<bool>("quit");
    QTest::newRow("closed") << false;
    // The program quits with the view open (a language change, a stop signal). Nothing else
    // deletes a window without a parent: the view goes at once, its receive ended and its thread
    // joined, before the kit that it reads from goes after the event loop.
    QTest::newRow("program quits") << true;
}

void TstDeviceLogView::closedWhileStreaming()
{
    QFETCH(bool, quit);
    logtest::LogDevice device;
    QVERIFY(device.start(QStringLiteral("closing"), true));
    QVERIFY(device.openLogPort());
    device.log->setAutoStream(2);
    QPointer<ZDDeviceLogDisplayDlg> view = new ZDDeviceLogDisplayDlg(device.id, nullptr);
    view->show();
    QTRY_VERIFY_WITH_TIMEOUT(view->logRecords().size() > 5, zdtest::kHangBoundMs);
    QTRY_COMPARE(logViewThreads(), 1);

    // A download dialog that goes while the view is open leaves the hold in place.
    QVERIFY(qApp->property("LOG_CONN_NO_FRESH").toBool());
    delete new ZDDeviceLogUpdateDlg(nullptr);
    QVERIFY(qApp->property("LOG_CONN_NO_FRESH").toBool());

    if (quit) {
        QVERIFY(QMetaObject::invokeMethod(qApp, "aboutToQuit", Qt::DirectConnection));
        QVERIFY(!view);
    } else {
        closeView(view);
    }
    // Joined: the system thread itself ends a moment after the join returned.
    QTRY_COMPARE(logViewThreads(), 0);
    QVERIFY(!qApp->property("LOG_CONN_NO_FRESH").toBool());
    device.log->setAutoStream(0);
    // The connection object is back home and the registry may go.
    ZDDeviceLogConnect *connection = ZDDeviceLogConnectManager::instance()->connection(device.id);
    QVERIFY(connection);
    QCOMPARE(connection->thread(), qApp->thread());
    ZDDeviceLogConnectManager::instance()->clear();
}

QTEST_MAIN(TstDeviceLogView)
#include "tst_devicelog_view.moc"
