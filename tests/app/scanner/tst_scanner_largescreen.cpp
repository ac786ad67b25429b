// The quick settings page on a 1920 x 1080 screen, against the simulated scanner on loopback:
// live images and properties side by side, without the expand strip of small screens.
// CTest runs this program on an X server of its own with a screen of that size
// (tests/support/xvfb-screen.sh); the offscreen platform's screen is always 800 x 600, where
// tst_scanner_quick checks the small-screen layout.
#include "GradingOcrFixtures.h"
#include "ScannerTestEnv.h"
#include "SettingControlsEnv.h"

#include "controls/ZDControlBase.h"
#include "controls/ZDPropertyWidget.h"
#include "scanner/BCodeEditFrame.h"
#include "scanner/QuickSettingsWidget.h"
#include "widgets/MainFrameHandle.h"
#include "widgets/ToggleButton.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListView>
#include <QScreen>
#include <QScrollArea>
#include <QtTest>

using scannertest::OpenScanner;

namespace {

bool isPageViewport(const QWidget *w)
{
    auto *area = w->parentWidget() ? qobject_cast<QScrollArea *>(w->parentWidget()) : nullptr;
    return area && area->viewport() == w && area->objectName() == QLatin1String("pageScrollArea");
}

// What of a control's editing parts a user cannot reach on its page: every button, list, combo
// box, text or number field and scrolling area of the control's widget lies across its whole
// width inside each widget around it up to the page's view, unless a scrolling area on the way
// (the page's included) scrolls sideways to it. None is narrower than its layout's least width,
// and each list shows its widest row whole.
QStringList outOfReach(ZDControlBase *control)
{
    QStringList out;
    QWidget *top = control->widget();
    if (!top || !top->isVisible())
        return out;
    QList<QWidget *> parts = top->findChildren<QWidget *>();
    parts.prepend(top);
    for (QWidget *w : qAsConst(parts)) {
        const bool editing = qobject_cast<QAbstractButton *>(w) || qobject_cast<QComboBox *>(w)
            || qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QLineEdit *>(w) || qobject_cast<QAbstractScrollArea *>(w);
        if (!editing || !w->isVisible())
            continue;
        const QString name = QStringLiteral("%1 %2 \"%3\"")
                                 .arg(control->id(), QString::fromLatin1(w->metaObject()->className()), w->objectName());
        bool checked = true;
        for (QWidget *a = w->parentWidget(); a; a = a->parentWidget()) {
            if (qobject_cast<QComboBox *>(a) || qobject_cast<QAbstractSpinBox *>(a)
                || qobject_cast<QAbstractItemView *>(a)) {
                checked = false; // a part of another part, or a cell a list scrolls to
                break;
            }
            auto *area = qobject_cast<QAbstractScrollArea *>(a->parentWidget());
            const bool scrolls = area && area->viewport() == a && area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
            const int left = w->mapTo(a, QPoint(0, 0)).x();
            if (!scrolls && (left < 0 || left + w->width() > a->width())) {
                out << QStringLiteral("%1 at x %2..%3 of %4 \"%5\" (width %6)")
                           .arg(name)
                           .arg(left)
                           .arg(left + w->width())
                           .arg(QString::fromLatin1(a->metaObject()->className()), a->objectName())
                           .arg(a->width());
                break;
            }
            if (isPageViewport(a))
                break;
        }
        // squeezed below what its layout would give it at the least
        const int least = w->minimumWidth() > 0 ? w->minimumWidth()
            : w->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored ? 0 : w->minimumSizeHint().width();
        if (checked && w->width() < least)
            out << QStringLiteral("%1 is %2 pixels wide of the %3 it needs").arg(name).arg(w->width()).arg(least);
        auto *list = qobject_cast<QListView *>(w);
        if (checked && list && list->viewMode() == QListView::ListMode && list->model() && list->model()->rowCount() > 0
            && list->viewport()->width() < list->sizeHintForColumn(0))
            out << QStringLiteral("%1 shows %2 of its rows' %3 pixels")
                       .arg(name)
                       .arg(list->viewport()->width())
                       .arg(list->sizeHintForColumn(0));
    }
    return out;
}

// The device's values of the composite controls that the simulated scanner's own pages do not
// show, as their own tests give them.
void prepareComposites(devtest::SimScanner &s)
{
    s.set(QStringLiteral("IOCSET"), "0N1A500B|1N0A0B|2N3A20B", "0-1N0-9A0-9999B", "0N0A0B|1N0A0B");
    s.set(QStringLiteral("TDSFNS"), "CA", "ABCG");
    s.set(QStringLiteral("DCIINT"), "HA", "ABHIJ");
    s.set(QStringLiteral("ALLMSC"), "21F1F", "1|2|3|5|21|22");
    s.set(QStringLiteral("ALLSRL"), "1ZH1ZI10ZJ30ZK0ZL", "0-10ZH1-1ZI1-40ZJ1-8|20-23ZL");
    s.set(QStringLiteral("DLPSET"), "0000");
    s.set(QStringLiteral("DLPQSZ"), "500", "500");
    s.set(QStringLiteral("CQVRFY"), "0N1E4T|1N0E0T|2N0E0T", "0-2N0-1E0-4T");
    s.set(QStringLiteral("TSTSCR"), "0M6L616263");
    s.set(QStringLiteral("SCRQFN"), "", "send|beep|print");
    s.set(QStringLiteral("SCRQAA"), "", "send|beep|print|getTime");
    s.set(QStringLiteral("LUAQAA"), "", "send|beep");
    s.set(QStringLiteral("LUAQRY"), "783D30");
    const QByteArray cq[] = {gradingtest::runFixtures({QStringLiteral("cq"), QStringLiteral("current")}).toLatin1(),
                             gradingtest::runFixtures({QStringLiteral("cq"), QStringLiteral("range")}).toLatin1(),
                             gradingtest::runFixtures({QStringLiteral("cq"), QStringLiteral("default")}).toLatin1()};
    s.set(QStringLiteral("CQDTPS"), cq[0], cq[1], cq[2]);
    s.set(QStringLiteral("SOPQAO"), "0", gradingtest::ocrFixture("types").toLatin1());
    s.set(QStringLiteral("SOPQDB"), "0", gradingtest::ocrFixture("sopdb").toLatin1());
    s.set(QStringLiteral("SOPCAO"), gradingtest::ocrFixture("value_date").toLatin1(), QByteArray(),
          gradingtest::ocrFixture("types_defaults").toLatin1());
    s.set(QStringLiteral("SOPCFG"), "");
}

} // namespace

