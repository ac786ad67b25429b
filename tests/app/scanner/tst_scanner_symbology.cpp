// The symbology list against the simulated scanner on loopback, opened in a real editing frame:
// which symbologies are listed (on device values and on a library), one switch as one '#' frame,
// a refused switch, select-all as one batch that skips the unsupported cell, a refused
// select-all, following its library, and the popup surviving the save prompt of its own panel.
#include "ScannerTestEnv.h"
#include "LibraryRecord.h"

#include "base/ZDConfig.h"
#include "device/ConfigLib.h"
#include "scanner/BCodePropertyWidget.h"
#include "scanner/CodeSettingWidget.h"
#include "scanner/DoSaveChangedCmds.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialog>
#include <QVBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using scannertest::OpenScanner;

namespace {

const QStringList kSymbologies{"C128EN", "EAN13E", "C39ENA", "QRCENA", "PDFENA", "DMCENA"};

QStringList cellCodes(const CodeSettingWidget &list)
{
    QStringList out;
    for (CodeItem *item : list.cells())
        out << item->objectName();
    return out;
}

// The '#' frames the device received.
QList<QByteArray> tempFrames(const OpenScanner &d)
{
    QList<QByteArray> out;
    for (const QByteArray &p : devtest::beforeMarker(d.payloads()))
        if (p.startsWith('#'))
            out << p;
    return out;
}

} // namespace

class TstScannerSymbology : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void offOnValues_data();
    void offOnValues();
    void fillsGrid_data();
    void fillsGrid();
    void gridRows_data();
    void gridRows();
    void switchOne_data();
    void switchOne();
    void switchAgainBeforeAnswer();
    void selectAll_data();
    void selectAll();
    void followsItsLibrary();
    void popupSurvivesModal();
    void popupInModalDialogCloses();
    void panelsShowInPropertyPage();

private:
    bool open(OpenScanner &d, const QString &id, const QString &page, const QStringList &refused = {},
              const QByteArray &libraries = {}, int libraryIndex = -1);
    QScopedPointer<MainFrame> m_frame;
    std::unique_ptr<CodeSettingWidget> m_list;
};

void TstScannerSymbology::initTestCase()
{
    maintest::initShell();
    MainFrame::setPanelFactory(nullptr);
}

void TstScannerSymbology::init()
{
    m_frame.reset(new MainFrame);
}

void TstScannerSymbology::cleanup()
{
    m_list.reset();
    m_frame->showPanel(MainPanel);
    scannertest::logoutAll();
    m_frame.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// `libraries` (MPCADD records) and `libraryIndex`: the list works on that library instead of the
// device's values.
bool TstScannerSymbology::open(OpenScanner &d, const QString &id, const QString &page, const QStringList &refused,
                               const QByteArray &libraries, int libraryIndex)
{
    // Every symbology off but Code 128.
    QStringList zero = kSymbologies;
    zero.removeOne(QStringLiteral("C128EN"));
    if (!d.start(id, zero, [&](devtest::SimScanner &s) {
            s.set(QStringLiteral("C128EN"), "1");
            if (!libraries.isEmpty())
                s.set(QStringLiteral("MPCADD"), libraries);
        }))
        return false;
    m_frame->showPanel(DeviceEditPanel, id, 1);
    ConfigLib *lib = libraryIndex >= 0 ? d.model->configLib(libraryIndex) : nullptr;
    if (libraryIndex >= 0 && !lib)
        return false;
    m_list = std::make_unique<CodeSettingWidget>();
    const bool filled = m_list->init(d.model, page, true, lib);
    m_list->show();
    d.scanner.device()->setNakCodes(refused);
    d.scanner.device()->clearReceivedFrames();
    return filled;
}

void TstScannerSymbology::offOnValues_data()
{
    QTest::addColumn<QString>("defaults");
    QTest::addColumn<QString>("off");
    QTest::addColumn<QString>("on");
    QTest::newRow("0-1") << "0-1" << "0" << "1";
    QTest::newRow("single value") << "1" << "0" << "1";
    QTest::newRow("1-3") << "1-3" << "1" << "3";
    QTest::newRow("0|2") << "0|2" << "0" << "2";
    QTest::newRow("0-1|5") << "0-1|5" << "0" << "5";
}

void TstScannerSymbology::offOnValues()
{
    QFETCH(QString, defaults);
    QFETCH(QString, off);
    QFETCH(QString, on);
    QString gotOff, gotOn;
    CodeSettingWidget::offOnValues(defaults, gotOff, gotOn);
    QCOMPARE(gotOff, off);
    QCOMPARE(gotOn, on);
}

void TstScannerSymbology::fillsGrid_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QByteArray>("library"); // the library's parameters; empty: device values
    QTest::addColumn<QStringList>("cells");   // in page order
    QTest::addColumn<QStringList>("hidden");  // boxes of unsupported codes
    QTest::addColumn<QStringList>("checked");
    QTest::addColumn<int>("height");          // 0: the grid is hidden
    // Code 39's only group is invisible: not listed on device values.
    QTest::newRow("1D: two cells, one row")
        << "1D" << QByteArray() << QStringList{"C128EN", "EAN13E"} << QStringList{} << QStringList{"C128EN"} << 78;
    // Aztec is not on the device: listed with a hidden box.
    QTest::newRow("2D: four cells, two rows") << "2D" << QByteArray()
                                              << QStringList{"QRCENA", "PDFENA", "DMCENA", "AZTENA"}
                                              << QStringList{"AZTENA"} << QStringList{} << 146;
    // On a library what it holds is listed, the invisible Code 39 too; three cells fill one row.
    QTest::newRow("1D on a library: invisible group listed")
        << "1D" << QByteArray("C128EN0;EAN13E1;C39ENA1;") << QStringList{"C128EN", "EAN13E", "C39ENA"}
        << QStringList{} << QStringList{"EAN13E", "C39ENA"} << 78;
    QTest::newRow("library without symbologies: no cell, no grid")
        << "1D" << QByteArray("EXPFET300;") << QStringList{} << QStringList{} << QStringList{} << 0;
}

