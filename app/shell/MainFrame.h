#pragma once
// The program's one main window: a frameless window with the program's title bar and a stacked
// client area that shows one panel at a time (0 the main page, 1 the device edit panel). It
// also owns the waiting overlay any part of the program can raise over the client area, and
// the FTP server for device uploads.

#include "base/IPluginWidget.h"
#include "widgets/GuiHelpers.h"
#include "widgets/MainFrameHandle.h"
#include "widgets/NMainWindow.h"
#include "widgets/WaittingWidget.h"

#include <QPointer>
#include <QSize>
#include <functional>

class FtpServer;
class MainFrameTitle;
class QStackedWidget;

class MainFrame : public NMainWindow, public IMainFrameOverlay
{
    Q_OBJECT
public:
    // Makes the panel for an id (0 or 1); tests swap in their own panels.
    using PanelFactory = std::function<IMainFramePanel *(MainFramePanel)>;
    static void setPanelFactory(const PanelFactory &factory);

    explicit MainFrame(QWidget *parent = nullptr);
    ~MainFrame() override;

    bool canCurrentPanelLeave();
    bool isCurrentPanelBusy();
    // Everything ending the program gives up, asked in this order: the training run (its wizard
    // brought up for the question), then the current panel, whose work stops when it is busy and
    // whose leave check asks about unsaved edits. True when the program may end. The quit hook
    // (base/QuitQuestions.h) asks through it, for every way the user ends the program.
    static bool quitQuestions();
    void startFtpServer();

    MainFrameTitle *titleBar() const { return m_title; }
    QStackedWidget *stackClient() const { return m_stackClient; }
    WaittingWidget *waitingOverlay() const { return m_overlay; }
    FtpServer *ftpServer() const { return m_ftpServer; }

public slots:
    MainFramePanel getCurPanelId();
    void showPanel(MainFramePanel panelId, QString device_id = QString(), QVariant param = QVariant());
    void showWaittingDlg(QString text = QString(), QString cancelText = QString(), FunCancelClicked func = nullptr,
                         QObject *object = nullptr) override;
    void closeWaittingDlg() override;
    void settingFtp();
    void localSetting();
    void logUpdate();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void setupUi();
    void initFrame();
    IPluginWidget *currentPanel() const;

    MainFrameTitle *m_title = nullptr;
    QPointer<WaittingWidget> m_overlay;
    FtpServer *m_ftpServer = nullptr;
    QWidget *m_centralWidget = nullptr;
    QWidget *m_widgetClient = nullptr;
    QStackedWidget *m_stackClient = nullptr;
};
