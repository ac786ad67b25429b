// Settling the changed settings against the simulated scanner on loopback, inside a real main
// window: the outcomes of the leave check (nothing pending, cancel, save, don't save, a refused
// command with retry and back, settings an import left pending), the history with its undo
// buttons, the wrapping of long names, and a long list showing the rows in view as it scrolls.
#include "ScannerTestEnv.h"

#include "base/ZDI18nUtil.h"

#include <QPushButton>
#include <QtTest>

#include <cmath>

using scannertest::change;
using scannertest::ModalScript;
using scannertest::OpenScanner;

class TstScannerSettle : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void step_data();
    void step();
    void undoRows();
    void longNameWraps();
    void longListShowsRowsInView();

private:
    QScopedPointer<MainFrame> m_frame;
};

namespace {
const QStringList kCodes{"TSTAAA", "TSTBBB", "TSTCCC"};
QString t(const char *key) { return translateText(QString::fromLatin1(key)); }
} // namespace

void TstScannerSettle::initTestCase()
{
    maintest::initShell();
    MainFrame::setPanelFactory(nullptr);
}

void TstScannerSettle::init()
{
    m_frame.reset(new MainFrame);
}

void TstScannerSettle::cleanup()
{
    scannertest::logoutAll();
    m_frame.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TstScannerSettle::step_data()
{
    QTest::addColumn<QStringList>("pending"); // history entries (code=value); "import:" marks imported only
    QTest::addColumn<QStringList>("nak");     // codes the device refuses
    QTest::addColumn<bool>("showList");
    QTest::addColumn<QStringList>("buttons"); // pressed in the dialogs, in order
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("seen");    // what the dialogs showed
    QTest::addColumn<QStringList>("left");    // history codes left afterwards
    QTest::addColumn<QByteArray>("stored");   // TSTAAA as the device stores it afterwards

    const QString failed = QStringLiteral("box:") + t("#IDS_SaveChangedCmds_Failed");
    const QString report = QStringLiteral("box:") + t("#IDS_CmdSave_Fail") + QLatin1Char(' ')
                           + QStringLiteral("%1:[TSTBBB]").arg(t("#IDS_Cmd"));
    QTest::newRow("nothing pending") << QStringList() << QStringList() << true << QStringList() << true << QStringList()
                                     << QStringList() << QByteArray("0");
    // A simulated offline device has nothing to settle: no dialog, the changes stay.
    QTest::newRow("offline device") << QStringList{"TSTAAA=5"} << QStringList() << true << QStringList() << true
                                    << QStringList() << QStringList{"TSTAAA"} << QByteArray("0");
    QTest::newRow("cancel stays") << QStringList{"TSTAAA=5"} << QStringList() << true << QStringList{"IDS_Cancel"} << false
                                  << QStringList{"list:TSTAAA"} << QStringList{"TSTAAA"} << QByteArray("0");
    QTest::newRow("save") << QStringList{"TSTAAA=5", "TSTBBB=6"} << QStringList() << true << QStringList{"IDS_Save"} << true
                          << QStringList{"list:TSTAAA,TSTBBB"} << QStringList() << QByteArray("5");
    QTest::newRow("don't save") << QStringList{"TSTAAA=5"} << QStringList() << true << QStringList{"IDS_NotSave"} << true
                                << QStringList{"list:TSTAAA"} << QStringList() << QByteArray("0");
    QTest::newRow("prompt save") << QStringList{"TSTAAA=5"} << QStringList() << false << QStringList{"IDS_Save"} << true
                                 << QStringList{"tip"} << QStringList() << QByteArray("5");
    // One refused code: the report, the failure, a retry listing only what is pending, then back.
    QTest::newRow("refused, retry, back")
        << QStringList{"TSTAAA=5", "TSTBBB=6"} << QStringList{"TSTBBB"} << true
        << QStringList{"IDS_Save", "IDD_OK", "IDD_OK", "IDS_Save", "IDD_OK", "IDD_CANCEL"} << true
        << QStringList{"list:TSTAAA,TSTBBB", report, failed, "list:TSTBBB", report, failed} << QStringList{"TSTBBB"}
        << QByteArray("5");
    // Settings an import applied only temporarily are pending too: leaving asks, and a save stores them.
    QTest::newRow("import only") << QStringList{"import:TSTAAA=7"} << QStringList() << true << QStringList{"IDS_Save"} << true
                                 << QStringList{"list:TSTAAA"} << QStringList() << QByteArray("7");
}

void TstScannerSettle::step()
{
    QFETCH(QStringList, pending);
    QFETCH(QStringList, nak);
    QFETCH(bool, showList);
    QFETCH(QStringList, buttons);
    QFETCH(bool, result);
    QFETCH(QStringList, seen);
    QFETCH(QStringList, left);
    QFETCH(QByteArray, stored);

    OpenScanner d;
    QVERIFY(d.start(QStringLiteral("SETTLE%1").arg(QTest::currentDataTag()).remove(QLatin1Char(' ')), kCodes));
    QVector<ChangedCmdInfo> imported;
    for (QString entry : pending) {
        const bool importOnly = entry.startsWith(QLatin1String("import:"));
        entry.remove(QStringLiteral("import:"));
        const ChangedCmdInfo e = change(entry.section('=', 0, 0), entry.section('=', 1).toLatin1());
        if (importOnly)
            imported << e;
        else
            d.model->addChangedCmd(e);
    }
    d.model->setImportedCmds(imported);
    if (QByteArray(QTest::currentDataTag()) == "offline device") {
        ZDDeviceInfoMap info = d.scanner.info;
        info.insert(QStringLiteral("offLine"), QStringLiteral("1"));
        d.connector->setDeviceInfo(d.scanner.id, info);
    }
    d.scanner.device()->setNakCodes(nak);

    ModalScript script(buttons);
    QCOMPARE(DoSaveChangedCmds::Step(d.connector, showList, true), result);
    QCOMPARE(script.seen, seen);
    QVERIFY(script.finished());
    QStringList codes;
    for (const ChangedCmdInfo &e : d.model->changedCmds())
        codes << e.cmd;
    QCOMPARE(codes, left);
    d.scanner.device()->restart();
    QCOMPARE(d.scanner.device()->settingValue(QStringLiteral("TSTAAA")), stored);
    if (QByteArray(QTest::currentDataTag()) == "don't save")
        QVERIFY(scannertest::toastText(m_frame.data()).isEmpty());
    if (QByteArray(QTest::currentDataTag()) == "save")
        QCOMPARE(scannertest::toastText(m_frame.data()), t("#IDS_SaveChangedCmds_Success"));
}

void TstScannerSettle::undoRows()
{
    OpenScanner d;
    QVERIFY(d.start(QStringLiteral("UNDO1"), kCodes));
    QStringList failed;
    QVERIFY(d.model->applyCmds({change("TSTAAA", "5"), change("TSTBBB", "6")}, failed));
    QCOMPARE(d.model->changedCmds().size(), 2);

    ChangedCmdsListDlg list(d.model, true);
    QTableWidget *table = list.table();
    QCOMPARE(table->columnCount(), 3);
    QVERIFY(list.findChild<QPushButton *>(QStringLiteral("IDS_SettingCode")));
    auto undo = [&](const QString &code) { table->findChild<QPushButton *>(code)->click(); };

    // A refused undo keeps its row and tells why; the change stays in the history.
    d.scanner.device()->setNakCodes({QStringLiteral("TSTAAA")});
    ModalScript box({QStringLiteral("IDD_OK")});
    undo(QStringLiteral("TSTAAA"));
    QCOMPARE(box.seen.size(), 1);
    QVERIFY(box.seen.first().startsWith(QLatin1String("box:")));
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(d.model->changedCmds().size(), 2);

    d.scanner.device()->setNakCodes({});
    undo(QStringLiteral("TSTBBB"));
    QCOMPARE(table->rowCount(), 1);
    QVERIFY(d.payloads().contains("#TSTBBB0"));
    // The last row closes the list with result 0.
    QSignalSpy finished(&list, &QDialog::finished);
    undo(QStringLiteral("TSTAAA"));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toInt(), 0);
    QVERIFY(d.model->changedCmds().isEmpty());
}