void TstScannerSymbology::fillsGrid()
{
    QFETCH(QString, page);
    QFETCH(QByteArray, library);
    QFETCH(QStringList, cells);
    QFETCH(QStringList, hidden);
    QFETCH(QStringList, checked);
    QFETCH(int, height);
    OpenScanner d;
    const QString id = QStringLiteral("FILL%1").arg(qHash(QByteArray(QTest::currentDataTag())) % 10000);
    if (library.isEmpty())
        QVERIFY(open(d, id, page));
    else
        QVERIFY(open(d, id, page, {}, devtest::libraryRecord(0, 3, '1', "L0", -1, -1, library), 0));
    QCOMPARE(m_list->objectName(), page);
    QCOMPARE(cellCodes(*m_list), cells);
    QCOMPARE(m_list->grid()->isVisible(), height > 0);
    if (height > 0)
        QCOMPARE(m_list->grid()->height(), height);
    for (CodeItem *item : m_list->cells()) {
        QCOMPARE(item->isCheckable(), !hidden.contains(item->objectName()));
        QCOMPARE(item->enableBox()->isVisible(), !hidden.contains(item->objectName()));
        if (item->isCheckable())
            QCOMPARE(item->enableBox()->isChecked(), checked.contains(item->objectName()));
    }
    QCOMPARE(m_list->selectAllBox()->isChecked(), cells.isEmpty()); // vacuously all on
    QVERIFY(d.payloads().isEmpty()); // filling sends nothing
}

// Three cells a row, 68 pixels each and 10 more, whatever the count: a page of its own with
// `cells` symbologies, read from a program folder of the test's.
void TstScannerSymbology::gridRows_data()
{
    QTest::addColumn<int>("cells");
    QTest::addColumn<int>("height");
    QTest::newRow("six cells: two rows") << 6 << 146;
    QTest::newRow("seven cells: three rows") << 7 << 214;
}

void TstScannerSymbology::gridRows()
{
    QFETCH(int, cells);
    QFETCH(int, height);
    OpenScanner d;
    QVERIFY(open(d, QStringLiteral("GRID%1").arg(cells), QStringLiteral("1D")));
    QString pages;
    for (int i = 1; i <= cells; ++i)
        pages += QStringLiteral("<Page Id=\"SYM%1\" DisplayName=\"S%1\">"
                                "<Group Id=\"G%1\" DisplayName=\"S%1\" Fixed=\"1\">"
                                "<Item Id=\"SYM%1\" DisplayName=\"S%1\" ControlType=\"ComboBox\""
                                " StringList=\"0:Off|1:On\"/></Group></Page>")
                     .arg(i, 3, 10, QLatin1Char('0'));
    QTemporaryDir folder;
    QVERIFY(QDir().mkpath(folder.filePath(QStringLiteral("models/barcodesetting/pages"))));
    QVERIFY(scannertest::writeFile(folder.filePath(QStringLiteral("models/barcodesetting/pages/Grid.xml")),
                                   "<Root><Pages>" + pages.toUtf8() + "</Pages></Root>"));
    ZDConfig::instance()->setProgramFolderForTest(folder.path());
    CodeSettingWidget list;
    const bool filled = list.init(d.model, QStringLiteral("Grid"), true, nullptr);
    ZDConfig::instance()->setProgramFolderForTest(QString());
    QVERIFY(filled);
    QCOMPARE(list.cells().size(), cells);
    QCOMPARE(list.grid()->height(), height);
}

