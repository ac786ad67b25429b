#pragma once
// The editing frame of one connected barcode scanner: the tool bar (main page, settings and tools
// menus, page buttons) and the three setting pages below it (quick settings, advanced settings,
// configuration libraries). It opens the device's log port, answers the main window's may-leave
// question by settling the changed settings, and owns the device log and training windows it
// opens. `BCodeEditFrame::instance` is the open frame.
//
// GUI thread only. The log and training windows have no parent and may outlive the frame: every
// connection that touches the frame is bound to it, and at quit the training window is closed
// through a connection bound to the window. A log window that outlives the frame keeps the
// device's log port until it closes; the next frame of the same device takes it over.

#include "base/IPluginWidget.h"

#include <QPointer>
#include <QStringList>

class QAbstractButton;
class QStackedWidget;
class QToolButton;
class ZDDeviceConnector;
struct ZDPageItem;

class BCodeEditFrame : public IPluginWidget
{
    Q_OBJECT
public:
    enum Page { QuickPage = 0, AdvancedPage = 1, ConfigLibPage = 2 };
    // The most log levels one range text may give; a part that would pass it adds nothing.
    static constexpr int kMaxLogLevels = 65536;

    explicit BCodeEditFrame(QWidget *parent = nullptr);
    ~BCodeEditFrame() override;

    static BCodeEditFrame *instance();
    // Forgets the process-wide pointer when it names `frame` (the panel drops a frame that is
    // deleted later).
    static void clearInstance(BCodeEditFrame *frame);
    // Back to the device list (panel 0 of the main window).
    static void showMainPage();
    // The log levels a DBGLVL range text gives ("1-3|5": 1, 2, 3, 5).
    static QStringList expandLogLevels(const QString &text);

    bool setParam(QString deviceId, QVariant param) override;
    bool canLeave() override;
    bool isBusy() override;
    bool stopWork() override;
    bool aboutToClose(QVariant param) override;

    bool switchPage(int page);
    void setToolBarEnabled(bool enabled);
    void locateCmd(const ZDPageItem &item);
    void openSettingCodes();
    // Stops the device log window and closes the device's log port: the steps every way back to
    // the device list takes.
    void closeDeviceLog();

    QPointer<ZDDeviceConnector> connector() const { return m_connector; }
    QString deviceId() const { return m_deviceId; }
    QWidget *toolBar() const { return m_toolBar; }
    QWidget *quickPage() const { return m_quickPage; }
    QWidget *advancedPage() const { return m_advancedPage; }
    QWidget *logDialog() const { return m_logDialog; }
    QWidget *trainingWindow() const { return m_trainingWindow; }
    QStackedWidget *pageStack() const { return m_pages; }

public slots:
    void OnToolBarBtnClicked();
    void OnMenuActionTriggered_Barcode();
    void OnMenuActionTriggered_Compare();
    void OnMenuActionTriggered_Training();
    void OnMenuActionTriggered_Sync();
    void OnMenuActionTriggered_Ftp();
    void OnMenuActionTriggered_localSetting();
    void OnSignalBtnDeviceLogClicked();
    void OnSlotConfigLibEnable();
    void OnSlotConfigLibNameChange(int nConfigLibID, QString strLibName);
    void OnSlotConfigLibStreamMode(bool stream);

signals:
    void OnSignalConfigLibStreamMode(bool stream);

private:
    void setupUi();
    void buildToolBar();
    void buildToolsMenu(QToolButton *button);
    QString configLibButtonText() const;
    IPluginWidget *pageWidget(int page);

    QWidget *m_toolBar = nullptr;
    QWidget *m_quickPage = nullptr;
    QWidget *m_advancedPage = nullptr;
    QPointer<ZDDeviceConnector> m_connector;
    QAbstractButton *m_configLibButton = nullptr;
    QStackedWidget *m_toolStack = nullptr;
    QStackedWidget *m_pages = nullptr;
    bool m_leaveGuard = true;
    QString m_deviceId;
    QPointer<QWidget> m_logDialog;
    QPointer<QWidget> m_trainingWindow;
};
