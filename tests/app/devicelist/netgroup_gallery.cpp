// The network-group editor on fixed records, to look at by eye:
//   netgroup_gallery            shows it (under Xvfb or a desktop)
//   netgroup_gallery --grab DIR writes editor_master.png, editor_slave.png, the four group dialogs
//   and refusal_toast.png (the whole screen: a refusal toast over its dialog) into DIR and exits
// Fixed records: a selected master with an off-line slave, a selected slave in the second shot,
// and a group whose master is not listed.

#include "NetGroupFixtures.h"
#include "WidgetTestEnv.h"
#include "base/ZDI18nUtil.h"
#include "devicelist/GroupAddDeviceDlg.h"
#include "devicelist/GroupEditAttrDlg.h"
#include "devicelist/GroupNameModifyDlg.h"
#include "devicelist/NewNetworkGroupDlg.h"
#include "devicelist/groupEditWidget.h"
#include "widgets/ComboBoxEx.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStandardItemModel>

#include <QApplication>
#include <QDir>
#include <QTimer>

using namespace netgrouptest;

namespace {

void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void grabDialogs(const QString &dir, const QVector<NetGroupDeviceInfo> &records)
{
    QVector<NetGroupDeviceInfo> loose{ungroupedRecord(20), ungroupedRecord(21), ungroupedRecord(22)};
    {
        NewNetworkGroupDlg dialog;
        dialog.widget()->setDeviceList(loose);
        dialog.widget()->loadDevices();
        dialog.widget()->treeModel()->item(0)->child(0)->setCheckState(Qt::Checked);
        dialog.widget()->treeModel()->item(0)->child(2)->setCheckState(Qt::Checked);
        dialog.widget()->nameEdit()->setText(QStringLiteral("Dock"));
        dialog.show();
        settle(200);
        dialog.grab().save(dir + QStringLiteral("/dialog_new_group.png"));
        // A refusal: no name. Its toast goes over the main window; look whether it shows.
        dialog.widget()->nameEdit()->clear();
        dialog.widget()->confirmButton()->click();
        settle(600);
        QGuiApplication::primaryScreen()->grabWindow(0).save(dir + QStringLiteral("/refusal_toast.png"));
    }
    {
        GroupAddDeviceDlg dialog;
        QVector<NetGroupDeviceInfo> list = records;
        list += loose;
        dialog.widget()->setDeviceList(list);
        dialog.widget()->loadDevices();
        dialog.widget()->treeModel()->item(0)->child(1)->setCheckState(Qt::Checked);
        dialog.show();
        settle(200);
        dialog.grab().save(dir + QStringLiteral("/dialog_add_device.png"));
    }
    {
        GroupEditAttrDlg dialog;
        dialog.widget()->setDevice(records.at(0));
        dialog.widget()->minBox()->setValue(12);   // above the maximum: the check fails
        dialog.show();
        settle(200);
        dialog.grab().save(dir + QStringLiteral("/dialog_attributes.png"));
    }
    {
        GroupNameModifyDlg dialog;
        dialog.widget()->setName(QStringLiteral("Line"));
        dialog.show();
        settle(200);
        dialog.grab().save(dir + QStringLiteral("/dialog_rename.png"));
    }
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    widgettest::initEnvironment();
    ZDI18nUtil::instance()->load(QStringLiteral("en"));
    const QStringList args = app.arguments();
    const int grabAt = args.indexOf(QStringLiteral("--grab"));
    const QString grabDir = grabAt >= 0 && grabAt + 1 < args.size() ? args.at(grabAt + 1) : QString();

    OverlayFrame frame;   // the main window toasts go over
    frame.setWindowTitle(QStringLiteral("Main window"));
    frame.resize(1200, 800);
    frame.show();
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
            grabDialogs(grabDir, records);
            app.quit();
        });
    });
    return app.exec();
}
