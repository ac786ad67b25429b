// The quick settings page on a 1920 x 1080 screen, against the simulated scanner on loopback:
// live images and properties side by side, without the expand strip of small screens.
// CTest runs this program on an X server of its own with a screen of that size
// (tests/support/xvfb-screen.sh); the offscreen platform's screen is always 800 x 600, where
// tst_scanner_quick checks the small-screen layout.
#include "ScannerTestEnv.h"

#include "scanner/BCodeEditFrame.h"
#include "scanner/QuickSettingsWidget.h"
#include "widgets/MainFrameHandle.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtTest>

using scannertest::OpenScanner;

class TstScannerLargeScreen : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void imageAndPropertiesSideBySide();

private:
    QScopedPointer<MainFrame> m_frame;
};

void TstScannerLargeScreen::initTestCase()
{
    // No skip: a smaller screen means the program was started without its screen.
    const QSize screen = QGuiApplication::primaryScreen()->size();
    QVERIFY2(screen == QSize(1920, 1080),
             qPrintable(QStringLiteral("needs a 1920 x 1080 screen (tests/support/xvfb-screen.sh 1920x1080), has %1 x %2")
                            .arg(screen.width())
                            .arg(screen.height())));
    QVERIFY(fitsScreen(1024, 768));
    maintest::initShell();
    MainFrame::setPanelFactory(nullptr);
}

void TstScannerLargeScreen::cleanup()
{
    if (m_frame)
        m_frame->showPanel(MainPanel);
    scannertest::logoutAll();
    m_frame.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TstScannerLargeScreen::imageAndPropertiesSideBySide()
{
    m_frame.reset(new MainFrame);
    OpenScanner d;
    QVERIFY(d.start(QStringLiteral("LARGE1")));
    m_frame->showPanel(DeviceEditPanel, QStringLiteral("LARGE1"), 1);
    QVERIFY(BCodeEditFrame::instance());
    auto *page = qobject_cast<QuickSettingsWidget *>(BCodeEditFrame::instance()->quickPage());
    QVERIFY(page);
    m_frame->resize(1600, 900);
    m_frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_frame.data()));
    QuickSettingsUi *ui = page->form();
    QVERIFY(ui->widgetToolbox->isHidden());
    QVERIFY(ui->widgetView->isVisible());
    QVERIFY(ui->widgetProperty->isVisible());
    QCOMPARE(ui->widgetProperty->maximumWidth(), 450);
    QCOMPARE(ui->widgetProperty->width(), 450);
    // The image column takes the rest of the row, left of the properties.
    const QRect view = ui->widgetView->geometry();
    const QRect property = ui->widgetProperty->geometry();
    QVERIFY2(view.right() < property.left(), qPrintable(QStringLiteral("view %1..%2, properties from %3")
                                                            .arg(view.left())
                                                            .arg(view.right())
                                                            .arg(property.left())));
    QVERIFY(view.width() > property.width());
}

QTEST_MAIN(TstScannerLargeScreen)
#include "tst_scanner_largescreen.moc"
