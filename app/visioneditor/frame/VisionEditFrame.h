#pragma once
// The working screen of one connected smart vision camera (edit mode 3 of the device edit
// panel): a toolbar (main page, solution manager, device settings), the image view with its
// wall, the result tab, the run panel (statistics, trigger id, run once, run, stop) and the
// solution editor. It runs and stops the camera's current solution, takes the camera's RUNDAT
// result pushes (count, text, image with marks, saving), fetches images (RUNQTR) and shows a
// template as the wall's benchmark image.
//
// At most one frame is open: the constructor sets the process-wide pointer, the destructor
// clears it while it still names this frame. GUI thread. Camera calls wait in local event loops
// in which the frame may be destroyed: after each one the frame checks a guarded pointer to
// itself and stops quietly when it is gone.

#include "base/IPluginWidget.h"
#include "scannerview/BarcodeParse.h"

#include <QPointer>
#include <QStringList>

class DeviceImageSaver;
class DiskChecker;
class PushButtonEx;
class QAbstractButton;
class QLabel;
class QSplitter;
class QStackedWidget;
class QTabWidget;
class ComboBoxEx;
class ResultStaticsWidget;
class SolutionEditFrame;
class VisionImageView;
class VisionImageWidget;
class VisionResultOutput;
class ZDDeviceConnector;

// The form: object names as the slots connected by name and the styles rely on.
struct VisionEditFrameUi
{
    QWidget *widgetTop = nullptr;
    QStackedWidget *stackToolbar = nullptr;
    QWidget *widgetBottom = nullptr;
    QWidget *widgetEditView = nullptr;
    QWidget *widgetTools = nullptr;
    QAbstractButton *btnCameraMode = nullptr;
    QAbstractButton *btnImageMode = nullptr;
    PushButtonEx *btnSendCmd = nullptr;
    PushButtonEx *btnResultOutput = nullptr;
    PushButtonEx *btnShowHistory = nullptr;
    QWidget *widgetOuput = nullptr;
    QSplitter *splitter = nullptr;
    VisionImageView *widgetImageView = nullptr;
    QWidget *widgetDocked = nullptr;
    QWidget *widgetDockedContent = nullptr;
    QTabWidget *tabWidget = nullptr;
    QWidget *widgetEditPlugin = nullptr;
    QStackedWidget *stackedWidget = nullptr;
    QWidget *pagePreview = nullptr;
    QWidget *widgetRun = nullptr;
    ResultStaticsWidget *widgetResultStatics = nullptr;
    QWidget *widgetCtrl = nullptr;
    QLabel *labTriggerId = nullptr;
    ComboBoxEx *cbxTriggerId = nullptr;
    PushButtonEx *btnRunOnce = nullptr;
    QWidget *widget_2 = nullptr;
    PushButtonEx *btnRun = nullptr;
    PushButtonEx *btnStop = nullptr;
    QWidget *widgetEdit = nullptr;
    QStackedWidget *stackedWidgetEdit = nullptr;

    void setupUi(QWidget *frame);
};

class VisionEditFrame : public IPluginWidget
{
    Q_OBJECT
public:
    explicit VisionEditFrame(QWidget *parent = nullptr);
    ~VisionEditFrame() override;

    static VisionEditFrame *instance();
    // Forgets the process-wide pointer when it names `frame`.
    static void clearInstance(VisionEditFrame *frame);

    bool setParam(QString deviceId, QVariant param) override;
    // With edits not yet saved to the camera (the solution editor's or its workflow editor's):
    // asks save / don't save / cancel; saving sends what the save button sends, and a failed
    // save stays. The main-page button and the main window's close ask it.
    bool canLeave() override;
    QPointer<ZDDeviceConnector> connector() const { return m_connector; }

    VisionImageWidget *imageWidget() const;
    VisionImageView *imageView() const { return m_ui->widgetImageView; }
    const VisionEditFrameUi &ui() const { return *m_ui; }
    VisionResultOutput *resultOutput() const { return m_resultOutput; }
    SolutionEditFrame *solutionEditor() const { return m_solutionEdit; }
    DeviceImageSaver *imageSaver() const { return m_imageSaver; }
    DiskChecker *diskChecker() const { return m_diskChecker; }
    int resultCount() const { return m_resultCount; }
    int failedCount() const { return m_failedCount; }
    bool isRunning() const;

    void setSolutionChanged(bool changed);
    void setWorkflowEditing(bool editing);
    void setTriggerIds(const QStringList &ids);
    bool loadCurrentSolution();
    void showResultOutput(bool on);

    void setRunning(bool running);
    bool getCachedImage(QByteArray &image, QString &type);
    bool getRealTimeImage(QByteArray &image, QString &type);
    bool fetchImage(bool realTime);
    bool handleRunData(const QByteArray &block);
    bool ensureImageSaver();
    void setTemplateImage(const QVariant &resourceInfo);
    void setTemplateShown(bool shown);
    void resetTemplate();

    // The state a pushed result reaches the wall with (2, shown as OK): how a result carries
    // its verdict is not settled, so this one function gives it.
    static int pushState() { return 2; }

public slots:
    void OnToolBarBtnClicked();
    void OnTabCloseRequested(int index);
    void on_btnRunOnce_clicked();
    void on_btnRun_clicked();
    void on_btnStop_clicked();
    void OnBarcodeReceived(QByteArray data);
    void OnMessageReceived(QByteArray frame);

private:
    void initFrame();
    QWidget *buildToolbarPage();
    void applyDockedRule();
    void updateEditState();
    QAbstractButton *solutionManageButton() const;
    bool requestImage(bool realTime, QByteArray &image, QString &type);
    void openWaiting(const QString &text);
    void closeWaiting();

    int m_resultCount = 0;
    int m_failedCount = 0;
    bool m_workflowEditing = false;
    bool m_solutionChanged = false;
    QWidget *m_toolbarPage = nullptr;
    VisionResultOutput *m_resultOutput = nullptr;
    DiskChecker *m_diskChecker = nullptr;
    DeviceImageSaver *m_imageSaver = nullptr;
    SolutionEditFrame *m_solutionEdit = nullptr;
    bool m_rawBarcode = false;
    BarcodeParse m_barcodeParse;
    QPointer<ZDDeviceConnector> m_connector;
    VisionEditFrameUi *m_ui = nullptr;
    // The main window's waiting widget was opened by this frame and is not closed yet.
    bool m_waitingOpen = false;
    // No leave check is running (its question may be open).
    bool m_leaveGuard = true;
};