class TstScannerLargeScreen : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void imageAndPropertiesSideBySide();
    void quickPageControlsWithinReach();
    void compositeControlsWithinReach_data();
    void compositeControlsWithinReach();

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

// At the window's first size every setting control of the quick page's property tabs, the
// pre-processing editor and the LED panel included, can be seen and used whole.
void TstScannerLargeScreen::quickPageControlsWithinReach()
{
    m_frame.reset(new MainFrame);
    OpenScanner d;
    QVERIFY(d.start(QStringLiteral("LARGE2")));
    m_frame->showPanel(DeviceEditPanel, QStringLiteral("LARGE2"), 1);
    QVERIFY(BCodeEditFrame::instance());
    auto *page = qobject_cast<QuickSettingsWidget *>(BCodeEditFrame::instance()->quickPage());
    QVERIFY(page);
    m_frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_frame.data()));
    QCOMPARE(m_frame->size(), QSize(1400, 900));
    QTabWidget *tabs = page->form()->tabWidgetProperty;
    QStringList seen;
    QStringList faults;
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        QCoreApplication::processEvents();
        for (ZDPropertyWidget *panel : tabs->widget(i)->findChildren<ZDPropertyWidget *>()) {
            for (ZDControlBase *control : panel->controlMap()) {
                if (!control->widget() || !control->widget()->isVisible())
                    continue;
                seen << control->controlType();
                faults << outOfReach(control);
            }
        }
    }
    QVERIFY2(seen.contains(QStringLiteral("PREIMAGE")) && seen.contains(QStringLiteral("LED")), qPrintable(seen.join(' ')));
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void TstScannerLargeScreen::compositeControlsWithinReach_data()
{
    QTest::addColumn<QString>("item");
    QTest::newRow("IO composer") << "<Item Id=\"IOCSET\" DisplayName=\"IO control\" ControlType=\"CmdEdit\" Split=\"N|A|B\" Format=\"A|B\"/>";
    QTest::newRow("data formats") << "<Item Id=\"DFMADD\" DisplayName=\"Formats\" ControlType=\"DATAFORMAT\"/>";
    QTest::newRow("grading") << "<Item Id=\"CQDTPS\" DisplayName=\"Grading\" ControlType=\"CQDTPS\" HideDisplayName=\"1\"/>";
    QTest::newRow("verification") << "<Item Id=\"CQVRFY\" DisplayName=\"Verification\" ControlType=\"ZDBQ\"/>";
    QTest::newRow("OCR") << "<Item Id=\"SOPCAO\" DisplayName=\"OCR\" ControlType=\"AIOCR_CAO\"/>";
    QTest::newRow("OCR services") << "<Item Id=\"SOPCFG\" DisplayName=\"SOP\" ControlType=\"AIOCR\"/>";
    QTest::newRow("code fields") << "<Item Id=\"TDSFNS\" DisplayName=\"Fields\" ControlType=\"TDSFNSControl\"/>";
    QTest::newRow("output order") << "<Item Id=\"DCIINT\" DisplayName=\"Output order\" ControlType=\"BARCODEOUTPUTSORT\"/>";
    QTest::newRow("symbology order") << "<Item Id=\"ALLMSC\" DisplayName=\"Symbology order\" ControlType=\"SDCATRCONTROL\"/>";
    QTest::newRow("multi-code") << "<Item Id=\"ALLSRL\" DisplayName=\"Multi-code\" ControlType=\"MULTICODESET\"/>";
    QTest::newRow("licence") << "<Item Id=\"DLPSET\" DisplayName=\"Licence\" ControlType=\"LICENSECODE\"/>";
    QTest::newRow("JavaScript") << "<Item Id=\"TSTSCR\" DisplayName=\"Script\" ControlType=\"JS\"/>";
    QTest::newRow("Lua") << "<Item Id=\"LUAQRY\" DisplayName=\"Lua\" ControlType=\"LUASCRIPT\"/>";
}

