// What the look check of the scanner editor found, against the simulated scanner on loopback:
// the symbology lists of a page taller than its content stay compact, and a settings-file row of
// a code the device knows only by its range is named by its code.
#include "ScannerTestEnv.h"

#include "scanner/BCodeEditFrame.h"
#include "scanner/BCodePropertyWidget.h"
#include "scanner/CodeSettingWidget.h"
#include "scanner/CompareWidget.h"

#include <QCheckBox>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using scannertest::OpenScanner;

class TstScannerLook : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void symbologyListsStayCompact();
    void rangeOnlyFileCodeNamedByCode();

private:
    QScopedPointer<MainFrame> m_frame;
};

void TstScannerLook::initTestCase()
{
    maintest::initShell();
    MainFrame::setPanelFactory(nullptr);
}

void TstScannerLook::init()
{
    m_frame.reset(new MainFrame);
}

void TstScannerLook::cleanup()
{
    fileDialogCalls() = FileDialogCalls::standard();
    m_frame->showPanel(MainPanel);
    scannertest::logoutAll();
    m_frame.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TstScannerLook::symbologyListsStayCompact()
{
    // The page's spare height stays below its last group: no list spreads its select-all box
    // and its grid apart.
    OpenScanner d;
    QVERIFY(d.start(QStringLiteral("LOOK1")));
    CommandPropertyWidget page;
    QVERIFY(page.loadPropertyPage(d.model, QStringLiteral("Page Global Settings")));
    page.resize(900, 1400);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    const QList<CodeSettingWidget *> lists = page.findChildren<CodeSettingWidget *>();
    QCOMPARE(lists.size(), 2);
    for (CodeSettingWidget *list : lists) {
        const QRect box = list->selectAllBox()->geometry();
        QCOMPARE(list->grid()->y() - (box.y() + box.height()), list->layout()->spacing());
        QCOMPARE(list->height(), list->sizeHint().height());
    }
}

void TstScannerLook::rangeOnlyFileCodeNamedByCode()
{
    // ZZRANG is in the device's range list but on no page of the catalogue.
    OpenScanner d;
    QVERIFY(d.start(QStringLiteral("LOOK2"), {}, [](devtest::SimScanner &s) { s.set(QStringLiteral("ZZRANG"), "0", "0-9", "0"); }));
    m_frame->showPanel(DeviceEditPanel, d.scanner.id, 1);
    QVERIFY(BCodeEditFrame::instance());
    CompareWidget dialog(nullptr);
    CompareXmlWidget *tab = dialog.xmlTab();
    QVERIFY(tab);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cmp.xml"));
    QVERIFY(scannertest::writeFile(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Morvane>\n"
                                         "<Command CommandName=\"ZZRANG\" Value=\"0\"/>\n</Morvane>\n"));
    QString startedIn;
    scannertest::answerFileDialogs(path, &startedIn);
    tab->findChild<QPushButton *>(QStringLiteral("IDS_BrowseFile"))->click();
    QTRY_VERIFY(!tab->pathBox()->text().isEmpty());
    tab->showMatchedBox()->click();
    tab->showUnmatchedBox()->click();
    QString shown;
    for (int r = 0; r < tab->table()->rowCount(); ++r)
        if (tab->table()->item(r, 1)->data(Qt::UserRole).toString() == QLatin1String("ZZRANG"))
            shown = tab->table()->item(r, 1)->text();
    QCOMPARE(shown, QStringLiteral("ZZRANG(ZZRANG)"));
}

QTEST_MAIN(TstScannerLook)
#include "tst_scanner_look.moc"
