// The settings comparison against the simulated scanner on loopback, opened for the scanner in a
// real editing frame: the default tab's filters and colours (as painted), the file tab's loading,
// data formats and refusals, file codes that never reach the device raw, the dialog closed while
// the device is asked about unknown codes, and a copy putting the chosen values on the wire,
// recording the deferred ones unsent and loading library text into the libraries.
#include "ScannerTestEnv.h"
#include "DeepXml.h"
#include "LibraryRecord.h"

#include "base/ZDI18nUtil.h"
#include "scanner/BCodeEditFrame.h"
#include "scanner/CompareWidget.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using scannertest::OpenScanner;

namespace {

// Code → (other, current, background) of the shown rows.
struct Row
{
    QString other, current;
    QColor colour;
};

QMap<QString, Row> rows(const QTableWidget *table)
{
    QMap<QString, Row> out;
    for (int r = 0; r < table->rowCount(); ++r)
        out.insert(table->item(r, 1)->data(Qt::UserRole).toString(),
                   {table->item(r, 2)->text(), table->item(r, 3)->text(), table->item(r, 3)->background().color()});
    return out;
}

QByteArray settingsFile(const QByteArray &root, const QByteArray &commands)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + ">\n" + commands + "</" + root + ">\n";
}

// The colour painted in a cell, away from its centred text.
QColor paintedColour(QTableWidget *table, int row, int column)
{
    table->scrollToItem(table->item(row, column));
    const QImage image = table->viewport()->grab().toImage();
    const QRect cell = table->visualItemRect(table->item(row, column));
    return image.pixelColor(cell.topLeft() + QPoint(4, 4));
}

bool overlayUp(MainFrame *frame)
{
    return frame->waitingOverlay() && frame->waitingOverlay()->isVisible();
}

} // namespace

class TstScannerCompare : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void shownText_data();
    void shownText();
    void defaultTab_data();
    void defaultTab();
    void fileRefused_data();
    void fileRefused();
    void fileRowsAndCopy();
    void dataFormatCompared_data();
    void dataFormatCompared();
    void copyDefersAndLoadsLibraries();
    void fileCodesNeverRaw();
    void closedDuringUnknownCheck();

private:
    bool open(OpenScanner &d, const QString &id, const std::function<void(devtest::SimScanner &)> &extra = {});
    bool browse(const QByteArray &content);
    QScopedPointer<MainFrame> m_frame;
    QPointer<CompareWidget> m_dialog;
    QTemporaryDir m_dir;
};

void TstScannerCompare::initTestCase()
{
    maintest::initShell();
    MainFrame::setPanelFactory(nullptr);
}

void TstScannerCompare::init()
{
    m_frame.reset(new MainFrame);
}

