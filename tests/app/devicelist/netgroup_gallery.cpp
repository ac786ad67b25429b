// The network-group editor on fixed records, to look at by eye:
//   netgroup_gallery            shows it (under Xvfb or a desktop)
//   netgroup_gallery --grab DIR writes editor_master.png and editor_slave.png into DIR and exits
// Fixed records: a selected master with an off-line slave, a selected slave in the second shot,
// and a group whose master is not listed.

#include "NetGroupFixtures.h"
#include "WidgetTestEnv.h"
#include "base/ZDI18nUtil.h"
#include "devicelist/groupEditWidget.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

using namespace netgrouptest;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    widgettest::initEnvironment();
    ZDI18nUtil::instance()->load(QStringLiteral("en"));
    const QStringList args = app.arguments();
    const int grabAt = args.indexOf(QStringLiteral("--grab"));
    const QString grabDir = grabAt >= 0 && grabAt + 1 < args.size() ? args.at(grabAt + 1) : QString();

    groupEditWidget editor;
    editor.resize(900, 620);
    QVector<NetGroupDeviceInfo> records{masterRecord(1, "Line", {2, 3, 4}), slaveRecord(2, 1, "Line", "2"),
                                        slaveRecord(3, 1, "Line", "3", false), slaveRecord(4, 1, "Line", "10"),
                                        slaveRecord(5, 9, "Dock", "2"), slaveRecord(6, 9, "Dock", "3"),
                                        ungroupedRecord(7)};
    editor.setDeviceList(records);
    editor.refreshGroupTree();
    editor.show();
    editor.reselectDevice(records.at(0));
    if (grabDir.isEmpty())
        return app.exec();
    QDir().mkpath(grabDir);
    QTimer::singleShot(300, [&] {
        editor.grab().save(grabDir + QStringLiteral("/editor_master.png"));
        editor.reselectDevice(records.at(1));
        QTimer::singleShot(200, [&] {
            editor.grab().save(grabDir + QStringLiteral("/editor_slave.png"));
            app.quit();
        });
    });
    return app.exec();
}
