// Scanner editor, against the simulated scanner on loopback, in a real main window, medians of 5,
// each printed as a ratio against a baseline measured in the same run:
// (1) showPanel(1, id, 2) until the first setting page is laid out, with 40 generated layout
//     pages of 100 items, against loading the 40 pages from the command model plus one property
//     panel given the first; also mode 1, and a second switch to the page against the first open.
// (2) Leaving with 2 000 changes: from the list's Save to the return of the settling flow (run
//     inside an event handler, as the frame's may-leave check runs it) against saveChangedCmds
//     alone; the list's deletion, directly and as the event loop's next turn does it; the list's
//     build against a QTableWidget given the same QLabel cells.
// (3) The tools bar's save of that history against saveChangedCmds queued on the worker, with
//     the GUI thread's longest stall seen by a 1 ms timer; also the waiting widget and the toast
//     the bar shows, alone, and the bar's save less those.
// Run inside the test network:
//   scripts/netns-run.sh build/bin/bench_scanner_editor

#include "BenchScanner.h"
#include "BenchTiming.h"
#include "DeviceTestFixture.h"
#include "MainTestEnv.h"

#include "base/ZDConfig.h"
#include "base/ZDI18nUtil.h"
#include "controls/ZDPropertyWidget.h"
#include "device/ZDLoginedDevicesManage.h"
#include "devicelist/DeviceEditClient.h"
#include "scanner/AdvancedSettingsWidget.h"
#include "scanner/BCodeToolsWidget.h"
#include "scanner/DoSaveChangedCmds.h"
#include "shell/MainFrame.h"
#include "widgets/MainFrameHandle.h"
#include "widgets/ToastLabel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cstdio>
#include <memory>
#include <vector>

using benchtiming::Clock;
using benchtiming::generatedCode;
using benchtiming::median;
using benchtiming::msSince;
using benchtiming::waitFor;
using benchscanner::copyTree;
using benchscanner::settleLayout;
using benchscanner::writeFile;

namespace {

constexpr int kRuns = 5;
constexpr int kPages = 40;
constexpr int kItemsPerPage = 100;
constexpr int kChanges = 2000;

QString pageName(int p) { return QStringLiteral("Bench Page %1").arg(p, 2, 10, QLatin1Char('0')); }

// The shipped barcode models with an advanced layout of 40 generated pages of 100 items (ten
// groups of ten, line edits and choices mixed).
bool writeModels(const QString &shipped, const QString &models)
{
    const QString barcode = models + QStringLiteral("/barcodesetting");
    if (!copyTree(shipped, models))
        return false;
    QByteArray layout = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Layout>\n  <AdvancedSettings>\n";
    for (int p = 0; p < kPages; ++p) {
        layout += QStringLiteral("    <Tool id=\"BenchTool%1\" text=\"%2\" icon=\"dataformat\" property=\"%2\"/>\n")
                      .arg(p)
                      .arg(pageName(p))
                      .toUtf8();
        QByteArray page = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Root><Pages>\n<Page Id=\"BenchPage%1\" "
                                         "DisplayName=\"%2\">\n")
                              .arg(p)
                              .arg(pageName(p))
                              .toUtf8();
        for (int g = 0; g < kItemsPerPage / 10; ++g) {
            page += QStringLiteral("<Group Id=\"G%1_%2\" DisplayName=\"Group %2\">\n").arg(p).arg(g).toUtf8();
            for (int i = 0; i < 10; ++i) {
                const QString code = generatedCode(p * kItemsPerPage + g * 10 + i);
                page += (i % 2 ? QStringLiteral("<Item Id=\"%1\" DisplayName=\"Setting %1\" ControlType=\"LineEdit\"/>\n")
                               : QStringLiteral("<Item Id=\"%1\" DisplayName=\"Setting %1\" ControlType=\"ComboBox\" "
                                                "StringList=\"0:Off|1:On|2:Auto\"/>\n"))
                            .arg(code)
                            .toUtf8();
            }
            page += "</Group>\n";
        }
        page += "</Page>\n</Pages></Root>\n";
        if (!writeFile(barcode + QStringLiteral("/pages/") + pageName(p) + QStringLiteral(".xml"), page))
            return false;
    }
    layout += "  </AdvancedSettings>\n</Layout>\n";
    return writeFile(barcode + QStringLiteral("/UILayout.xml"), layout);
}