void TstScannerCompare::cleanup()
{
    delete m_dialog;
    fileDialogCalls() = FileDialogCalls::standard();
    m_frame->showPanel(MainPanel);
    scannertest::logoutAll();
    m_frame.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool TstScannerCompare::open(OpenScanner &d, const QString &id, const std::function<void(devtest::SimScanner &)> &extra)
{
    // Code 128 off against its default on; EAN-13 on as its default.
    if (!d.start(id, {}, [&](devtest::SimScanner &s) {
            s.set(QStringLiteral("C128EN"), "0", "0-1", "1");
            s.set(QStringLiteral("EAN13E"), "1", "0-1", "1");
            if (extra)
                extra(s);
        }))
        return false;
    m_frame->showPanel(DeviceEditPanel, id, 1);
    if (!BCodeEditFrame::instance())
        return false;
    m_dialog = new CompareWidget(nullptr);
    d.scanner.device()->clearReceivedFrames();
    return m_dialog->defaultTab() && m_dialog->xmlTab();
}

bool TstScannerCompare::browse(const QByteArray &content)
{
    const QString path = m_dir.filePath(QStringLiteral("cmp.xml"));
    QString startedIn;
    scannertest::answerFileDialogs(path, &startedIn);
    if (!scannertest::writeFile(path, content))
        return false;
    m_dialog->xmlTab()->findChild<QPushButton *>(QStringLiteral("IDS_BrowseFile"))->click();
    return true;
}

void TstScannerCompare::shownText_data()
{
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("shown");
    QTest::newRow("key entry") << "0:Off|1:On" << "1" << "On";
    QTest::newRow("range first: the value stays") << "0-10|5:Five" << "5" << "5";
    QTest::newRow("wide range first") << "0-70000|5:Five" << "5" << "5";
    QTest::newRow("range without it: the key entry") << "0-3|5:Five" << "5" << "Five";
    QTest::newRow("unnamed value") << "0:Off|1:On" << "7" << "7";
    QTest::newRow("empty value") << "0:Off|1:On" << "" << "";
}

void TstScannerCompare::shownText()
{
    QFETCH(QString, options);
    QFETCH(QString, value);
    QFETCH(QString, shown);
    QCOMPARE(CompareBaseWidget::shownText(options, value), shown);
}

void TstScannerCompare::defaultTab_data()
{
    QTest::addColumn<bool>("matched");
    QTest::addColumn<bool>("unmatched");
    QTest::newRow("unmatched only: orange") << false << true;
    QTest::newRow("matched only: grey") << true << false;
    QTest::newRow("both") << true << true;
    QTest::newRow("neither: no rows") << false << false;
}

void TstScannerCompare::defaultTab()
{
    QFETCH(bool, matched);
    QFETCH(bool, unmatched);
    OpenScanner d;
    QVERIFY(open(d, QStringLiteral("DEF%1%2").arg(matched).arg(unmatched)));
    CompareDefaultWidget *tab = m_dialog->defaultTab();
    QCOMPARE(tab->table()->rowCount(), 0); // nothing before a show box is ticked
    if (matched)
        tab->showMatchedBox()->click();
    if (unmatched)
        tab->showUnmatchedBox()->click();
    const QMap<QString, Row> shown = rows(tab->table());
    QCOMPARE(shown.contains(QStringLiteral("C128EN")), unmatched);
    QCOMPARE(shown.contains(QStringLiteral("EAN13E")), matched);
    if (unmatched) {
        QCOMPARE(shown.value(QStringLiteral("C128EN")).colour, CompareBaseWidget::unmatchedColor());
        QCOMPARE(shown.value(QStringLiteral("C128EN")).other, QStringLiteral("On")); // "1:On" of the page
    }
    if (matched)
        QCOMPARE(shown.value(QStringLiteral("EAN13E")).colour, CompareBaseWidget::matchedColor());
    for (const Row &row : shown)
        QCOMPARE(row.colour, row.other == row.current ? CompareBaseWidget::matchedColor()
                                                      : CompareBaseWidget::unmatchedColor());
    // What the user sees: both value cells of a row painted in its colour.
    m_dialog->findChild<QTabWidget *>()->setCurrentWidget(tab);
    m_dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog));
    for (int r = 0; r < tab->table()->rowCount(); ++r) {
        const Row row = shown.value(tab->table()->item(r, 1)->data(Qt::UserRole).toString());
        QCOMPARE(paintedColour(tab->table(), r, 2), row.colour);
        QCOMPARE(paintedColour(tab->table(), r, 3), row.colour);
    }
    QVERIFY(d.payloads().isEmpty());
}

void TstScannerCompare::fileRefused_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("not XML") << QByteArray("this is not xml <<");
    QTest::newRow("another root") << settingsFile("Other", "<Command CommandName=\"C128EN\" Value=\"1\"/>\n");
    // Refused before a document is built: Qt's DOM builds and frees its tree recursively.
    QTest::newRow("hundred thousand levels") << settingsFile("Morvane", deepxml::nested(100000, {}, {}, "Group"));
    QTest::newRow("million levels") << settingsFile("Morvane", deepxml::nested(1000000, {}, {}, "Group"));
}

void TstScannerCompare::fileRefused()
{
    QFETCH(QByteArray, content);
    OpenScanner d;
    QVERIFY(open(d, QStringLiteral("BAD%1").arg(QTest::currentDataTag()[0])));
    QVERIFY(browse(content));
    QTRY_COMPARE(scannertest::toastText(m_frame.data()), translateText(QStringLiteral("#IDS_ImportFail")));
    QVERIFY(m_dialog->xmlTab()->pathBox()->text().isEmpty());
    QCOMPARE(m_dialog->xmlTab()->table()->rowCount(), 0);
}

