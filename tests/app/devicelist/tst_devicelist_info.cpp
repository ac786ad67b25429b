// The device information table (offscreen, no network): rows from the connection object's
// information text, row reuse and the table height, the kept selection, the copy menu, the
// picture, and what a missing connection object changes (nothing).

#include "DeviceInfoWidget.h"
#include "base/ZDConfig.h"
#include "base/ZDI18nUtil.h"
#include "device/ZDDeviceConfigs.h"
#include "device/ZDDeviceConnector.h"
#include "widgets/WidgetResources.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// A device the kit reported with its whole information text ("Device Type" present), so
// infoText() returns that text with its labels translated.
std::unique_ptr<ZDDeviceConnector> deviceWithText(const QString &id, const QString &product, const QString &text)
{
    // Each call builds a separate connector that the caller owns; the tests keep them in
    // unique_ptr members and free them in cleanup.
    auto connector = std::make_unique<ZDDeviceConnector>();
    connector->setDeviceInfo(id, {{QStringLiteral("Device Type"), QStringLiteral("1")},
                                  {QStringLiteral("Product Name"), product},
                                  {QStringLiteral("AllInfos"), text}});
    return connector;
}

// Only two of these five lines become rows: the blank line, the line without a colon and the line
// with only blanks before its colon give none, as fiveLineText checks with its count of 2.
const QString kFiveLines = QStringLiteral("Product Name:ZDS-F500\r\n"
                                          "\r\n"
                                          "no colon here\r\n"
                                          "   :only blanks before the colon\r\n"
                                          "Serial Number: SN:0042:A \r\n");

// Builds "Field 1:value 1\r\n" through "Field 20:value 20\r\n", so row 19's field reads "value 20"
// and the table wants more height than the pane has.
QString twentyLines()
{
    QString text;
    for (int i = 1; i <= 20; ++i)
        text += QStringLiteral("Field %1:value %1\r\n").arg(i);
    return text;
}

} // namespace

class TestDeviceListInfo : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void fiveLineText();
    void fewerLinesHideRowsAndShrinkTable();
    void selectionKeptAcrossDevices();
    void copyMenu_data();
    void copyMenu();
    void missingConnectorChangesNothing();
    void pictureColumnHiddenOnSmallScreen();

private:
    // Declared before the two connectors; cleanup resets it first, so the pane is gone before the
    // devices it showed.
    std::unique_ptr<DeviceInfoWidget> m_pane;
    std::unique_ptr<ZDDeviceConnector> m_five;
    std::unique_ptr<ZDDeviceConnector> m_twenty;
};

void TestDeviceListInfo::initTestCase()
{
    // The set-up runs once before any pane exists; the English load is what the translateText
    // comparisons in the tests are matched against.
    ZDConfig::instance()->init();
    initWidgetResources();
    ZDI18nUtil::instance()->load(QStringLiteral("en"));
    QVERIFY(ZDDeviceConfigs::initInstance());
}

void TestDeviceListInfo::init()
{
    // A fresh pane for each test, so row counts never carry over; at 500 pixels high the table is
    // bounded to 480.
    m_pane = std::make_unique<DeviceInfoWidget>();
    m_pane->resize(760, 500);
    m_pane->show();
    // The geometry checks read real sizes only after the window is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(m_pane.get()));
    m_five = deviceWithText(QStringLiteral("net:five"), QStringLiteral("ZDS-F500"), kFiveLines);
    m_twenty = deviceWithText(QStringLiteral("net:twenty"), QStringLiteral("ZDS-H100"), twentyLines());
}

void TestDeviceListInfo::cleanup()
{
    m_pane.reset();
    m_five.reset();
    m_twenty.reset();
}

void TestDeviceListInfo::fiveLineText()
{
    m_pane->setDevice(m_five.get());
    QCOMPARE(m_pane->usedRowCount(), 2);
    QCOMPARE(m_pane->rowLabel(0)->text(), translateText(QStringLiteral("#IDS_ProductName")) + QLatin1Char(':'));
    QCOMPARE(m_pane->rowField(0)->text(), QStringLiteral("ZDS-F500"));
    QCOMPARE(m_pane->rowLabel(1)->text(), translateText(QStringLiteral("#IDS_SerialNumber")) + QLatin1Char(':'));
    // Everything after the first colon, trimmed.
    QCOMPARE(m_pane->rowField(1)->text(), QStringLiteral("SN:0042:A"));
    QCOMPARE(m_pane->rowField(1)->toolTip(), QStringLiteral("SN:0042:A"));
    QVERIFY(m_pane->rowField(1)->isReadOnly());
    QVERIFY(!m_pane->pictureLabel()->pixmap(Qt::ReturnByValue).isNull());
}