void logoutAll()
{
    ZDLoginedDevicesManage::instance()->disconnectAllDevices();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A simulated scanner knowing every generated code, logged in and registered as the main page
// leaves it before panel 1 opens.
struct Device
{
    devtest::SimScanner scanner;
    QPointer<ZDDeviceConnector> connector;
    QPointer<ZDDeviceCommand> model;

    bool start(const QString &id)
    {
        if (!scanner.start(id))
            return false;
        scanner.device()->changeModel([](zdsim::SimDeviceModel &m) {
            for (int i = 0; i < kPages * kItemsPerPage; ++i)
                m.settings[generatedCode(i)] = zdsim::SimSetting("0", "0", "0-9");
        });
        return login();
    }
    // Back to the main page (which logs the device out), then logged in again.
    bool leave(MainFrame &frame)
    {
        frame.showPanel(MainPanel);
        waitFor([this] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !connector;
        }, 1000);
        return login();
    }
    bool login()
    {
        if (connector && model)
            return true;
        logoutAll();
        std::unique_ptr<ZDDeviceConnector> c = scanner.connect();
        if (!c || c->login(QStringLiteral("u"), QStringLiteral("p"), false) != 0)
            return false;
        connector = c.release();
        model = connector->deviceCommand();
        ZDLoginedDevicesManage::instance()->addDevice(scanner.id, connector);
        return model && model->workerThread();
    }
    QVector<ChangedCmdInfo> changes(int round) const
    {
        QVector<ChangedCmdInfo> out;
        for (int i = 0; i < kChanges; ++i)
            out.append({generatedCode(i), QStringLiteral("Setting %1").arg(generatedCode(i)),
                        QByteArray::number(1 + round % 2), QVariant(), 0});
        return out;
    }
};

// The current widget of the open editor's page stack, shown and laid out; null until then.
QWidget *shownPage(MainFrame &frame, int mode)
{
    QStackedWidget *stack = nullptr;
    if (mode == 2) {
        auto *adv = frame.findChild<AdvancedSettingsWidget *>();
        stack = adv ? adv->pageStack() : nullptr;
    } else if (auto *panel = frame.findChild<DeviceEditClient *>()) {
        stack = panel->findChild<QStackedWidget *>();
    }
    QWidget *page = stack ? stack->currentWidget() : nullptr;
    return page && page->isVisible() ? page : nullptr;
}

double openEditor(MainFrame &frame, Device &d, int mode, double *secondSwitch)
{
    const auto t = Clock::now();
    frame.showPanel(DeviceEditPanel, d.scanner.id, mode);
    if (!waitFor([&] { return shownPage(frame, mode) != nullptr; }, 30000))
        return -1;
    settleLayout();
    const double ms = msSince(t);
    if (secondSwitch) {
        auto *quick = frame.findChild<QAbstractButton *>(QStringLiteral("Id_Btn_QuickSettings"));
        auto *advanced = frame.findChild<QAbstractButton *>(QStringLiteral("Id_Btn_AdvancedSettings"));
        *secondSwitch = -1;
        if (quick && advanced) {
            quick->click();
            settleLayout();
            const auto t2 = Clock::now();
            advanced->click();
            if (waitFor([&] { return shownPage(frame, 2) != nullptr; }, 30000)) {
                settleLayout();
                *secondSwitch = msSince(t2);
            }
        }
    }
    return ms;
}

double loadPagesBare(Device &d)
{
    const auto t = Clock::now();
    _tagZDPropertyInfo *first = nullptr;
    ZDParamTree firstValues;
    for (int p = 0; p < kPages; ++p) {
        ZDParamTree values;
        _tagZDPropertyInfo *info = d.model->loadPage(pageName(p), &values, QString(), nullptr);
        if (p == 0) {
            first = info;
            firstValues = values;
        } else {
            delete info;
        }
    }
    ZDPropertyWidget panel;
    panel.resize(1200, 800);
    panel.setProperty(first, firstValues);
    panel.show();
    settleLayout();
    return msSince(t);
}

// Runs `step` while a poll presses `button` in the first modal dialog; the time from the press
// to `*end` when given, else to the end of `step`.
double afterPress(const QString &button, const std::function<void()> &step, const Clock::time_point *end = nullptr)
{
    Clock::time_point pressed{};
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        auto *b = modal ? modal->findChild<QAbstractButton *>(button) : nullptr;
        if (!b)
            return;
        poll.stop();
        pressed = Clock::now();
        b->click();
    });
    poll.start(5);
    step();
    if (pressed == Clock::time_point{})
        return -1;
    return end ? std::chrono::duration<double, std::milli>(*end - pressed).count() : msSince(pressed);
}