void TstScannerSymbology::switchOne_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("on, acknowledged") << "EAN13E" << false << QByteArray("#EAN13E1");
    QTest::newRow("off, acknowledged") << "C128EN" << false << QByteArray("#C128EN0");
    QTest::newRow("on, refused: box back") << "EAN13E" << true << QByteArray("#EAN13E1");
}

void TstScannerSymbology::switchOne()
{
    QFETCH(QString, code);
    QFETCH(bool, refused);
    QFETCH(QByteArray, frame);
    OpenScanner d;
    QVERIFY(open(d, QStringLiteral("ONE%1").arg(QTest::currentDataTag()[1]), QStringLiteral("1D"),
                 refused ? QStringList{code} : QStringList{}));
    QCheckBox *box = m_list->cell(code)->enableBox();
    const bool before = box->isChecked();
    box->click();
    QTRY_COMPARE(tempFrames(d), QList<QByteArray>{frame});
    QTRY_COMPARE(box->isChecked(), refused ? before : !before);
    QVERIFY(devtest::exchangeMarker(d.model));
    QCOMPARE(box->isChecked(), refused ? before : !before);
    QCOMPARE(tempFrames(d).size(), 1);
}

// Switched on, off and on again before the device answers: neither the first answer (refused)
// nor the second (acknowledged) moves the box from the user's last choice; the last switch's
// refusal puts it back to what the device holds.
void TstScannerSymbology::switchAgainBeforeAnswer()
{
    OpenScanner d;
    QVERIFY(open(d, QStringLiteral("AGAIN"), QStringLiteral("1D")));
    zdsim::SimulatedDevice *device = d.scanner.device();
    device->setCannedReply("#EAN13E1", zdsim::SimFrames::reply7E01("#EAN13E1\x15"));
    QCheckBox *box = m_list->cell(QStringLiteral("EAN13E"))->enableBox();
    QVERIFY(!box->isChecked());
    device->holdReplies(true);
    box->click();
    QTRY_COMPARE(tempFrames(d).size(), 1);
    box->click();
    box->click();
    for (int sent = 2; sent <= 3; ++sent) {
        device->releaseHeldReplies();
        // The worker hands an answer to this thread before it sends the next write.
        QTRY_COMPARE(tempFrames(d).size(), sent);
        QCoreApplication::sendPostedEvents();
        QVERIFY(box->isChecked());
    }
    device->holdReplies(false);
    QVERIFY(devtest::exchangeMarker(d.model));
    QCOMPARE(tempFrames(d), (QList<QByteArray>{"#EAN13E1", "#EAN13E0", "#EAN13E1"}));
    QVERIFY(!box->isChecked());
    QCOMPARE(device->settingValue(QStringLiteral("EAN13E")), QByteArray("0"));
}

void TstScannerSymbology::selectAll_data()
{
    QTest::addColumn<bool>("refused");
    QTest::newRow("acknowledged") << false;
    QTest::newRow("refused: the box follows the cells") << true;
}

void TstScannerSymbology::selectAll()
{
    QFETCH(bool, refused);
    OpenScanner d;
    const QStringList supported{"QRCENA", "PDFENA", "DMCENA"};
    QVERIFY(open(d, QStringLiteral("ALL%1").arg(refused), QStringLiteral("2D"), refused ? supported : QStringList{}));
    m_list->selectAllBox()->click();
    // One batch with every supported code on; the hidden cell is not in it.
    const QList<QByteArray> frames = tempFrames(d);
    QCOMPARE(frames.size(), 1);
    for (const QString &code : supported)
        QVERIFY2(frames.first().contains(code.toLatin1() + '1'), frames.first().constData());
    QVERIFY(!frames.first().contains("AZTENA"));
    for (const QString &code : supported)
        QCOMPARE(m_list->cell(code)->enableBox()->isChecked(), !refused);
    QCOMPARE(m_list->selectAllBox()->isChecked(), !refused);
}