void TstScannerSettle::longNameWraps()
{
    OpenScanner d;
    QVERIFY(d.start(QStringLiteral("WRAP1"), kCodes));
    QString name = QStringLiteral("Wide");
    ChangedCmdsListDlg probe(d.model, false);
    const QFontMetrics metrics(probe.table()->font());
    while (metrics.horizontalAdvance(name) + 15 < 270)
        name += QStringLiteral(" name");
    const int w = metrics.horizontalAdvance(name) + 15;
    d.model->addChangedCmd(change("TSTAAA", "5", QStringLiteral("Short"), QStringLiteral("Five")));
    d.model->addChangedCmd(change("TSTBBB", "6", name));

    ChangedCmdsListDlg list(d.model, false);
    QTableWidget *table = list.table();
    QCOMPARE(table->columnCount(), 2);
    QCOMPARE(table->rowHeight(1), int(std::ceil(w / 260.0)) * 24);
    QCOMPARE(table->columnWidth(0), 260);
    auto *wrapped = static_cast<QLabel *>(table->cellWidget(1, 0));
    QVERIFY(wrapped->wordWrap());
    QCOMPARE(wrapped->toolTip(), name + QStringLiteral("(TSTBBB)"));
    // The display value is shown when there is one, else the new value.
    QCOMPARE(static_cast<QLabel *>(table->cellWidget(0, 1))->text(), QStringLiteral("Five"));
    QCOMPARE(static_cast<QLabel *>(table->cellWidget(1, 1))->text(), QStringLiteral("6"));
}