void TestDeviceListInfo::fewerLinesHideRowsAndShrinkTable()
{
    m_pane->setDevice(m_twenty.get());
    QCOMPARE(m_pane->usedRowCount(), 20);
    // 20 rows want 810 pixels; the pane bounds the table.
    QCOMPARE(m_pane->tableArea()->height(), m_pane->height() - 20);
    QLineEdit *lastField = m_pane->rowField(19);
    const qint64 picture = m_pane->pictureLabel()->pixmap(Qt::ReturnByValue).cacheKey();

    m_pane->setDevice(m_five.get());
    // Rows are reused, not destroyed: all 20 widgets stay and the 18 unused ones are hidden.
    QCOMPARE(m_pane->rowCount(), 20);
    QCOMPARE(m_pane->usedRowCount(), 2);
    for (int i = 2; i < 20; ++i) {
        QVERIFY(!m_pane->isRowUsed(i));
        QVERIFY(m_pane->rowLabel(i)->isHidden() && m_pane->rowField(i)->isHidden());
    }
    // The table's height with two rows: 40 pixels per row plus 10, so 90.
    QCOMPARE(m_pane->tableArea()->height(), 2 * 40 + 10);
    QVERIFY(m_pane->pictureLabel()->pixmap(Qt::ReturnByValue).cacheKey() != picture);

    // The rows come back for the longer device: the same widgets, shown again.
    m_pane->setDevice(m_twenty.get());
    QCOMPARE(m_pane->rowField(19), lastField);
    QVERIFY(!lastField->isHidden());
    QCOMPARE(lastField->text(), QStringLiteral("value 20"));
    // Laid out by the switch itself, one row under the other, before any event is handled.
    for (int i = 1; i < 20; ++i)
        QCOMPARE(m_pane->rowLabel(i)->y() - m_pane->rowLabel(i - 1)->y(), 40);

    // The height follows a resize of the pane.
    m_pane->resize(760, 300);
    // The pane's new height less 20, so 300 - 20 = 280.
    QCOMPARE(m_pane->tableArea()->height(), 280);
}

void TestDeviceListInfo::selectionKeptAcrossDevices()
{
    m_pane->setDevice(m_twenty.get());
    // Selects "al" in row 0's "value 1"; after the switch row 0's new value is selected whole,
    // while row 1, which had no selection, gets none.
    m_pane->rowField(0)->setSelection(1, 2);
    m_pane->setDevice(m_five.get());
    QCOMPARE(m_pane->rowField(0)->selectedText(), QStringLiteral("ZDS-F500"));
    QVERIFY(!m_pane->rowField(1)->hasSelectedText());
}

void TestDeviceListInfo::copyMenu_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("expected");
    // The entry is the menu action's index: 0 is Copy, 1 is Copy All.
    QTest::newRow("copy: the value only") << 0 << QStringLiteral("SN:0042:A");
    // The text as produced, with the lines that were not shown and the raw line breaks.
    QTest::newRow("copy all: the whole text") << 1 << ZDDeviceConnector::translateInfoLabels(kFiveLines);
}

void TestDeviceListInfo::copyMenu()
{
    QFETCH(int, entry);
    QFETCH(QString, expected);
    m_pane->setDevice(m_five.get());
    QCOMPARE(m_pane->infoText(), m_five->infoText());
    QApplication::clipboard()->setText(QStringLiteral("before"));

    QStringList entries;
    // The context menu blocks in its own event loop, so this zero-time timer fires while the popup
    // is open; with no popup it returns and the entries comparison below fails.
    QTimer::singleShot(0, this, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction *action : menu->actions())
            entries << action->text();
        menu->actions().value(entry)->trigger();
        menu->close();
    });
    QLineEdit *field = m_pane->rowField(1);
    // Opens the menu on row 1's field, the serial-number row, whose value is what Copy should
    // place on the clipboard.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), field->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(field, &event);
    QVERIFY(event.isAccepted());
    QCOMPARE(entries, QStringList({translateText(QStringLiteral("#IDS_Copy")),
                                   translateText(QStringLiteral("#ID_COPY_ALL"))}));
    QCOMPARE(QApplication::clipboard()->text(), expected);
}

void TestDeviceListInfo::missingConnectorChangesNothing()
{
    m_pane->setDevice(m_five.get());
    auto gone = deviceWithText(QStringLiteral("net:gone"), QStringLiteral("ZDS-H100"), twentyLines());
    QPointer<ZDDeviceConnector> deleted(gone.get());
    gone.reset();
    // Both a null pointer and a pointer to a deleted connector must leave the five-line device
    // shown; rowCount is 2 because this test's fresh pane has only ever built that device's two
    // rows.
    for (const QPointer<ZDDeviceConnector> &connector : {QPointer<ZDDeviceConnector>(), deleted}) {
        m_pane->setDevice(connector);
        QCOMPARE(m_pane->infoText(), m_five->infoText());
        QCOMPARE(m_pane->rowCount(), 2);
        QCOMPARE(m_pane->rowField(1)->text(), QStringLiteral("SN:0042:A"));
    }
}

void TestDeviceListInfo::pictureColumnHiddenOnSmallScreen()
{
    // The offscreen screen is 800 x 600: no room for the picture.
    QVERIFY(m_pane->pictureLabel()->parentWidget()->isHidden());
    // Only the picture's column is hidden; the table stays visible.
    QVERIFY(!m_pane->tableArea()->isHidden());
}

QTEST_MAIN(TestDeviceListInfo)
#include "tst_devicelist_info.moc"