// The composite controls the simulated scanner's pages do not show, each on a page of the quick
// page's property tabs at the window's first size: every part can be seen and used whole.
void TstScannerLargeScreen::compositeControlsWithinReach()
{
    QFETCH(QString, item);
    if (!m_frame)
        m_frame.reset(new MainFrame);
    OpenScanner d;
    const QString id = QStringLiteral("LARGEC%1").arg(QTest::currentDataTag()).remove(QLatin1Char(' '));
    QVERIFY(d.start(id, {}, prepareComposites));
    m_frame->showPanel(DeviceEditPanel, id, 1);
    QVERIFY(BCodeEditFrame::instance());
    auto *page = qobject_cast<QuickSettingsWidget *>(BCodeEditFrame::instance()->quickPage());
    QVERIFY(page);
    m_frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_frame.data()));
    QTabWidget *tabs = page->form()->tabWidgetProperty;
    auto panel = std::make_unique<settingtest::PagePanel>();
    QVERIFY(panel->showItems(d.model, item));
    tabs->setCurrentIndex(tabs->addTab(panel.get(), QStringLiteral("Test")));
    QCoreApplication::processEvents();
    const QMap<QString, ZDControlBase *> controls = panel->controlMap();
    QCOMPARE(controls.size(), 1);
    ZDControlBase *control = controls.first();
    QVERIFY2(control->widget() && control->widget()->isVisible(), qPrintable(control->controlType()));
    const QStringList faults = outOfReach(control);
    gradingtest::lookGrab(page, QStringLiteral("composite-%1").arg(id)); // with MORVANE_LOOK_DIR set
    panel.reset();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TstScannerLargeScreen)
#include "tst_scanner_largescreen.moc"
