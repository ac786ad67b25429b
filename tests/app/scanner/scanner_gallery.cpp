// Shows the scanner editor against a simulated scanner on loopback, to be looked at by eye:
//   scanner_gallery            opens the windows on the current display (for example under xvfb-run)
//   scanner_gallery --grab DIR writes each one as a PNG into DIR and exits
// Run it inside the test network (scripts/netns-run.sh scripts/test-env.sh …): the main page
// scans for devices. Only the simulated device is talked to.

#include "LibraryRecord.h"
#include "ScannerTestEnv.h"

#include "devicelist/DeviceEditClient.h"
#include "devicelist/SendCmdDlg.h"
#include "scanner/AdvancedSettingsWidget.h"
#include "scanner/BCodeEditFrame.h"
#include "scanner/BCodePropertyWidget.h"
#include "scanner/BCodeToolsWidget.h"
#include "scanner/CodeSettingWidget.h"
#include "scanner/CompareWidget.h"
#include "scanner/QuickSettingsWidget.h"
#include "scanner/ZDSearchCmd.h"
#include "scanner/grading/PerfAnalysisWidget.h"
#include "scanner/grading/ZDBQWidget.h"
#include "scanner/grading/ZDLineSeriesWidget.h"
#include "widgets/ToggleButton.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

