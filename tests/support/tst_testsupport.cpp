#include "TestSupport.h"

#include <QtTest>

// The wrapper's promises that every other test relies on.
class TestSupportTest : public QObject
{
    Q_OBJECT
private slots:
    void wrapperProvidesTestNetwork()
    {
        if (qEnvironmentVariableIsEmpty("MORVANE_TEST_NETNS"))
            QSKIP("not started through scripts/netns-run.sh");
        QString why;
        QVERIFY2(zdtest::insideTestNetwork(&why), qPrintable(why));
    }
    void wrapperProvidesPrivateFolders()
    {
        QString why;
        QVERIFY2(zdtest::comDirIsTemporary(&why), qPrintable(why));
        QVERIFY(QDir(qEnvironmentVariable("ZD_DATA_PATH")).exists());
        // Everything private lives under one temporary root, never in the real home.
        const QString root = QFileInfo(qEnvironmentVariable("ZD_DATA_PATH")).absolutePath();
        QVERIFY(QDir::homePath().startsWith(root + QLatin1Char('/')));
        QVERIFY(qEnvironmentVariable("XDG_CONFIG_HOME").startsWith(root + QLatin1Char('/')));
    }
};

QTEST_GUILESS_MAIN(TestSupportTest)
#include "tst_testsupport.moc"
