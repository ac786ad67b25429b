// Static registration survives linking: the probe control and mark of an OBJECT library
// registered themselves before main. The framework's stop deletes the factories; the next start
// (a second main window in one process) has them again, since their initialisers never run twice.

#include "controls/ZDControlBase.h"
#include "controls/ZDControlsMnt.h"
#include "controls/ZDCoreUiLibrary.h"
#include "controls/ZDMarks.h"

#include <QtTest>
#include <memory>

class TestControlsStatic : public QObject
{
    Q_OBJECT
private slots:
    void registeredBeforeMain();
    void survivesStopAndStart();
};

void TestControlsStatic::registeredBeforeMain()
{
    QCOMPARE(ZDControlCreator::instance()->types(), QStringList{"StaticProbe"});
    QCOMPARE(ZDMarkCreator::instance()->types(), QStringList{"staticProbe"});
}

void TestControlsStatic::survivesStopAndStart()
{
    for (int round = 0; round < 2; ++round) {
        initCoreUiLibrary();
        QCOMPARE(ZDControlsMnt::instance()->valueType("StaticProbe"), QStringLiteral("probe_type"));
        std::unique_ptr<ZDControlBase> control(ZDControlsMnt::instance()->create("StaticProbe", nullptr));
        QVERIFY(control);
        QVERIFY(std::unique_ptr<ZDControlBase>(ZDControlsMnt::instance()->create("SpinBox", nullptr)));
        std::unique_ptr<ZDMarkBase> mark(ZDMarksMnt::instance()->create("staticProbe", "m", 2, nullptr));
        QVERIFY(mark);
        QCOMPARE(mark->status(), 2);
        uninitCoreUiLibrary();
        // The core entries go with the stop; the static ones stay, each once.
        QCOMPARE(ZDControlCreator::instance()->types(), QStringList{"StaticProbe"});
        QCOMPARE(ZDMarkCreator::instance()->types(), QStringList{"staticProbe"});
        QVERIFY(!ZDControlsMnt::instance()->create("SpinBox", nullptr));
        QVERIFY(!ZDMarksMnt::instance()->create("text", "t", 0, nullptr));
    }
}

QTEST_MAIN(TestControlsStatic)
#include "tst_controls_static.moc"
