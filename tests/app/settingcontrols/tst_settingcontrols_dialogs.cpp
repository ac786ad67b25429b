// Setting controls whose page goes while one of their dialogs is open (the panel rebuilt it, or
// the frame closed at a device's disconnect): a timer deletes the page from inside the dialog's
// event loop. A dialog that works on the control's own data closes by itself; any other is
// answered with OK afterwards, and the control must not be touched. Offscreen, no device.
#include "OneItemPage.h"
#include "WidgetTestEnv.h"

#include "base/ZDI18nUtil.h"
#include "controls/ZDControlBase.h"
#include "controls/ZDCoreUiLibrary.h"

#include <QPushButton>
#include <QtTest>

namespace {

// The control's shown button by object name or text; the first one when `name` is empty.
QPushButton *buttonOf(ZDControlBase *control, const QString &name)
{
    for (QPushButton *button : control->widget()->findChildren<QPushButton *>()) {
        if (button->isVisible() && (name.isEmpty() || button->objectName() == name || button->text() == name))
            return button;
    }
    return nullptr;
}

} // namespace

class TestSettingControlsDialogs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        widgettest::initEnvironment();
        initCoreUiLibrary(); // the core controls' factory entries
        ZDI18nUtil::instance()->load(QStringLiteral("en"));
    }

    void pageGoesWhileDialogOpen_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("attributes");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("closesItself");
        const QString colours = QStringLiteral("2|80,100,100,150,100,150:0,10,50,255,50,255");
        QTest::newRow("expression builder") << "RegExpEdit" << "" << "a+" << "" << true;
        QTest::newRow("expression error box") << "RegExpEdit" << "" << "(" << "" << false;
        QTest::newRow("colour range, new") << "ColorRange" << "" << colours << "btnAddColorRange" << true;
        QTest::newRow("colour range, edit") << "ColorRange" << "" << colours << "btnEdit" << true;
        QTest::newRow("licence fields") << "LICENSECODE" << "MaxLength=\"500\"" << "0000"
                                        << translateText(QStringLiteral("#IDS_LicenseCodeInfo")) << true;
        QTest::newRow("OCR steps") << "AIOCR" << "" << "" << "btnSetting" << true;
    }
    void pageGoesWhileDialogOpen()
    {
        QFETCH(QString, type);
        QFETCH(QString, attributes);
        QFETCH(QString, value);
        QFETCH(QString, button);
        QFETCH(bool, closesItself);
        QPointer<ZDPropertyWidget> page = settingtest::pageWith(type, attributes, value).release();
        QVERIFY(page);
        QPointer<ZDControlBase> control = page->control(QStringLiteral("X"));
        QVERIFY(control);
        QPushButton *open = buttonOf(control, button);
        QVERIFY(open);
        widgettest::ModalDrop seen;
        widgettest::deleteWhileModal(page, QString(), &seen);
        open->click();
        QCOMPARE(seen.dialogs, 1);
        QVERIFY(!page);
        QVERIFY(!control);
        QCOMPARE(seen.closed, closesItself);
    }
};

QTEST_MAIN(TestSettingControlsDialogs)
#include "tst_settingcontrols_dialogs.moc"
