// Static registration survives linking: the probe control of an OBJECT library registered
// itself before main; the framework's stop deletes it with the registry.

#include "controls/ZDControlBase.h"
#include "controls/ZDControlsMnt.h"
#include "controls/ZDCoreUiLibrary.h"

#include <QtTest>
#include <memory>

class TestControlsStatic : public QObject
{
    Q_OBJECT
private slots:
    void registeredBeforeMain();
};

void TestControlsStatic::registeredBeforeMain()
{
    QCOMPARE(ZDControlCreator::instance()->types(), QStringList{"StaticProbe"});
    initCoreUiLibrary();
    QCOMPARE(ZDControlsMnt::instance()->valueType("StaticProbe"), QStringLiteral("probe_type"));
    std::unique_ptr<ZDControlBase> control(ZDControlsMnt::instance()->create("StaticProbe", nullptr));
    QVERIFY(control);
    uninitCoreUiLibrary();
    QVERIFY(ZDControlCreator::instance()->types().isEmpty());
    QVERIFY(!ZDControlsMnt::instance()->create("StaticProbe", nullptr));
    QVERIFY(ZDControlsMnt::instance()->valueType("StaticProbe").isEmpty());
}

QTEST_MAIN(TestControlsStatic)
#include "tst_controls_static.moc"
