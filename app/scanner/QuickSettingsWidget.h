#pragma once
// The quick settings page: page 0 of the scanner editing frame. It shows the device card, the
// library selector, the page's tool bar (monitor or play, focus, self-learning, read tests), the
// frame's setting tools, the live image above the result panes, and the property tabs (current or
// library settings, global settings, engraving quality). Decode messages the device pushes are
// queued and handed to the panes in 7 ms batches; the device's counters feed the charts.
//
// The sources are in quicksettings/: the page and its tool bar (QuickSettingsWidget.cpp), the
// result stream (QuickSettingsStream.cpp), the live images and the device tools
// (QuickSettingsImages.cpp) and the library selector with the property tabs
// (QuickSettingsLibs.cpp).
//
// GUI thread. The long tools run as tasks on the command model's worker; they and the page share
// only the flags of QuickToolFlags (atomics, held by both, so a task may outlive the page). What a
// task needs of the page's settings it gets by value when it starts; what it does to widgets it
// posts to the GUI thread.

#include "base/IPluginWidget.h"
#include "scannerview/ZDBQRecord.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <memory>

class BCodeEditFrame;
class BCodeImageView;
class BCodeToolsWidget;
class ComboBoxEx;
class CommandPropertyWidget;
class ConfigLibPropertyWidget;
class DeviceCardWidget;
class ListingOptions;
class PerfAnalysisWidget;
class QAbstractButton;
class QProgressBar;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QTabWidget;
class QToolButton;
class ResultOutputBaseWidget;
class ResultOutputTestWidget;
class TabWidgetEx;
class ZDBQWidget;
class ZDDeviceCommand;
class ZDDeviceConnector;
class QElapsedTimer;

// The flags the tool tasks on the worker and the page on the GUI thread share.
struct QuickToolFlags
{
    std::atomic<bool> testIdle{true};
    std::atomic<bool> deviceTestIdle{true};
    std::atomic<bool> testReadDone{false};
    std::atomic<bool> testMessageSeen{false};
    std::atomic<int> testAutoTrigger{0};
    std::atomic<int> triggerCount{0};
    // A trigger of the trigger test is open; whoever closes it (a time-out on the worker, the
    // pane's end report on the GUI thread) takes it with exchange(false) and counts it, once.
    std::atomic<bool> triggerOpen{false};
    std::atomic<bool> learningIdle{true};
    std::atomic<bool> focusTaskIdle{true};
};

// The library test's settings, read on the GUI thread when the test starts.
struct LibraryTestSettings
{
    int configLibIndex = 255;
    int timeOffset = 3000;
    int autoTrigger = 0;
    bool libraryExists = false; // configLibIndex names a library of the device
};

// The page's form: the widgets by the names the page and its tests find them.
struct QuickSettingsUi
{
    QWidget *widgetPanel = nullptr;
    QWidget *widgetLeft = nullptr;
    DeviceCardWidget *widgetDeviceCard = nullptr;
    QWidget *widgetConfigLib = nullptr;
    QWidget *label = nullptr;
    ComboBoxEx *cbxConfigLib = nullptr;
    QToolButton *btnConfigLibEnable = nullptr;
    QToolButton *btnConfigLibName = nullptr;
    QWidget *widgetToolbar = nullptr;
    ListingOptions *navToolbar = nullptr;
    QWidget *widgetRight = nullptr;
    BCodeToolsWidget *widgetBarcodeTools = nullptr;
    QWidget *widgetSettings = nullptr;
    QWidget *widgetView = nullptr;
    QWidget *widgetOutput = nullptr;
    QSplitter *splitter = nullptr;
    BCodeImageView *widgetImageView = nullptr;
    QWidget *widgetDocked = nullptr;
    QWidget *widgetContent = nullptr;
    TabWidgetEx *tabWidget = nullptr;
    QProgressBar *progressBar_SelfLearning = nullptr;
    QWidget *widgetToolbox = nullptr;
    QPushButton *btnExpand = nullptr;
    QWidget *widgetProperty = nullptr;
    TabWidgetEx *tabWidgetProperty = nullptr;

    void setupUi(QWidget *page);
};

class QuickSettingsWidget : public IPluginWidget
{
    Q_OBJECT
public:
    // The most messages the result queue holds before it is emptied.
    static constexpr int kMaxQueuedResults = 300;
    static constexpr int kConsumerDelayMs = 7;
    static constexpr int kMonitorCheckMs = 1000;

    explicit QuickSettingsWidget(QWidget *frame);
    ~QuickSettingsWidget() override;