// The list follows its own library only: a change signal naming another index changes nothing,
// and a library it dropped keeps its other receivers but no longer reaches the list.
void TstScannerSymbology::followsItsLibrary()
{
    OpenScanner d;
    const QByteArray libraries = devtest::libraryRecord(0, 3, '1', "L0", -1, -1, "C128EN1;EAN13E0;") + "|"
                                 + devtest::libraryRecord(1, 3, '1', "L1", -1, -1, "C128EN0;EAN13E1;");
    QVERIFY(open(d, QStringLiteral("FOLLOW1"), QStringLiteral("1D"), {}, libraries, 0));
    ConfigLib *lib0 = d.model->configLib(0);
    ConfigLib *lib1 = d.model->configLib(1);
    QVERIFY(lib1);
    QCheckBox *c128 = m_list->cell(QStringLiteral("C128EN"))->enableBox();
    QCheckBox *ean = m_list->cell(QStringLiteral("EAN13E"))->enableBox();
    QVERIFY(c128->isChecked());
    emit lib0->configChanged(1, QStringLiteral("C128EN"), QStringLiteral("0"));
    QVERIFY(c128->isChecked());
    lib0->setValue(QStringLiteral("C128EN"), QStringLiteral("0"), false);
    QVERIFY(!c128->isChecked());

    QSignalSpy otherReceiver(lib0, &ConfigLib::configChanged);
    m_list->setConfigLib(lib1);
    QVERIFY(!c128->isChecked());
    QVERIFY(ean->isChecked());
    lib0->setValue(QStringLiteral("EAN13E"), QStringLiteral("0"), false);
    QCOMPARE(otherReceiver.count(), 1);
    QVERIFY(ean->isChecked());

    // Back on the device's values (Code 128 on, EAN-13 off).
    m_list->setConfigLib(nullptr);
    QVERIFY(c128->isChecked());
    QVERIFY(!ean->isChecked());
    QVERIFY(!m_list->selectAllBox()->isChecked());
}

void TstScannerSymbology::popupSurvivesModal()
{
    OpenScanner d;
    QVERIFY(open(d, QStringLiteral("POPUP1"), QStringLiteral("1D")));
    m_list->activateWindow();
    QLabel *name = m_list->cell(QStringLiteral("C128EN"))->nameLabel();
    QTest::mouseClick(name, Qt::LeftButton);
    QPointer<CodePopupWidget> popup = m_list->findChild<CodePopupWidget *>();
    QVERIFY(popup);
    QTRY_VERIFY(popup->isVisible());
    // An "@" setting of the popup's own panel, with changes pending, prompts to save first: the
    // prompt takes the activation while the panel's handler runs.
    auto *panel = popup->findChild<CommandPropertyWidget *>();
    QVERIFY(panel);
    d.model->addChangedCmd(scannertest::change(QStringLiteral("EAN13E"), "1"));
    bool prompted = false;
    bool aliveDuring = false;
    widgettest::whenModal<SaveChangedCmdsTipDlg>([&](SaveChangedCmdsTipDlg *tip) {
        prompted = true;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        aliveDuring = !popup.isNull();
        tip->findChild<QAbstractButton *>(QStringLiteral("IDS_Cancel"))->click();
    });
    QVERIFY(!panel->sendChangedCmd(scannertest::change(QStringLiteral("C128EN"), "0"), QStringLiteral("@")));
    QVERIFY(prompted);
    QVERIFY(aliveDuring);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(popup);
    QTRY_VERIFY(popup->isVisible()); // back once the prompt is gone
    // Without a dialog, closing deletes it as before.
    popup->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!popup);
}

void TstScannerSymbology::popupInModalDialogCloses()
{
    // The list sits in a modal dialog: leaving the popup closes it, the dialog holds nothing open.
    OpenScanner d;
    QVERIFY(open(d, QStringLiteral("POPUP2"), QStringLiteral("1D")));
    QDialog dialog;
    dialog.setModal(true);
    m_list->setParent(&dialog);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(m_list.get());
    dialog.show();
    QTest::mouseClick(m_list->cell(QStringLiteral("C128EN"))->nameLabel(), Qt::LeftButton);
    QPointer<CodePopupWidget> popup = m_list->findChild<CodePopupWidget *>();
    QVERIFY(popup);
    popup->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!popup);
    m_list->setParent(nullptr);
}

void TstScannerSymbology::panelsShowInPropertyPage()
{
    OpenScanner d;
    QVERIFY(open(d, QStringLiteral("PAGE1"), QStringLiteral("1D")));
    CommandPropertyWidget panel;
    QVERIFY(panel.loadPropertyPage(d.model, QStringLiteral("Page Global Settings")));
    panel.show();
    QStringList lists;
    for (CodeSettingWidget *list : panel.findChildren<CodeSettingWidget *>()) {
        QVERIFY(list->isVisible());
        QVERIFY(!list->cells().isEmpty());
        lists << list->objectName();
    }
    lists.sort();
    QCOMPARE(lists, (QStringList{"1D", "2D"}));
}

QTEST_MAIN(TstScannerSymbology)
#include "tst_scanner_symbology.moc"
