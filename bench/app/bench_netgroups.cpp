// Network groups, in the same run, median of 5:
//  (1) saving 200 members in 20 groups, all changed, from saveNewGroup until every record is
//      answered, against a bare QUdpSocket pair on the two test hosts sending the same 200 texts
//      (same frame header and "Answer Port" item) and waiting for 200 distinct answers; also the
//      time to the end toast and the group requests per device; with one device silent, the
//      datagrams of the whole save and the longest event-loop stall.
//  (2) refreshGroupTree on 500 records in 50 groups of 10 (and one group of 256) against a bare
//      QTreeView on a QStandardItemModel with the same rows, icons and index widgets.
//  (3) on the same 500 records: move up and set master, from the button click to the reselected
//      row, against refreshGroupTree alone; and the new-group dialog with 500 ungrouped devices,
//      loadDevices plus ticking the top row, against a bare checkable tree and combo box.
// The simulated devices answer from this process. Start it inside scripts/netns-run.sh, offscreen:
//   scripts/netns-run.sh env QT_QPA_PLATFORM=offscreen build/bin/bench_netgroups

#include "NetGroupFixtures.h"
#include "NetGroupSimMembers.h"
#include "SimDiscoveryResponder.h"
#include "TestSupport.h"
#include "ZDDeviceKit.h"
#include "base/ZDConfig.h"
#include "devicelist/CustomTreeView.h"
#include "devicelist/GroupAddDeviceDlg.h"
#include "devicelist/GroupDeviceBtnsWidget.h"
#include "devicelist/NewNetworkGroupDlg.h"
#include "devicelist/groupEditWidget.h"
#include "widgets/ComboBoxEx.h"
#include "device/ZDDeviceConfigs.h"
#include "widgets/GuiHelpers.h"
#include "widgets/StyleConstants.h"
#include "widgets/WidgetResources.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>
#include <QUdpSocket>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace netgrouptest;
using zdsim::SimDiscoveryResponder;

namespace {

// This is the default count. main's save loop uses BENCH_RUNS instead when that is positive.
constexpr int kRuns = 5;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    // This returns the upper middle value; with five values that is the true median.
    return v[v.size() / 2];
}