    // IPluginWidget
    bool setConnector(QPointer<ZDDeviceConnector> connector, QVariant param) override;
    bool isBusy() override;
    bool stopWork() override;
    bool enter(QVariant param) override;
    bool aboutToClose(QVariant param) override;
    void locate(QVariant item) override;

    void setToolsEnabled(const QString &keepName, bool enable, bool enableProperties);

    // The device's no-read outputs (NGRSET, with the TSUSET suffix when it is on).
    QList<QByteArray> noReadMessages() const;
    void resetDeviceStatistics();
    // The result message of a local decode of an image file: a 0x9999 device frame for the table
    // pane, lines of text for the text pane; the file name in UTF-8.
    static QByteArray localDecodeMessage(bool tablePane, const QString &imageFile, bool decodeRes,
                                         const QByteArray &decodeData, int decodeTime);

    // Live images.
    bool startMonitor(QAbstractButton *button, const QString &stopText);
    bool stopImageStream(QAbstractButton *button);
    void onMonitorStateReply(bool acknowledged, const QByteArray &reply);
    static int monitorStateCallback(bool ok, const QByteArray &reply, QPointer<QObject> receiver,
                                    const QVariant &userData);

    // The tools of the read tests, the focus and the self-learning.
    using TaskResult = QMap<QString, QByteArray>;
    void toggleTest();
    void toggleTestEx();
    void toggleTriggerTest();
    void openTestSettings();
    void openTestExSettings(const QString &group);
    void startAutoFocus();
    void startPointFocus();
    void openFocusSettings();
    void toggleSelfLearning();
    bool editLearningParams();
    void putConfigLibIntoLearningParams();
    // "AM" of `params` given the number `library` (0 current settings, else library index + 1).
    static QString learningParamsWithLibrary(const QString &params, int library);
    QString learningParameters() const { return learningParams; }
    void setLearningParameters(const QString &params) { learningParams = params; }

    // The library test's wait per trigger: `timeOffset`, 500 ms longer when the device's read
    // time-out `readTimeout` (ORTSET) is the same, so that what the device sends at the end of
    // its own time-out still falls inside the wait.
    static int libraryTestPeriod(int timeOffset, int readTimeout);

    // The worker tasks (they touch no widget) and their completions (GUI thread).
    static TaskResult testTask(QPointer<ZDDeviceCommand> command, std::shared_ptr<QuickToolFlags> flags,
                               QPointer<QuickSettingsWidget> page, LibraryTestSettings settings);
    static TaskResult testExTask(QPointer<ZDDeviceCommand> command, std::shared_ptr<QuickToolFlags> flags,
                                 int configLibIndex, int count);
    static TaskResult triggerTestTask(QPointer<ZDDeviceCommand> command, std::shared_ptr<QuickToolFlags> flags,
                                      QPointer<QuickSettingsWidget> page, int count);
    static TaskResult focusTask(QPointer<ZDDeviceCommand> command, std::shared_ptr<QuickToolFlags> flags, bool point,
                                QPoint focusPoint);
    static TaskResult selfLearningTask(QPointer<ZDDeviceCommand> command, std::shared_ptr<QuickToolFlags> flags,
                                       QPointer<QuickSettingsWidget> page, QString params);
    // Turns the worker's loop for ms (when > 0) until flag (when given) or stop is set; sleeps
    // 20 ms when a turn had nothing to do.
    static void waitForTestResult(QPointer<ZDDeviceCommand> command, int ms, QElapsedTimer *imageTimer,
                                  const std::atomic<bool> *flag, const std::atomic<bool> *stop);
    void testFinished(TaskResult result);
    void testExFinished(TaskResult result);
    void triggerTestFinished(TaskResult result);
    void focusFinished(QPointer<ZDDeviceCommand> command, TaskResult result);
    void selfLearningFinished(TaskResult result);
    const std::shared_ptr<QuickToolFlags> &toolFlags() const { return m_flags; }
    bool isFocusIdle() const { return focusIdle; }

    // Library selector and property tabs.
    int currentConfigLibIndex() const;
    void applyConfigLibSelection();
    void refreshPropertyTabs();
    void setConfigLibBoxVisible(bool show);
    void fillConfigLibBox();
    // The library page renamed a library: the box item and the result parsers follow.
    void renameConfigLib(int index, const QString &name);
    void openConfigLibEnable();