void TstScannerCompare::fileRowsAndCopy()
{
    OpenScanner d;
    QVERIFY(open(d, QStringLiteral("FILE1")));
    CompareXmlWidget *tab = m_dialog->xmlTab();
    tab->showUnmatchedBox()->click(); // no file yet: the tab says so
    QTRY_COMPARE(scannertest::toastText(m_frame.data()), translateText(QStringLiteral("#ID_CMP_BROWSE_ERROR")));
    // The later of two values counts; the "Morvyne" root loads too.
    QVERIFY(browse(settingsFile("Morvyne", "<Command CommandName=\"C128EN\" Value=\"0\"/>\n"
                                           "<Command CommandName=\"C128EN\" Value=\"1\"/>\n"
                                           "<Command CommandName=\"EAN13E\" Value=\"1\"/>\n")));
    QTRY_VERIFY(!tab->pathBox()->text().isEmpty());
    QMap<QString, Row> shown = rows(tab->table());
    QCOMPARE(shown.keys().contains(QStringLiteral("C128EN")), true);
    QCOMPARE(shown.value(QStringLiteral("C128EN")).other, QStringLiteral("On"));
    QVERIFY(!shown.contains(QStringLiteral("EAN13E"))); // matched: not shown
    // Select-all ticks the rows shown and those a later refresh adds.
    tab->selectAllBox()->click();
    tab->showMatchedBox()->click();
    QVERIFY(rows(tab->table()).contains(QStringLiteral("EAN13E")));
    for (int r = 0; r < tab->table()->rowCount(); ++r)
        QVERIFY(qobject_cast<QCheckBox *>(tab->table()->cellWidget(r, 0))->isChecked());
    // The copy sends what differs only: not the matching EAN-13, nor the codes the file lacks.
    d.scanner.device()->clearReceivedFrames();
    tab->findChild<QPushButton *>(QStringLiteral("IDS_Copy"))->click();
    QVERIFY2(d.payloads().contains("#C128EN1"), d.payloads().join(" | ").constData());
    for (const QByteArray &p : d.payloads())
        QVERIFY2(!p.contains("EAN13E") && !p.contains("INTERF"), p.constData());
    QCOMPARE(d.model->changedCmds().size(), 1);
    QCOMPARE(rows(tab->table()).value(QStringLiteral("C128EN")).colour, CompareBaseWidget::matchedColor());
}

// A DFMADD value holding "Data Format" is compared in its normalised form, any other as written.
void TstScannerCompare::dataFormatCompared_data()
{
    QTest::addColumn<QByteArray>("fileValue");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("matched");
    QTest::newRow("reply form: normalised") << QByteArray("Data Format 0:069999999999AB;&#13;&#10;Data Format 1:;")
                                            << "069999999999AB" << true;
    QTest::newRow("plain text: as written") << QByteArray("069999999999AB;") << "069999999999AB;" << false;
}

void TstScannerCompare::dataFormatCompared()
{
    QFETCH(QByteArray, fileValue);
    QFETCH(QString, shown);
    QFETCH(bool, matched);
    OpenScanner d;
    QVERIFY(open(d, QStringLiteral("DFM%1").arg(matched), [](devtest::SimScanner &s) {
        s.set(QStringLiteral("DFMADD"), "069999999999AB");
    }));
    CompareXmlWidget *tab = m_dialog->xmlTab();
    tab->showMatchedBox()->click();
    tab->showUnmatchedBox()->click();
    QVERIFY(browse(settingsFile("Morvane", "<Command CommandName=\"DFMADD\" Value=\"" + fileValue + "\"/>\n")));
    QTRY_VERIFY(!tab->pathBox()->text().isEmpty());
    const Row row = rows(tab->table()).value(QStringLiteral("DFMADD"));
    QCOMPARE(row.current, QStringLiteral("069999999999AB"));
    QCOMPARE(row.other, shown);
    QCOMPARE(row.colour, matched ? CompareBaseWidget::matchedColor() : CompareBaseWidget::unmatchedColor());
}

