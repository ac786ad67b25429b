#include <QtTest>
class TstSettingCodeOutput : public QObject
{
    Q_OBJECT
};
QTEST_MAIN(TstSettingCodeOutput)
#include "tst_settingcode_output.moc"