// Starts one simulated scanner, fills it with libraries, symbology settings and two recorded
// changes, then opens each editor view in turn against it: the main frame's panels, the grade and
// chart widgets, the search popup, the change lists, two tool bars, the symbology page, the
// comparison and the command console. Every view is shown, given a fixed wait to settle, then
// handed to grabNow. Whether a grab directory came back from startGallery decides the ending:
// without one the event loop keeps every window open; with one the windows are deleted, the device
// logged out and the program returns 0.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // An empty result means no --grab was given: grabNow then saves nothing and main ends in
    // app.exec().
    const QString grabDir = widgettest::startGallery(app);
    maintest::initShell();
    // Registering the type by name lets it travel through queued signal connections between
    // threads.
    qRegisterMetaType<ZDDeviceInfoMap>("ZDDeviceInfoMap");

    MainFrame frame;
    // The main window's least width: what fits here fits at every size.
    frame.resize(1380, 900);
    frame.show();
    scannertest::OpenScanner device;
    // Three libraries, two sharing an image group, for the library page.
    auto libraries = [](devtest::SimScanner &s) {
        const QByteArray params = "EXPFET300;IPPGAM2;ILLPOS3;IPPPRE0ZI4ZS2ZF5AC4ZF0AE0ZF0AA0ZF0AA;C128EN1;";
        s.set(QStringLiteral("MPCADD"), devtest::libraryRecord(0, 3, '1', "Daylight", 1, 1, params) + "|"
                                            + devtest::libraryRecord(1, 3, '0', "Night", 1, 2, params) + "|"
                                            + devtest::libraryRecord(4, 5, '1', "Metal parts", 2, 1, params));
        s.set(QStringLiteral("MPCQL0"), "", "0");
        // A mixed symbology grid: Code 39 and PDF417 off, Code 128 off against its default on.
        s.set(QStringLiteral("C39ENA"), "0", "0-1", "1");
        s.set(QStringLiteral("PDFENA"), "0", "0-1", "1");
        s.set(QStringLiteral("C128EN"), "0", "0-1", "1");
        s.set(QStringLiteral("EAN13E"), "1", "0-1", "1");
        // Every tool of the quick settings page and the grade panel.
        s.set(QStringLiteral("SCNMTR"), "0", "0-1", "0");
        s.set(QStringLiteral("FOCAUT"), "0");
        s.set(QStringLiteral("FOCPOT"), "0");
        s.set(QStringLiteral("ATLSTP"), "0", "0-1", "0");
        s.set(QStringLiteral("TESSRN"), "0");
        s.set(QStringLiteral("SCNITG"), "0");
        s.set(QStringLiteral("INCCQP"), "0");
    };
    // On failure the gallery exits with 1 before any window is grabbed, since every later view
    // reads this device's model.
    if (!device.start(QStringLiteral("GALLERY1"), {"TSTAAA", "TSTBBB", "PREENA", "SUFENA"}, libraries,
                      {{"Product Name", "ZDS-H100"}, {"Serial Number", "SN000001"}})) {
        qCritical() << "scanner_gallery: the simulated scanner did not start";
        return 1;
    }
    // Recorded changes for the two test codes listed at start; the second's long name is what the
    // wrapped change list shows.
    device.model->addChangedCmd(scannertest::change("TSTAAA", "5", QStringLiteral("Plain setting"), QStringLiteral("Five")));
    device.model->addChangedCmd(scannertest::change(
        "TSTBBB", "6", QStringLiteral("A setting whose display name is far too wide for the name column of the list")));

    QList<QPair<QString, QWidget *>> shots;
    // Pending events are processed before grabbing so layouts and paints are current; with no grab
    // directory the call only does that.
    auto grabNow = [&](const QString &name, QWidget *w) {
        QCoreApplication::processEvents();
        if (!grabDir.isEmpty())
            w->grab().save(grabDir + QLatin1Char('/') + name + QStringLiteral(".png"));
    };
    if (!grabDir.isEmpty())
        QDir().mkpath(grabDir);

    frame.showPanel(DeviceEditPanel, device.scanner.id, 1);
    QTest::qWait(500);
    grabNow(QStringLiteral("mode1_quick"), &frame);
    // The quick settings page at both layouts' sizes, with a few pushed results.
    for (int i = 0; i < 4; ++i) {
        const QByteArray body = "Symbology=QR Code;Barcode Data=GALLERY-" + QByteArray::number(i) + ';';
        // Each record is two fixed bytes, a zero byte, the body length as two big-endian bytes,
        // then the body: for i = 0 the body "Symbology=QR Code;Barcode Data=GALLERY-0;" is 41
        // bytes, giving 0x00 0x29.
        const QByteArray record = QByteArray("\x10\x21", 2) + '\0' + char(body.size() >> 8) + char(body.size() & 0xFF) + body;
        const QByteArray payload = "Total Barcode Length=1;Total Barcode Data=x;" + record;
        QByteArray frameBytes("QOMRAX\x10\x21", 8);
        const quint32 n = quint32(payload.size());
        // The payload length goes out as four big-endian bytes: 44 bytes of totals plus a 46-byte
        // record give 90, written 00 00 00 5A.
        frameBytes.append(char(n >> 24)).append(char(n >> 16)).append(char(n >> 8)).append(char(n));
        device.scanner.device()->pushRaw(frameBytes + payload);
    }
    for (const QSize size : {QSize(1920, 1080), QSize(1024, 768)}) {
        frame.resize(size);
        QTest::qWait(500);
        grabNow(QStringLiteral("quick_%1x%2").arg(size.width()).arg(size.height()), &frame);
    }
    // Back to the least width, so the frame grabs that follow show it at the size the earlier
    // comment picks.
    frame.resize(1380, 900);
    {
        // The block scope destroys the grade panel and charts at its end; the search popup has the
        // frame as parent and is only closed.
        ZDBQWidget grades;
        grades.resize(450, 640);
        grades.show();
        STRUCT_BQ bq;
        const int values[] = {3, 4, 3, 2, 4, 1, 0, 4, 3, 4};
        // Ten values are copied, so nBQ15416 must hold at least ten entries.
        std::copy(std::begin(values), std::end(values), bq.nBQ15416);
        grades.setBQ(bq);
        QTest::qWait(200);
        grabNow(QStringLiteral("grade_panel_15416"), &grades);
        STRUCT_BQ dpm;
        for (int i = 0; i < 14; ++i)
            dpm.nBQ29158[i] = (i * 3) % 5;
        // The selector is moved before setBQ so the panel shows the second grade set when the
        // values arrive.
        grades.selector2D()->setCurrentIndex(1);
        grades.setBQ(dpm);
        QTest::qWait(200);
        grabNow(QStringLiteral("grade_panel_29158"), &grades);
        PerfAnalysisWidget perf;
        perf.resize(900, 330);
        perf.show();
        perf.updateStatistics(1200, 1187, 30500);
        for (int i = 0; i < 30; ++i) {
            // Percent points cycle from 97.0 to 99.4 in steps of 0.4 every seven; time points
            // cycle from 20.0 to 33.6 in steps of 1.7 every nine.
            perf.percentChart()->addPoint(97.0 + (i % 7) * 0.4);
            perf.timeChart()->addPoint(20.0 + (i % 9) * 1.7);
        }
        QTest::qWait(200);
        grabNow(QStringLiteral("charts_percent"), &perf);
        perf.charts()->setCurrentIndex(1);
        QTest::qWait(200);
        grabNow(QStringLiteral("charts_time"), &perf);
        auto *search = new ZDSearchCmd(&frame);
        search->showForDevice(device.model);
        search->searchEdit()->setText(QStringLiteral("ill"));
        QTest::qWait(200);
        grabNow(QStringLiteral("search_popup"), search);
        search->close();
    }
    auto *panel = frame.findChild<DeviceEditClient *>();
    // The panel found is the one showPanel opened for this device; switching its mode gives the
    // advanced page.
    panel->changeEditMode(BarcodeAdvancedSettings, device.scanner.id);
    QTest::qWait(500);
    grabNow(QStringLiteral("mode2_advanced"), &frame);
    // When no editing frame instance exists the library page grab is skipped; otherwise the
    // advanced page is restored afterwards.
    if (BCodeEditFrame *editor = BCodeEditFrame::instance()) {
        editor->switchPage(BCodeEditFrame::ConfigLibPage);
        QTest::qWait(300);
        grabNow(QStringLiteral("library_table"), &frame);
        editor->switchPage(BCodeEditFrame::AdvancedPage);
    }

    // Both lists are top-level windows with no parent; the boolean picks the changed list here and
    // the history below, and both are deleted at the end in grab mode.
    auto *list = new ChangedCmdsListDlg(device.model, false, nullptr);
    list->show();
    QTest::qWait(200);
    grabNow(QStringLiteral("changed_list_wrapped"), list);
    auto *history = new ChangedCmdsListDlg(device.model, true, nullptr);
    history->show();
    QTest::qWait(200);
    grabNow(QStringLiteral("history"), history);

    auto *real = new BCodeToolsWidget;
    real->setDeviceCommand(device.model);
    real->resize(1200, 64);
    real->show();
    ZDDeviceInfoMap offlineInfo = device.scanner.info;
    offlineInfo.insert(QStringLiteral("offLine"), QStringLiteral("1"));
    ZDDeviceConnector offline;
    offline.setDeviceInfo(QStringLiteral("OFFLINE"), offlineInfo);
    QTest::qWait(200);
    // This bar is grabbed before the connector's info turns offline, so it keeps the online look.
    grabNow(QStringLiteral("toolsbar_real"), real);
    // The offline set: the same model seen through an offline connection's answer.
    device.connector->setDeviceInfo(device.scanner.id, offlineInfo);
    auto *offlineBar = new BCodeToolsWidget;
    offlineBar->setDeviceCommand(device.model);
    offlineBar->resize(1200, 64);
    offlineBar->show();
    QTest::qWait(200);
    grabNow(QStringLiteral("toolsbar_offline"), offlineBar);

    // The global settings page with its 1D and 2D symbology grids (Aztec is not on the device: its
    // cell has no box), and the settings popup of one 2D symbology.
    auto *global = new CommandPropertyWidget;
    global->loadPropertyPage(device.model, QStringLiteral("Page Global Settings"));
    global->resize(900, 760);
    global->show();
    QTest::qWait(300);
    grabNow(QStringLiteral("symbology_global_page"), global);
    // A QPointer becomes null if the popup is destroyed, so the later check skips a popup that no
    // longer exists.
    QPointer<CodePopupWidget> popup;
    // Only the grid named "2D" is used; clicking the QR Code cell's name opens its popup as a
    // child of that grid.
    for (CodeSettingWidget *grid : global->findChildren<CodeSettingWidget *>()) {
        if (grid->objectName() != QLatin1String("2D"))
            continue;
        grabNow(QStringLiteral("symbology_2d_grid"), grid);
        if (CodeItem *qr = grid->cell(QStringLiteral("QRCENA"))) {
            QTest::mouseClick(qr->nameLabel(), Qt::LeftButton);
            popup = grid->findChild<CodePopupWidget *>();
        }
    }
    if (popup) {
        QTest::qWait(300);
        grabNow(QStringLiteral("symbology_2d_popup"), popup);
        popup->close();
    }

    // The comparison: every row of the default tab, then the device's own settings as a file in
    // which three values differ (grey rows match, orange ones differ).
    auto *compare = new CompareWidget(nullptr);
    compare->resize(1200, 700);
    compare->show();
    QByteArray fileCommands;
    if (CompareDefaultWidget *tab = compare->defaultTab()) {
        compare->findChild<QTabWidget *>()->setCurrentWidget(tab);
        tab->showMatchedBox()->click();
        tab->showUnmatchedBox()->click();
        QTest::qWait(300);
        grabNow(QStringLiteral("compare_defaults"), compare);
        // Every row of the default tab is written to the file with the device's current value,
        // except these three codes, so exactly three rows of the file tab differ.
        const QMap<QString, QString> changed{{"ATLSLP", "1"}, {"CSNTMO", "25"}, {"DBGCNT", "7"}};
        for (int r = 0; r < tab->table()->rowCount(); ++r) {
            const QString code = tab->table()->item(r, 1)->data(Qt::UserRole).toString();
            const QString value = changed.value(code, device.model->cmdValueString(code));
            // Escaping keeps quotes, ampersands and angle brackets in a value from breaking the
            // XML attribute.
            fileCommands += QStringLiteral("<Command CommandName=\"%1\" Value=\"%2\"/>\n").arg(code, value.toHtmlEscaped()).toUtf8();
        }
    }
    QTemporaryDir scratch;
    if (CompareXmlWidget *tab = compare->xmlTab(); tab && scratch.isValid()) {
        const QString path = scratch.filePath(QStringLiteral("line4.xml"));
        scannertest::writeFile(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Morvane>\n" + fileCommands + "</Morvane>\n");
        QString startedIn;
        // The next file dialog answers with this path, so the browse click loads the file without
        // user input.
        scannertest::answerFileDialogs(path, &startedIn);
        compare->findChild<QTabWidget *>()->setCurrentWidget(tab);
        tab->findChild<QPushButton *>(QStringLiteral("IDS_BrowseFile"))->click();
        tab->showMatchedBox()->click();
        tab->showUnmatchedBox()->click();
        tab->selectAllBox()->click();
        QTest::qWait(300);
        grabNow(QStringLiteral("compare_file"), compare);
        // File dialogs go back to their standard behaviour once the scripted answer is no longer
        // needed.
        fileDialogCalls() = FileDialogCalls::standard();
    }

    // The command console of the opened device after a query, a set command and their replies.
    auto *console = new SendCmdDlg(QPointer<ZDDeviceConnector>(device.connector));
    // Closing the console in interactive use must not delete it, since grab mode deletes it
    // explicitly below.
    console->setAttribute(Qt::WA_DeleteOnClose, false);
    console->resize(1200, 720);
    console->show();
    auto *cmdBox = console->findChild<QComboBox *>(QStringLiteral("cmdBox"));
    auto *send = console->findChild<QPushButton *>(QStringLiteral("btnSend"));
    // A query, a set command and the same query again, so the console shows the value before and
    // after the change.
    for (const char *cmd : {"C128EN", "#GLBVOL2", "GLBVOL"}) {
        const int before = console->records().size();
        cmdBox->setEditText(QString::fromLatin1(cmd));
        send->click();
        // Each send should add at least two records; after three seconds the gallery only warns
        // and moves on.
        if (!QTest::qWaitFor([&] { return console->records().size() >= before + 2; }, 3000))
            qWarning() << "scanner_gallery: no reply to" << cmd;
    }
    QTest::qWait(200);
    grabNow(QStringLiteral("console_device"), console);

    if (grabDir.isEmpty())
        return app.exec();
    // Top-level windows are deleted before the frame, then the main panel is restored and the
    // device logged out while it still exists.
    delete console;
    delete compare;
    delete global;
    delete list;
    delete history;
    delete real;
    delete offlineBar;
    frame.showPanel(MainPanel);
    scannertest::logoutAll();
    return 0;
}