// A copy sends the send list at once, records the settings that wait for a restart (INTERF)
// unsent, and hands library text to the libraries, which send their own records.
void TstScannerCompare::copyDefersAndLoadsLibraries()
{
    OpenScanner d;
    const QByteArray params = "EXPFET300;IPPGAM0;";
    QVERIFY(open(d, QStringLiteral("COPY2"), [&](devtest::SimScanner &s) {
        s.set(QStringLiteral("MPCADD"), devtest::libraryRecord(0, 3, '1', "A", -1, -1, params) + "|"
                                            + devtest::libraryRecord(1, 3, '1', "B", -1, -1, params));
        s.set(QStringLiteral("MPCQL0"), "", "0");
    }));
    const QByteArray copied = devtest::libraryRecord(1, 3, '1', "B", -1, -1, "EXPFET555;IPPGAM0;");
    CompareXmlWidget *tab = m_dialog->xmlTab();
    tab->showUnmatchedBox()->click();
    QVERIFY(browse(settingsFile("Morvane", "<Command CommandName=\"C128EN\" Value=\"1\"/>\n"
                                           "<Command CommandName=\"INTERF\" Value=\"2\"/>\n"
                                           "<Command CommandName=\"MPCADD\" Value=\"" + copied + "\"/>\n")));
    QTRY_VERIFY(!tab->pathBox()->text().isEmpty());
    const QMap<QString, Row> shown = rows(tab->table());
    QVERIFY(shown.contains(QStringLiteral("INTERF")));
    QVERIFY(shown.contains(QStringLiteral("MPCADD")));
    tab->selectAllBox()->click();
    d.scanner.device()->clearReceivedFrames();
    tab->findChild<QPushButton *>(QStringLiteral("IDS_Copy"))->click();

    QTRY_VERIFY(d.payloads().contains("#C128EN1"));
    // The library text reaches library 1 alone.
    QTRY_COMPARE(scannertest::deviceValues(d, QStringLiteral("EXPFET")),
                 (QMap<int, QString>{{0, QStringLiteral("300")}, {1, QStringLiteral("555")}}));
    QVariant exposure;
    QVERIFY(d.model->configLib(1)->value(QStringLiteral("EXPFET"), exposure));
    QCOMPARE(exposure.toString(), QStringLiteral("555"));
    // INTERF is recorded as a change to save, never sent: not with the copy's writes, nor by
    // anything their answers set off.
    QVERIFY(devtest::settleDevice(d.model));
    bool recorded = false;
    for (const ChangedCmdInfo &c : d.model->changedCmds())
        recorded = recorded || (c.cmd == QLatin1String("INTERF") && c.value.toString() == QLatin1String("2"));
    QVERIFY(recorded);
    for (const QByteArray &p : d.payloads())
        QVERIFY2(!p.contains("INTERF"), p.constData());
}

void TstScannerCompare::fileCodesNeverRaw()
{
    OpenScanner d;
    QVERIFY(open(d, QStringLiteral("RAW1")));
    scannertest::ModalScript script({QStringLiteral("IDD_OK")});
    QVERIFY(browse(settingsFile("Morvane", "<Command CommandName=\"INTERF0;X\" Value=\"1\"/>\n"
                                           "<Command CommandName=\"ZZZQQQ\" Value=\"1\"/>\n")));
    QTRY_VERIFY(script.finished());
    QVERIFY(!overlayUp(m_frame.data()));
    QVERIFY(script.seen.first().contains(QStringLiteral("INTERF0;X")));
    QVERIFY(script.seen.first().contains(QStringLiteral("ZZZQQQ")));
    bool asked = false;
    for (const QByteArray &p : d.payloads()) {
        QVERIFY2(!p.contains("INTERF0"), p.constData());
        asked = asked || p.startsWith("@ZZZQQQ^");
    }
    QVERIFY(asked);
    // A code the pages do not define is a row of its own, named by its code.
    QTableWidget *table = m_dialog->xmlTab()->table();
    m_dialog->xmlTab()->showUnmatchedBox()->click();
    QStringList names;
    for (int r = 0; r < table->rowCount(); ++r)
        names << table->item(r, 1)->text();
    QVERIFY2(names.contains(QStringLiteral("ZZZQQQ(ZZZQQQ)")), qPrintable(names.join(QLatin1Char(','))));
}

void TstScannerCompare::closedDuringUnknownCheck()
{
    OpenScanner d;
    QVERIFY(open(d, QStringLiteral("GONE1")));
    // The device holds its answer to the query about the unknown code until the dialog is gone
    // (at most 10 s, in the device's thread, before the reply is sent).
    auto answer = std::make_shared<QSemaphore>();
    auto letGo = qScopeGuard([answer] { answer->release(); });
    connect(d.scanner.device(), &zdsim::SimulatedDevice::frameReceived, d.scanner.device(),
            [answer](int, const QByteArray &payload) {
                if (payload.startsWith("@ZZZQQQ^"))
                    answer->tryAcquire(1, 10000);
            },
            Qt::DirectConnection);
    QVERIFY(browse(settingsFile("Morvane", "<Command CommandName=\"ZZZQQQ\" Value=\"1\"/>\n")));
    QVERIFY(overlayUp(m_frame.data()));
    QTRY_VERIFY(d.payloads().contains("@ZZZQQQ^"));
    delete m_dialog;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(overlayUp(m_frame.data())); // still waiting for the device
    letGo.dismiss();
    answer->release();
    QTRY_VERIFY_WITH_TIMEOUT(!overlayUp(m_frame.data()), 10000);
    // The job's late report found no dialog; whatever else it set off is behind the markers.
    QVERIFY(devtest::settleDevice(d.model));
}

QTEST_MAIN(TstScannerCompare)
#include "tst_scanner_compare.moc"
