// The nine vision result marks register themselves before main: an executable of its own, in
// which nothing else touches the mark factory first; the framework's stop and start keep them.

#include "controls/ZDCoreUiLibrary.h"
#include "controls/ZDMarks.h"

#include <QtTest>
#include <memory>

namespace {
const QStringList kVisionMarks{"circle", "judgment", "line", "lines", "point", "points", "polygon", "rect", "vxkit_text"};
}

class TestVisionViewStatic : public QObject
{
    Q_OBJECT
private slots:
    void registeredBeforeMain()
    {
        QCOMPARE(ZDMarkCreator::instance()->types(), kVisionMarks);
        for (const QString &type : kVisionMarks) {
            std::unique_ptr<ZDMarkBase> mark(ZDMarksMnt::instance()->create(type, type, 0, nullptr));
            QVERIFY2(mark, qPrintable(type));
        }
    }
    void survivesStopAndStart()
    {
        initCoreUiLibrary();
        uninitCoreUiLibrary();
        QCOMPARE(ZDMarkCreator::instance()->types(), kVisionMarks);
    }
};

QTEST_MAIN(TestVisionViewStatic)
#include "tst_visionview_static.moc"