    QAbstractButton *toolButton(const QString &name) const;
    const QList<QWidget *> &tools() const { return toolButtons; }
    QuickSettingsUi *form() const { return ui; }
    ResultOutputBaseWidget *resultOutput() const { return resultPane; }
    ResultOutputTestWidget *testOutput() const { return testPane; }
    PerfAnalysisWidget *perfAnalysis() const { return perfWidget; }
    ZDBQWidget *gradeWidget() const { return gradePanel; }
    ConfigLibPropertyWidget *configLibProperties() const { return configLibPropertyWidget; }
    CommandPropertyWidget *commandProperties() const { return commandPropertyWidget; }
    QStackedWidget *paneTools() const { return paneToolsStack; }
    QTimer *consumer() const { return consumerTimer; }
    QTimer *monitorTimer() { return &monitorCheckTimer; }
    int queuedResults() const { return resultQueue.size(); }
    bool isPlayActive() const { return playActive; }
    bool isMonitorActive() const { return monitorActive; }
    bool isMonitorCheckEnabled() const { return monitorCheckEnabled; }
    QPointer<ZDDeviceConnector> currentConnector() const { return connector; }

public slots:
    void OnBtnToolClicked();
    void OnSlotDbtDeviceArrival(bool bAdd, bool bRemove, QString strUsbPath);
    void OnBarcodeReceived(QByteArray data);
    void OnTimeOutBarcodeConsumer();
    void onTestBarcodeReceived(QByteArray data, int eType);
    void onSlotResultGetStatistics(QByteArray byteResponse);
    void onSlotShowBQ(STRUCT_BQ struBQ);
    void OnSlotAutoGetAndSaveImage();
    void OnSlotAddNG();
    void OnSlotTestTriggerTimeOut();
    void decodeResultSlot(QString imageFile, bool decodeRes, QByteArray decodeData, int decodeTime);
    void OnSlotBarcodeImageViewPlay(bool bPlay);
    void OnTimeoutCheckMonitorState();
    void OnSlotSelfLearningProgress(int nProgress);
    void onSlotImportResultSpecialCmds(QStringList cmds);
    void OnSlotConfigLibStreamMode(bool bStream);
    void renameConfigLib();

signals:
    void OnSignalBarcodeImageViewMonitor(bool bMonitor, bool bMonitorFlag);
    void OnSignalConfigLibEnable();
    void OnSignalBtnDeviceLogClick();
    void OnSignalConfigLibStreamMode(bool bStream);
    void OnSignalAutoGetAndSaveImage();
    void OnSignalTestBarcodeReceived(QByteArray data, int eType);
    void OnSignalAddNG();
    void OnSignalTestTriggerTimeOut();
    void OnSignalSelfLearningProgress(int nProgress);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<ZDDeviceCommand> liveCommand() const;
    void buildPanes(QPointer<ZDDeviceConnector> device);
    void buildPropertyHolders(bool grading);
    void applyScreenLayout();
    void buildToolBar(QPointer<ZDDeviceCommand> command, bool offline);
    void onPaneCleared();
    void onImageClear();
    void onPerfReset();
    void onArrow(const QString &name);
    void onExpandClicked(bool checked);
    void onPropertyTabChanged(int index);
    QString configLibTabTitle(int index) const;
    int holderTab(QWidget *inner) const;
    // Test start common steps; false when the test cannot start.
    bool beginTest(const QString &buttonName, const char *stopKey, int testMode, int frameMode);
    void endTest(const QString &buttonName, const char *startKey);
    void runFocus(bool point, QPoint focusPoint);

    std::shared_ptr<QuickToolFlags> m_flags = std::make_shared<QuickToolFlags>();
    QList<QWidget *> toolButtons;
    ResultOutputBaseWidget *resultPane = nullptr;
    ConfigLibPropertyWidget *configLibPropertyWidget = nullptr;
    CommandPropertyWidget *commandPropertyWidget = nullptr;
    ZDBQWidget *gradePanel = nullptr;
    QuickSettingsUi *ui = nullptr;
    QStackedWidget *paneToolsStack = nullptr;
    bool playActive = false;
    bool monitorActive = false;
    QTimer monitorCheckTimer;
    bool monitorCheckEnabled = true;
    bool monitorCommandIdle = true;
    QPointer<ZDDeviceConnector> connector;
    int currentSettingsIndex = 255;
    int savedConfigLibIndex = -1;
    bool configLibTouched = false;
    QString learningParams;
    QString learningInitialValues;
    QString learningRanges;
    bool learningParamsSavable = false;
    bool learningParamsUnchecked = true;
    ResultOutputTestWidget *testPane = nullptr;
    PerfAnalysisWidget *perfWidget = nullptr;
    bool focusIdle = true;
    bool pointFocus = false;
    int focusPointX = 0;
    int focusPointY = 0;
    bool autoSaveIdle = true;
    QTimer *consumerTimer = nullptr;
    QList<QByteArray> resultQueue;
    bool m_smallScreen = false;
};