void TstScannerSettle::longListShowsRowsInView()
{
    OpenScanner d;
    QVERIFY(d.start(QStringLiteral("LONG1"), kCodes));
    for (int i = 0; i < 299; ++i)
        d.model->addChangedCmd(change(QStringLiteral("TST%1").arg(i, 3, 10, QLatin1Char('0')), QByteArray::number(i)));
    QStringList failed;
    QVERIFY(d.model->applyCmds({change("TSTAAA", "5")}, failed));
    ChangedCmdsListDlg list(d.model, true);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QTableWidget *table = list.table();
    QCOMPARE(table->rowCount(), 300);
    const auto shown = [table](int row) {
        for (int c = 0; c < table->columnCount(); ++c) {
            QWidget *cell = table->cellWidget(row, c);
            if (!cell || !cell->isVisible() || !table->viewport()->rect().intersects(cell->geometry()))
                return false;
        }
        return true;
    };
    // The rows in view show every cell where the table puts it; the rest wait for a scroll.
    QTRY_VERIFY(shown(0));
    const int lastInView = table->rowAt(table->viewport()->height() - 1);
    QVERIFY(lastInView > 0);
    QVERIFY(shown(lastInView));
    QVERIFY(!table->cellWidget(299, 0)->isVisible());
    QCOMPARE(static_cast<QLabel *>(table->cellWidget(298, 1))->text(), QStringLiteral("298"));
    table->scrollToBottom();
    QTRY_VERIFY(shown(299));
    QVERIFY(!table->cellWidget(0, 0)->isVisible());
    // An undo far down the list still finds its row.
    table->findChild<QPushButton *>(QStringLiteral("TSTAAA"))->click();
    QCOMPARE(table->rowCount(), 299);
    QTRY_VERIFY(shown(298));
    // Back at the top, the rows that were in view at the bottom give their cells up again.
    table->scrollToTop();
    QTRY_VERIFY(shown(0));
    QVERIFY(!table->cellWidget(298, 0)->isVisible());
    QVERIFY(!table->cellWidget(lastInView + 1, 0)->isVisible());
}

QTEST_MAIN(TstScannerSettle)
#include "tst_scanner_settle.moc"