// The list's build; `teardown` gets the time its deletion takes (part of what follows a press
// of its Save).
double listBuild(Device &d, QStringList *names, QStringList *values, double *closing, double *teardown)
{
    const auto t = Clock::now();
    auto dialog = std::make_unique<ChangedCmdsListDlg>(d.model, false, nullptr);
    dialog->show();
    settleLayout();
    const double ms = msSince(t);
    for (int r = 0; r < dialog->table()->rowCount(); ++r) {
        *names << static_cast<QLabel *>(dialog->table()->cellWidget(r, 0))->text();
        *values << static_cast<QLabel *>(dialog->table()->cellWidget(r, 1))->text();
    }
    // Closing the shown list, as its Save button does: every row's cell widgets are hidden.
    const auto t3 = Clock::now();
    dialog->hide();
    QCoreApplication::processEvents();
    *closing = msSince(t3);
    const auto t2 = Clock::now();
    dialog.reset();
    *teardown = msSince(t2);
    return ms;
}

double bareTable(const QStringList &names, const QStringList &values)
{
    const auto t = Clock::now();
    QTableWidget table;
    table.resize(600, 500);
    table.setColumnCount(2);
    table.setRowCount(names.size());
    for (int r = 0; r < names.size(); ++r) {
        table.setCellWidget(r, 0, new QLabel(names.at(r), &table));
        table.setCellWidget(r, 1, new QLabel(values.at(r), &table));
    }
    table.show();
    settleLayout();
    return msSince(t);
}

// The GUI thread's longest gap between ticks of a 1 ms timer while `run` waits.
struct StallMeter
{
    QTimer timer;
    Clock::time_point last = Clock::now();
    double longest = 0;
    StallMeter()
    {
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            longest = std::max(longest, msSince(last));
            last = Clock::now();
        });
        timer.start(1);
    }
};

bool g_bareSaved = false;
int bareSaveDone(bool, const QByteArray &, QPointer<QObject>, const QVariant &)
{
    g_bareSaved = true;
    return 1;
}

bool successToast(MainFrame &frame)
{
    const QString success = translateText(QStringLiteral("#IDS_SaveChangedCmds_Success"));
    // Toasts are the frame's own children: a walk of the whole open editor on every poll would
    // take the GUI thread from the save being measured.
    for (ToastLabel *toast : frame.findChildren<ToastLabel *>(QString(), Qt::FindDirectChildrenOnly))
        if (toast->isVisible() && toast->text() == success)
            return true;
    return false;
}

