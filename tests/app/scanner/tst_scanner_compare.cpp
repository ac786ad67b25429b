// The settings comparison against the simulated scanner on loopback, opened for the scanner in a
// real editing frame: the default tab's filters and colours, the file tab's loading and refusals,
// file codes that never reach the device raw, the dialog closed while the device is asked about
// unknown codes, and a copy putting the chosen values on the wire.
#include "ScannerTestEnv.h"

#include "base/ZDI18nUtil.h"
#include "scanner/BCodeEditFrame.h"
#include "scanner/CompareWidget.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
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
    void fileCodesNeverRaw();
    void closedDuringUnknownCheck();

private:
    bool open(OpenScanner &d, const QString &id);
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

bool TstScannerCompare::open(OpenScanner &d, const QString &id)
{
    // Code 128 off against its default on; EAN-13 on as its default.
    if (!d.start(id, {}, [](devtest::SimScanner &s) {
            s.set(QStringLiteral("C128EN"), "0", "0-1", "1");
            s.set(QStringLiteral("EAN13E"), "1", "0-1", "1");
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
    QVERIFY(d.payloads().isEmpty());
}

void TstScannerCompare::fileRefused_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("not XML") << QByteArray("this is not xml <<");
    QTest::newRow("another root") << settingsFile("Other", "<Command CommandName=\"C128EN\" Value=\"1\"/>\n");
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
    tab->selectAllBox()->click();
    d.scanner.device()->clearReceivedFrames();
    tab->findChild<QPushButton *>(QStringLiteral("IDS_Copy"))->click();
    QVERIFY2(d.payloads().contains("#C128EN1"), d.payloads().join(" | ").constData());
    QCOMPARE(d.model->changedCmds().size(), 1);
    QVERIFY(!rows(tab->table()).contains(QStringLiteral("C128EN"))); // now matched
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
}

void TstScannerCompare::closedDuringUnknownCheck()
{
    OpenScanner d;
    QVERIFY(open(d, QStringLiteral("GONE1")));
    d.scanner.device()->setLateReplyMs(400);
    QVERIFY(browse(settingsFile("Morvane", "<Command CommandName=\"ZZZQQQ\" Value=\"1\"/>\n")));
    QVERIFY(overlayUp(m_frame.data()));
    delete m_dialog;
    QTRY_VERIFY_WITH_TIMEOUT(!overlayUp(m_frame.data()), 10000);
    QTest::qWait(100);
}

QTEST_MAIN(TstScannerCompare)
#include "tst_scanner_compare.moc"