// Events are processed in slices of at most 5 ms until `done` holds or `ms` has passed. Nothing
// reports which of the two ended the wait, so callers check again. With a predicate that is always
// false, it is an event-processing sleep.
void waitUntil(const std::function<bool()> &done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// `groups` groups of `size` members from device 1 on, every record changed.
QVector<NetGroupDeviceInfo> groupLayout(int groups, int size)
{
    QVector<NetGroupDeviceInfo> records;
    for (int g = 0; g < groups; ++g) {
        // Device numbers are contiguous. With size 10, group 2 has head 21 and members 22 to 30,
        // so 20 groups of 10 use devices 1 to 200. Records come in order: the master, then its
        // members.
        const int head = g * size + 1;
        QList<int> slaves;
        for (int i = 1; i < size; ++i)
            slaves.append(head + i);
        NetGroupDeviceInfo m = masterRecord(head, QStringLiteral("G%1").arg(g), slaves);
        m.setChanged(true);
        records.append(m);
        for (int i = 1; i < size; ++i) {
            NetGroupDeviceInfo s = slaveRecord(head + i, head, QStringLiteral("G%1").arg(g), QString::number(i + 1));
            s.setChanged(true);
            records.append(s);
        }
    }
    return records;
}

// The bare exchange: both test hosts send every text once and collect distinct answers.
double bareExchange(const QStringList &texts, int expected)
{
    QUdpSocket a;
    QUdpSocket b;
    // Host B binds the port the system chose for A, so the single "Answer Port" reaches both
    // sockets. A failed bind gives -1.
    if (!a.bind(QHostAddress(zdtest::testHostA()), 0) || !b.bind(QHostAddress(zdtest::testHostB()), a.localPort()))
        return -1;
    QSet<QByteArray> answered;
    // Only datagrams longer than 12 bytes with 0x41 at offset 7 count. The first two ';'-separated
    // fields after the 12-byte header form the key, so a repeated answer is counted once.
    auto read = [&answered](QUdpSocket &s) {
        while (s.hasPendingDatagrams()) {
            QByteArray d(int(s.pendingDatagramSize()), Qt::Uninitialized);
            s.readDatagram(d.data(), d.size());
            if (d.size() > 12 && quint8(d[7]) == 0x41)
                answered.insert(d.mid(12).split(';').mid(0, 2).join(';'));
        }
    };
    QObject::connect(&a, &QUdpSocket::readyRead, [&] { read(a); });
    QObject::connect(&b, &QUdpSocket::readyRead, [&] { read(b); });
    const QString port = QStringLiteral("Answer Port=%1;").arg(a.localPort());
    QElapsedTimer t;
    t.start();
    for (const QString &text : texts) {
        const QByteArray frame = SimDiscoveryResponder::frame(0x40, (text + port).toUtf8());
        // Each text is broadcast from both hosts to 36510, the port main starts the responder on.
        // The requests use type 0x40, the same type the responder counts in main.
        a.writeDatagram(frame, QHostAddress::Broadcast, 36510);
        b.writeDatagram(frame, QHostAddress::Broadcast, 36510);
    }
    waitUntil([&] { return answered.size() >= expected; }, 10000);
    // This returns -1 when fewer than `expected` distinct answers came within 10 s.
    return answered.size() >= expected ? t.nsecsElapsed() / 1e6 : -1;
}

struct SaveFigures
{
    // Both fields stay -1 unless editorSave sets them.
    double answered = -1;
    double toast = -1;
};

// Loading and drawing the tree happen before the clock starts. `beforeSave` runs just before the
// clock, which lets main start its stall probe there.
SaveFigures editorSave(groupEditWidget &editor, const QVector<NetGroupDeviceInfo> &records,
                        const std::function<void()> &beforeSave = nullptr)
{
    editor.setDeviceList(records);
    editor.refreshGroupTree();
    if (beforeSave)
        beforeSave();
    QElapsedTimer t;
    t.start();
    SaveFigures f;
    editor.saveNewGroup();
    waitUntil(
        [&] {
            // The wait ends either when saving has stopped or when no record is still in save
            // state 0.
            if (!editor.isSaving())
                return true;
            for (const NetGroupDeviceInfo &r : editor.deviceList()) {
                if (r.getSaveState() == 0)
                    return false;
            }
            return true;
        },
        12000);
    f.answered = t.nsecsElapsed() / 1e6;
    // Records still in state 0 at this point are the ones the save never heard back from.
    int open = 0;
    for (const NetGroupDeviceInfo &r : editor.deviceList())
        open += r.getSaveState() == 0 ? 1 : 0;
    if (open)
        std::printf("  (%d records unanswered at the end)\n", open);
    // `toast` is the time until isSaving() turns false, which can be later than `answered`.
    waitUntil([&] { return !editor.isSaving(); }, 12000);
    f.toast = t.nsecsElapsed() / 1e6;
    return f;
}

QWidget *bareRow(QWidget *parent, const QString &text, int buttons)
{
    auto *w = new QWidget(parent);
    // Only the member rows have 5 buttons; the group rows built in bareTree have 3.
    if (buttons == 5)
        w->setStyleSheet(GrayButtonStyle);   // as the member rows have it
    auto *l = new QHBoxLayout(w);
    l->addWidget(new QLabel(text));
    l->addStretch();
    for (int i = 0; i < buttons; ++i) {
        auto *b = new QPushButton(QStringLiteral("Button"));
        l->addWidget(b);
        // The buttons are hidden, so they are laid out but not drawn.
        b->hide();
    }
    return w;
}

// A bare tree of the same rows: items with icons, a label and buttons per row.
double bareTree(QTreeView &view, QStandardItemModel &model, const QVector<NetGroupDeviceInfo> &records, int size)
{
    QElapsedTimer t;
    t.start();
    model.clear();
    const QString picture = ZDDeviceConfigs::instance()->devicePicture("SimScan500", QString());
    QStandardItem *group = nullptr;
    for (int i = 0; i < records.size(); ++i) {
        // A new group starts every `size` records. This matches groupLayout's order, where the
        // first record of each group is its master and gets the badged icon.
        if (i % size == 0) {
            group = new QStandardItem(QIcon(QStringLiteral(":/res/icon/icon_group_tree_view_normal.png")), QString());
            model.appendRow(group);
            view.setIndexWidget(group->index(), bareRow(nullptr, records.at(i).getGrName(), 3));
        }
        const QIcon icon = i % size == 0 ? QIcon(badgedIconPixmap(picture, "://res/icon/mainDevice.png")) : QIcon(picture);
        auto *item = new QStandardItem(icon, QString());
        group->appendRow(item);
        view.setIndexWidget(item->index(), bareRow(nullptr, records.at(i).getSN(), 5));
    }
    view.expandAll();
    // Processing events here counts the layout and painting the new widgets cause.
    QCoreApplication::processEvents();
    return t.nsecsElapsed() / 1e6;
}

double editorTree(groupEditWidget &editor, const QVector<NetGroupDeviceInfo> &records)
{
    // Loading the list is kept out of the timing, so only refreshGroupTree and its events are
    // measured.
    editor.setDeviceList(records);
    QElapsedTimer t;
    t.start();
    editor.refreshGroupTree();
    QCoreApplication::processEvents();
    return t.nsecsElapsed() / 1e6;
}

void treeFigures(int groups, int size)
{
    const QVector<NetGroupDeviceInfo> records = groupLayout(groups, size);
    groupEditWidget editor;
    editor.resize(900, 700);
    editor.show();
    QTreeView view;
    QStandardItemModel model;
    view.setModel(&model);
    view.setIconSize(QSize(48, 48));
    view.resize(900, 700);
    view.show();
    std::vector<double> ours;
    std::vector<double> bare;
    for (int run = 0; run < kRuns; ++run) {
        ours.push_back(editorTree(editor, records));
        bare.push_back(bareTree(view, model, records, size));
        // Widgets released with deleteLater are destroyed between runs, so they do not pile up
        // across runs.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::printf("refreshGroupTree, %d records in %d groups of %d: %.1f ms, bare tree %.1f ms, ratio %.2f (goal 1.5)\n",
                groups * size, groups, size, median(ours), median(bare), median(ours) / median(bare));
}

// Clicks `button` of member row (group, member) after selecting it; ms until the row is selected again.
double clickMemberButton(groupEditWidget &editor, int group, int member, QPushButton *(GroupDeviceBtnsWidget::*which)() const)
{
    // Row `member` is taken under top-level row `group`.
    const QModelIndex index = editor.treeModel()->index(member, 0, editor.treeModel()->index(group, 0));
    auto *row = qobject_cast<GroupDeviceBtnsWidget *>(editor.treeView()->indexWidget(index));
    // Selecting the row's device first gives the button a current selection to act on.
    editor.reselectDevice(row->device());
    QElapsedTimer t;
    t.start();
    (row->*which)()->click();
    const double ms = t.nsecsElapsed() / 1e6;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // This gives -1 when no row is selected after the operation.
    return editor.selectedRow() ? ms : -1;
}

void operationFigures()
{
    const QVector<NetGroupDeviceInfo> records = groupLayout(50, 10);
    groupEditWidget editor;
    editor.resize(900, 700);
    editor.show();
    std::vector<double> up, master, tree;
    for (int run = 0; run < kRuns; ++run) {
        // The list is reloaded every run because move-up and set-master change it.
        editor.setDeviceList(records);
        editor.refreshGroupTree();
        // Group 25, member 5 is a row in the middle of the 50 groups of 10.
        up.push_back(clickMemberButton(editor, 25, 5, &GroupDeviceBtnsWidget::getUpButton));
        master.push_back(clickMemberButton(editor, 25, 5, &GroupDeviceBtnsWidget::getMasterButton));
        tree.push_back(editorTree(editor, records));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::printf("move up on 500 records: %.1f ms, set master %.1f ms, refreshGroupTree alone %.1f ms, ratios "
                "%.2f and %.2f (goal 1.3)\n",
                median(up), median(master), median(tree), median(up) / median(tree), median(master) / median(tree));

    QVector<NetGroupDeviceInfo> loose;
    for (int n = 1; n <= 500; ++n)
        loose.append(ungroupedRecord(n));
    std::vector<double> dialog, bare;
    const QString picture = ZDDeviceConfigs::instance()->devicePicture("SimScan500", QString());
    for (int run = 0; run < kRuns; ++run) {
        // A new page each run. The time covers setDeviceList, loadDevices, ticking item 0 and the
        // events they post.
        NewNetworkGroupWidget page;
        page.show();
        QElapsedTimer t;
        t.start();
        page.setDeviceList(loose);
        page.loadDevices();
        page.treeModel()->item(0)->setCheckState(Qt::Checked);
        QCoreApplication::processEvents();
        dialog.push_back(t.nsecsElapsed() / 1e6);

        QWidget plain;
        auto *layout = new QVBoxLayout(&plain);
        auto *view = new QTreeView;
        auto *combo = new QComboBox;
        layout->addWidget(view);
        layout->addWidget(combo);
        QStandardItemModel model;
        view->setModel(&model);
        plain.show();
        t.restart();
        auto *top = new QStandardItem(QStringLiteral("top"));
        top->setCheckable(true);
        model.appendRow(top);
        for (const NetGroupDeviceInfo &r : qAsConst(loose)) {
            auto *item = new QStandardItem(QIcon(QPixmap(picture)), r.getSN());
            item->setCheckable(true);
            top->appendRow(item);
        }
        view->expandAll();
        // Every child is ticked one by one and its text added to the combo box.
        for (int i = 0; i < top->rowCount(); ++i) {
            top->child(i)->setCheckState(Qt::Checked);
            combo->addItem(top->child(i)->text());
        }
        QCoreApplication::processEvents();
        bare.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("new-group dialog, 500 devices, load and tick all: %.1f ms, bare tree and combo box %.1f ms, ratio "
                "%.2f (goal 2)\n",
                median(dialog), median(bare), median(dialog) / median(bare));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QString why;
    if (!zdtest::insideTestNetwork(&why)) {
        std::printf("not inside the test network (%s): start it through scripts/netns-run.sh\n", qPrintable(why));
        return 1;
    }
    // The data root comes from ZD_DATA_PATH.
    ZDConfig::instance()->setDataRootForTest(QString::fromLocal8Bit(qgetenv("ZD_DATA_PATH")));
    initWidgetResources();

    // Setting BENCH_SKIP_TREE skips parts 2 and 3.
    if (!qEnvironmentVariableIsSet("BENCH_SKIP_TREE")) {
        treeFigures(50, 10);
        treeFigures(1, 256);
        operationFigures();
    }

    SimDiscoveryResponder responder;
    // Replies are spread over 50 ms.
    responder.setReplySpreadMs(50);
    if (!responder.start(36510)) {
        std::printf("cannot listen on 36510\n");
        return 1;
    }
    // 8 << 20 is 8 MiB of receive buffer for the bursts of requests.
    responder.setReceiveBufferSize(8 << 20);
    for (int n = 1; n <= 200; ++n)
        responder.addDevice(simGroupMember(n));
    ZDDeviceKit *kit = ZDDeviceKit::Instance();
    // The scan runs for up to 600000 ms, that is 10 minutes, and the wait lets the first search
    // and its answers pass.
    kit->startDeviceScan(ScanType_All, 600000);
    waitUntil([] { return false; }, 1500);   // the first search and its answers pass

    const QVector<NetGroupDeviceInfo> records = groupLayout(20, 10);
    QStringList texts;
    for (const NetGroupDeviceInfo &r : records)
        texts.append(r.groupString());
    groupEditWidget editor;
    std::vector<double> ours;
    std::vector<double> toast;
    std::vector<double> bare;
    double perDevice = 0;
    const int runs = qEnvironmentVariableIntValue("BENCH_RUNS") > 0 ? qEnvironmentVariableIntValue("BENCH_RUNS") : kRuns;
    for (int run = 0; run < runs; ++run) {
        // Clearing the requests makes requestCount cover one save. perDevice keeps the last run's
        // figure; for example, 400 requests give 2.0.
        responder.clearRequests();
        const SaveFigures f = editorSave(editor, records);
        perDevice = responder.requestCount(0x40) / 200.0;
        ours.push_back(f.answered);
        toast.push_back(f.toast);
        // The 200 ms pauses keep late answers of one exchange out of the other's window.
        waitUntil([] { return false; }, 200);
        bare.push_back(bareExchange(texts, 200));
        waitUntil([] { return false; }, 200);
    }
    std::printf("save of 200 members in 20 groups: %.1f ms to every answer (%.1f ms to the toast), bare exchange "
                "%.1f ms, ratio %.2f (goal 2); %.1f group requests heard per device\n",
                median(ours), median(toast), median(bare), median(ours) / median(bare), perDevice);

    // One device silent: the whole 10 s, its datagrams and the longest stall of the event loop.
    responder.setSilent(macOf(7), true);
    responder.clearRequests();
    // A 1 ms timer ticks while the save runs. Each tick records the gap since the last one, so
    // `longest` is the widest gap in event processing. `beat` is restarted just before the save,
    // so loading is not counted.
    qint64 longest = 0;
    QElapsedTimer beat;
    beat.start();
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        longest = std::max(longest, beat.restart());
    });
    const SaveFigures silent = editorSave(editor, records, [&] {
        beat.restart();
        probe.start(1);
    });
    probe.stop();
    // After this wait, requestCount includes datagrams still queued.
    waitUntil([] { return false; }, 300);   // the last tick's copies are read
    std::printf("one device silent: save ended after %.0f ms, %d group datagrams heard by the devices, longest "
                "event-loop stall %lld ms\n",
                silent.toast, responder.requestCount(0x40), static_cast<long long>(longest));
    // This stops the scan started before the save runs.
    kit->stopDeviceScan(ScanType_All);
    return 0;
}