void hideToasts(MainFrame &frame)
{
    for (ToastLabel *toast : frame.findChildren<ToastLabel *>(QString(), Qt::FindDirectChildrenOnly))
        toast->hide();
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    benchtiming::isolateEnvironment(home.path());
    QApplication app(argc, argv);
    // A program folder of our own: the shipped models with the generated layout and pages.
    if (!benchscanner::initEditorProgram(home.path(), writeModels))
        return 1;
    MainFrame frame;
    frame.resize(1600, 1000);
    frame.show();

    std::vector<double> mode2, mode1, second, bare;
    std::vector<double> stepMs, saveMs, listMs, tableMs, teardownMs, deferredMs, closingMs, stepLessClosing;
    std::vector<double> barSave, workerSave, stalls, overlayMs, barSaveBare;
    int serial = 0;
    for (int run = 0; run < kRuns; ++run) {
        Device d;
        if (!d.start(QStringLiteral("BENCH%1").arg(serial++)))
            return std::fprintf(stderr, "the simulated scanner did not log in\n"), 1;
        double sw = -1;
        mode2.push_back(openEditor(frame, d, 2, &sw));
        if (run == 0) {
            auto *adv = frame.findChild<AdvancedSettingsWidget *>();
            auto *page = qobject_cast<ZDPropertyWidget *>(adv ? adv->pageStack()->currentWidget() : nullptr);
            // The generated layout must be the one measured.
            if (!adv || adv->navButtons().size() != kPages || !page)
                return std::fprintf(stderr, "the editor did not show the generated pages\n"), 1;
        }
        second.push_back(sw);
        if (!d.leave(frame))
            return std::fprintf(stderr, "no login\n"), 1;
        bare.push_back(loadPagesBare(d));
        mode1.push_back(openEditor(frame, d, 1, nullptr));
        if (!d.leave(frame))
            return std::fprintf(stderr, "no login\n"), 1;

        // (2) Leaving with the history.
        d.model->addChangedCmds(d.changes(run));
        if (d.model->changedCmds().size() != kChanges)
            return std::fprintf(stderr, "the history does not hold the changes\n"), 1;
        QStringList names, values;
        double teardown = 0, closing = 0;
        listMs.push_back(listBuild(d, &names, &values, &closing, &teardown));
        closingMs.push_back(closing);
        teardownMs.push_back(teardown);
        tableMs.push_back(bareTable(names, values));
        // Step runs inside an event handler, as the frame's may-leave check calls it.
        Clock::time_point returned{};
        stepMs.push_back(afterPress(
            QStringLiteral("IDS_Save"),
            [&] {
                QTimer::singleShot(0, [&] {
                    DoSaveChangedCmds::Step(d.connector, true, true);
                    returned = Clock::now();
                });
                waitFor([&] { return returned != Clock::time_point{}; }, 60000);
            },
            &returned));
        // The list the event loop deleted after Step returned, with the rest of that turn.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        deferredMs.push_back(msSince(returned));
        auto t = Clock::now();
        d.model->addChangedCmds(d.changes(run + 1));
        QString report;
        t = Clock::now();
        d.model->saveChangedCmds(report, true);
        saveMs.push_back(msSince(t));
        stepLessClosing.push_back(stepMs.back() - closingMs.back());

        // (3) The tools bar's save against the same job queued directly.
        frame.showPanel(DeviceEditPanel, d.scanner.id, 2);
        auto *adv = frame.findChild<AdvancedSettingsWidget *>();
        auto *saveButton = adv ? adv->toolsBar()->findChild<QAbstractButton *>(QStringLiteral("Id_Btn_SaveToDevice")) : nullptr;
        if (!saveButton)
            return std::fprintf(stderr, "no save button on the tools bar\n"), 1;
        d.model->addChangedCmds(d.changes(run));
        hideToasts(frame);
        {
            StallMeter stall;
            t = Clock::now();
            saveButton->click();
            waitFor([&] { return successToast(frame); }, 60000);
            barSave.push_back(msSince(t));
            stalls.push_back(stall.longest);
        }
        // The waiting overlay and the success toast the bar's save shows, alone.
        hideToasts(frame);
        t = Clock::now();
        showWaitingDlg(translateText(QStringLiteral("#IDS_SaveChangedCmds_ing")));
        closeWaitingDlg();
        showToast(translateText(QStringLiteral("#IDS_SaveChangedCmds_Success")), 3000, 12);
        overlayMs.push_back(msSince(t));
        barSaveBare.push_back(barSave.back() - overlayMs.back());
        hideToasts(frame);
        QCoreApplication::processEvents();
        d.model->addChangedCmds(d.changes(run + 1));
        g_bareSaved = false;
        t = Clock::now();
        d.model->queueFunctionTask(&BCodeToolsWidget::saveChangedCmdsTask, QVariant(false), &bareSaveDone, &frame, QVariant());
        waitFor([] { return g_bareSaved; }, 60000);
        workerSave.push_back(msSince(t));

        frame.showPanel(MainPanel);
        logoutAll();
    }

    std::printf("Scanner editor, %d runs, medians (simulated scanner on loopback)\n", kRuns);
    benchscanner::printRatio("(1) showPanel mode 2 to first page laid out / bare pages", mode2, bare, "<= 1.3");
    benchscanner::printRatio("    showPanel mode 1 / bare pages", mode1, bare, "report");
    benchscanner::printRatio("    second switch to the page / first open (mode 2)", second, mode2, "< 0.05");
    benchscanner::printRatio("(2) Save to Step's return / saveChangedCmds alone", stepMs, saveMs, "<= 1.2");
    std::printf("    the list's closing (its %d rows' cell widgets hidden): %.1f ms; its deletion once hidden: %.1f ms; "
                "the event loop's turn after Step, which deletes it: %.1f ms (medians)\n",
                kChanges, median(closingMs), median(teardownMs), median(deferredMs));
    benchscanner::printRatio("    Save to Step's return less the list's closing / saveChangedCmds alone", stepLessClosing, saveMs,
                             "report");
    benchscanner::printRatio("    changed-settings list build / QTableWidget of QLabels", listMs, tableMs, "<= 1.3");
    benchscanner::printRatio("(3) tools bar save / saveChangedCmds on the worker", barSave, workerSave, "<= 1.1");
    std::printf("    GUI thread's longest stall during the tools bar save: %.1f ms (median of runs)\n", median(stalls));
    std::printf("    of which the waiting overlay shown and closed and the success toast: %.1f ms (median)\n",
                median(overlayMs));
    benchscanner::printRatio("    tools bar save less those / saveChangedCmds on the worker", barSaveBare, workerSave, "report");
    return 0;
}
