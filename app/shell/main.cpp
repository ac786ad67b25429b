// The program's entry point: brings the application up in a fixed order, runs the event loop
// and tears everything down in a fixed order when the loop ends.

#include "base/DiskSpaceMonitorThread.h"
#include "base/ZDConfig.h"
#include "base/ZDSettings.h"
#include "shell/ExitSignals.h"
#include "shell/MainFrame.h"
#include "shell/USBDeviceManager.h"
#include "training/ZDTrainingMainDlg.h"

#include <QApplication>
#include <QDebug>
#include <QIcon>

namespace {

bool isHighDpiScalingEnabled()
{
    return ZDSettings::registryValue(QStringLiteral("HighDpiScalingEnable"), QStringLiteral("0")).toInt() == 1;
}

void chooseHighDpiScaling()
{
    if (isHighDpiScalingEnabled()) {
        QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
        QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
        QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    } else {
        QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, false);
    }
}

// The monitor's pass ends at its next check of the stop flag; the wait has no bound, but says
// in the log that it is still waiting.
void stopDiskSpaceMonitor(DiskSpaceMonitorThread *monitor)
{
    monitor->stop();
    monitor->quit();
    while (!monitor->wait(5000))
        qWarning() << "Still waiting for the disk-space monitor to finish its pass";
    delete monitor;
}

} // namespace

int main(int argc, char *argv[])
{
    chooseHighDpiScaling();
    QApplication app(argc, argv);
    app.setWindowIcon(QIcon(QStringLiteral(":/res/icon/logo.ico")));
    ExitSignals exitSignals;

    ZDConfig::instance()->init();
    ZDSettings::instance()->init();

    auto *diskMonitor = new DiskSpaceMonitorThread;
    diskMonitor->start(QThread::InheritPriority);

    int exitCode = 0;
    {
        MainFrame frame;
        USBDeviceManager::instance()->registerNotifications(frame.winId());
        frame.show();
        frame.onBtnMenu_Max_Clicked();
        qInfo() << "Morvane started";

        exitCode = app.exec();
        qInfo() << "Morvane event loop ended with" << exitCode;
        // Whatever ended the loop (the main window, a restart, a signal): the training wizard,
        // a window of its own, saves and ends its run's threads before the program goes.
        ZDTrainingMainDlg::closeOpenWindow();

        USBDeviceManager::releaseInstance();
        stopDiskSpaceMonitor(diskMonitor);
    } // the main window goes here, after the monitor that reads its settings has stopped
    qInfo() << "Morvane shut down";
    return exitCode;
}
