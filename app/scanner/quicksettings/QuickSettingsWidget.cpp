/*
 * Builds and runs a quick-settings page for one scanning device. QuickSettingsUi::setupUi lays out
 * the widget tree, and the constructor styles it, wires its signals, and uses buildPanes and
 * buildPropertyHolders to create the output tabs and property panels that the device's command
 * support allows. setConnector attaches a device: it drops the old device's connections, wires the
 * new one and rebuilds the toolbar through buildToolBar. Toolbar clicks are routed by object name
 * in OnBtnToolClicked and onArrow. playActive, monitorActive and the m_flags idle flags are the
 * shared state that isBusy reads and that stopWork and aboutToClose reset.
 */
#include "scanner/QuickSettingsWidget.h"

#include "base/UsbNoticeRelay.h"
#include "base/ZDI18nUtil.h"
#include "device/ZDDeviceCommand.h"
#include "device/ZDDeviceConnector.h"
#include "devicelist/DeviceCardWidget.h"
#include "scanner/BCodeEditFrame.h"
#include "scanner/BCodePropertyWidget.h"
#include "scanner/BCodeToolsWidget.h"
#include "scanner/grading/PerfAnalysisWidget.h"
#include "scanner/grading/ZDBQWidget.h"
#include "scannerview/BCodeImageView.h"
#include "scannerview/ResultOutputNetWidget.h"
#include "scannerview/ResultOutputTestWidget.h"
#include "scannerview/ResultOutputWidget.h"
#include "widgets/ButtonsEx.h"
#include "widgets/ComboBoxEx.h"
#include "widgets/LayoutWidgets.h"
#include "widgets/MainFrameHandle.h"
#include "widgets/StyleConstants.h"
#include "widgets/ToggleButton.h"

#include <QCursor>
#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Applied to the whole page in the constructor, so these tab rules reach both tab widgets created
// in setupUi.
constexpr char kPageStyle[] =
    "QTabWidget::pane{border:none;background:#f0f0f0;}"
    "QTabBar::tab{background:transparent;border:none;color:#000000;border-top-left-radius:4px;"
    "border-top-right-radius:4px;padding:1px 2px;font-size:14px;min-width:100px;min-height:40px;}"
    "QTabBar::tab:hover{background:#f2f2f2;}"
    "QTabBar::tab:selected{background:#f0f0f0;font-weight:bold;}";
// The leading dot selector matches only widgets whose class is exactly QWidget, so subclass
// children placed inside a panel do not pick up this background and radius.
constexpr char kPanelStyle[] = ".QWidget{background-color: rgb(240, 240, 240);border-radius:3px;}";
// Used for every toolbar button built in buildToolBar. The checked state shares the hover colours,
// so the checkable Play and Monitor buttons stay highlighted while a stream runs.
constexpr char kToolStyle[] =
    "QToolButton{border:1px solid #d9d9d9;border-radius:4px;padding:5px 24px 5px 24px;font-size:14px;"
    "background-color:#f9f9f9;color:#595959;}"
    "QToolButton::menu-button{width:16px;border:none;}"
    "QToolButton:hover,QToolButton:checked{background-color:#0C3484;color:#ffffff;}";
// Only applied by applyScreenLayout on small screens. The checked state swaps the arrow image to
// match what onExpandClicked shows.
constexpr char kExpandStyle[] =
    "QPushButton{border:none;background-color:#f0f0f0;border-radius:3px;"
    "image:url(:/res/images/expand_left.svg);image-position:center;}"
    "QPushButton:checked{image:url(:/res/images/expand_right.svg);}";

// Pins minimum and maximum to the same value so no layout can stretch or shrink the widget in that
// direction.
void fixHeight(QWidget *w, int h)
{
    w->setMinimumHeight(h);
    w->setMaximumHeight(h);
}

void fixWidth(QWidget *w, int width)
{
    w->setMinimumWidth(width);
    w->setMaximumWidth(width);
}

// Creates a QVBoxLayout installed on w. A negative spacing keeps the style's default spacing and
// any other value is applied. Margins are always set: column(w, "x", -1, 0, 0, 0, 0) gives default
// spacing with zero margins.
QVBoxLayout *column(QWidget *w, const char *name, int spacing, int l, int t, int r, int b)
{
    auto *layout = new QVBoxLayout(w);
    layout->setObjectName(QString::fromLatin1(name));
    if (spacing >= 0)
        layout->setSpacing(spacing);
    layout->setContentsMargins(l, t, r, b);
    return layout;
}

// Horizontal counterpart of column, with the same rule that a negative spacing keeps the default.
QHBoxLayout *row(QWidget *w, const char *name, int spacing, int l, int t, int r, int b)
{
    auto *layout = new QHBoxLayout(w);
    layout->setObjectName(QString::fromLatin1(name));
    if (spacing >= 0)
        layout->setSpacing(spacing);
    layout->setContentsMargins(l, t, r, b);
    return layout;
}

// Returns the same pointer with its own type, so a widget can be created, named and assigned to a
// member typed as its subclass in one expression.
template <class W>
W *named(W *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// One toolbar button. name becomes the button's object name and the stem of its icon files, and
// OnBtnToolClicked, onArrow and setToolsEnabled tell buttons apart by it. textKey is passed to
// translateText for the caption.
struct ToolEntry
{
    QString name;
    QString textKey;
};

} // namespace

// Builds a left column fixed at 280px (device card, config-library panel, nav toolbar) and a right
// column with barcode tools above a settings row (view, a 32px toolbox, a 450px property panel).
// Each widget is created with a parent, so the page owns the whole tree.
void QuickSettingsUi::setupUi(QWidget *page)
{
    page->setObjectName(QStringLiteral("QuickSettingsWidget"));
    page->resize(1541, 743);
    page->setWindowTitle(QStringLiteral("Form"));
    auto *top = row(page, "horizontalLayout", -1, 0, 0, 0, 0);

    widgetPanel = named(new QWidget(page), "widgetPanel");
    auto *panelRow = row(widgetPanel, "horizontalLayout_4", 0, 0, 0, 0, 0);
    top->addWidget(widgetPanel);

    widgetLeft = named(new QWidget(widgetPanel), "widgetLeft");
    fixWidth(widgetLeft, 280);
    auto *left = column(widgetLeft, "verticalLayout_8", 1, 0, 0, 0, 1);
    widgetDeviceCard = named(new DeviceCardWidget(widgetLeft), "widgetDeviceCard");
    fixHeight(widgetDeviceCard, 80);
    left->addWidget(widgetDeviceCard);

    widgetConfigLib = named(new QWidget(widgetLeft), "widgetConfigLib");
    fixHeight(widgetConfigLib, 120);
    widgetConfigLib->setStyleSheet(QString::fromLatin1(kPanelStyle));
    auto *lib = column(widgetConfigLib, "verticalLayout", -1, 24, 12, 16, 12);
    auto *title = named(new QLabel(widgetConfigLib), "label");
    title->setMaximumHeight(24);
    QFont font = title->font();
    font.setPointSize(12);
    font.setWeight(50);
    title->setFont(font);
    // The title is kept in label so the constructor can set its translated text after setupUi
    // returns.
    label = title;
    lib->addWidget(title);
    cbxConfigLib = named(new ComboBoxEx(widgetConfigLib), "cbxConfigLib");
    cbxConfigLib->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    cbxConfigLib->setMinimumHeight(30);
    lib->addWidget(cbxConfigLib);
    // Created without a parent widget; addLayout below puts it under lib.
    auto *libButtons = new QHBoxLayout;
    libButtons->setObjectName(QStringLiteral("horizontalLayout_2"));
    btnConfigLibEnable = named(new QToolButton(widgetConfigLib), "btnConfigLibEnable");
    btnConfigLibEnable->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    btnConfigLibEnable->setMinimumHeight(30);
    btnConfigLibName = named(new QToolButton(widgetConfigLib), "btnConfigLibName");
    btnConfigLibName->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    fixHeight(btnConfigLibName, 30);
    libButtons->addWidget(btnConfigLibEnable);
    libButtons->addWidget(btnConfigLibName);
    lib->addLayout(libButtons);
    left->addWidget(widgetConfigLib);

    widgetToolbar = named(new QWidget(widgetLeft), "widgetToolbar");
    widgetToolbar->setStyleSheet(QString::fromLatin1(kPanelStyle));
    auto *bar = column(widgetToolbar, "verticalLayout_2", 2, 0, 0, 0, 0);
    navToolbar = named(new ListingOptions(widgetToolbar), "navToolbar");
    bar->addWidget(navToolbar);
    left->addWidget(widgetToolbar);
    panelRow->addWidget(widgetLeft);

    widgetRight = named(new QWidget(widgetPanel), "widgetRight");
    auto *right = column(widgetRight, "verticalLayout_7", 16, 24, 16, 24, 16);
    widgetBarcodeTools = named(new BCodeToolsWidget(widgetRight), "widgetBarcodeTools");
    fixHeight(widgetBarcodeTools, 64);
    right->addWidget(widgetBarcodeTools);
    widgetSettings = named(new QWidget(widgetRight), "widgetSettings");
    auto *settings = row(widgetSettings, "horizontalLayout_3", 15, 0, 0, 0, 0);

    widgetView = named(new QWidget(widgetSettings), "widgetView");
    auto *view = column(widgetView, "verticalLayout_4", 0, 0, 0, 0, 0);
    widgetOutput = named(new QWidget(widgetView), "widgetOutput");
    auto *output = column(widgetOutput, "verticalLayout_5", 0, 0, 0, 0, 0);
    // The image view is the splitter's first child and the docked area its second. Non-collapsible
    // children mean neither can be dragged down to zero height.
    splitter = named(new QSplitter(Qt::Vertical, widgetOutput), "splitter");
    splitter->setHandleWidth(3);
    splitter->setChildrenCollapsible(false);
    widgetImageView = named(new BCodeImageView(splitter), "widgetImageView");
    splitter->addWidget(widgetImageView);
    widgetDocked = named(new QWidget(splitter), "widgetDocked");
    widgetDocked->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Docked area is held between 270 and 350px. setConnector lifts the maximum when it hides the
    // image view, so the docked area can fill the splitter.
    widgetDocked->setMinimumHeight(270);
    widgetDocked->setMaximumHeight(350);
    widgetDocked->setStyleSheet(QStringLiteral(".QWidget{border-radius:3px;}"));
    auto *docked = column(widgetDocked, "verticalLayout_3", 0, 0, 15, 0, 0);
    widgetContent = named(new QWidget(widgetDocked), "widgetContent");
    auto *content = column(widgetContent, "verticalLayout_9", 0, 0, 0, 0, 0);
    tabWidget = named(new TabWidgetEx(widgetContent), "tabWidget");
    content->addWidget(tabWidget);
    docked->addWidget(widgetContent);
    // Starts at 0. The constructor later restyles it to an 8px bar and hides it.
    progressBar_SelfLearning = named(new QProgressBar(widgetDocked), "progressBar_SelfLearning");
    progressBar_SelfLearning->setMinimumHeight(2);
    progressBar_SelfLearning->setMaximumHeight(16);
    progressBar_SelfLearning->setValue(0);
    progressBar_SelfLearning->setTextVisible(false);
    docked->addWidget(progressBar_SelfLearning);
    splitter->addWidget(widgetDocked);
    output->addWidget(splitter);
    view->addWidget(widgetOutput);
    settings->addWidget(widgetView);

    widgetToolbox = named(new QWidget(widgetSettings), "widgetToolbox");
    // Holds only btnExpand. applyScreenLayout hides it when the screen fits 1024x768; otherwise
    // the button switches between the view and the property panel.
    fixWidth(widgetToolbox, 32);
    auto *toolbox = column(widgetToolbox, "verticalLayout_10", -1, 0, 0, 0, 0);
    btnExpand = named(new QPushButton(widgetToolbox), "btnExpand");
    btnExpand->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    fixWidth(btnExpand, 32);
    btnExpand->setCheckable(true);
    // Starts checked to match the small-screen state, where onExpandClicked maps checked to
    // property panel visible and view hidden.
    btnExpand->setChecked(true);
    toolbox->addWidget(btnExpand);
    settings->addWidget(widgetToolbox);

    widgetProperty = named(new QWidget(widgetSettings), "widgetProperty");
    // Fixed at 450px for the side-by-side layout. applyScreenLayout removes the maximum on small
    // screens so the panel fills the row once the view is hidden.
    fixWidth(widgetProperty, 450);
    auto *property = column(widgetProperty, "verticalLayout_6", 15, 0, 0, 0, 0);
    tabWidgetProperty = named(new TabWidgetEx(widgetProperty), "tabWidgetProperty");
    QFont tabFont = tabWidgetProperty->font();
    tabFont.setPointSize(9);
    tabWidgetProperty->setFont(tabFont);
    property->addWidget(tabWidgetProperty);
    settings->addWidget(widgetProperty);
    right->addWidget(widgetSettings);
    panelRow->addWidget(widgetRight);
}

// Step order matters. setupUi must run first because every later step dereferences ui members, and
// paneToolsStack must exist before buildPanes adds tool widgets to it. The tab-change lambda is
// connected only after buildPanes, so tabs added there do not trigger it; buildPanes sets the
// stack page itself.
QuickSettingsWidget::QuickSettingsWidget(QWidget *frame)
    : IPluginWidget(frame)
    , ui(new QuickSettingsUi)
{
    ui->setupUi(this);
    // 1-3
    setStyleSheet(QString::fromLatin1(kPageStyle));
    static_cast<QLabel *>(ui->label)->setText(translateText(QStringLiteral("#IDS_SelectConfig")));
    ui->btnConfigLibEnable->setText(translateText(QStringLiteral("#IDS_Enable")));
    ui->btnConfigLibName->setText(translateText(QStringLiteral("#IDS_Rename")));
    ui->progressBar_SelfLearning->setStyleSheet(
        QStringLiteral("QProgressBar { border:none;background-color: #ebebeb;}QProgressBar::chunk { background-color: #76c7c0;}"));
    ui->progressBar_SelfLearning->setFixedHeight(8);
    ui->progressBar_SelfLearning->hide();
    // 4
    ui->widgetImageView->setupView(true, true);
    connect(ui->widgetImageView, &BCodeImageView::OnSignalBarcodeImageViewPlay, this,
            &QuickSettingsWidget::OnSlotBarcodeImageViewPlay);
    connect(this, &QuickSettingsWidget::OnSignalBarcodeImageViewMonitor, ui->widgetImageView,
            &BCodeImageView::OnSlotBarcodeImageViewMonitor);
    // 5-7
    ui->cbxConfigLib->setStyleSheet(QStringLiteral("font-size:14px; color:#000000;"));
    // Any index change sets configLibTouched before applyConfigLibSelection runs, so that call
    // already sees the flag set.
    connect(ui->cbxConfigLib, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int) {
        configLibTouched = true;
        applyConfigLibSelection();
    });
    for (QToolButton *b : {ui->btnConfigLibEnable, ui->btnConfigLibName}) {
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(GrayAbstractButtonStyle);
    }
    ui->navToolbar->setStyleSheet(QStringLiteral("ListingOptions{background-color: rgb(255, 0, 0);}"));
    ui->navToolbar->setOrientation(1);
    ui->navToolbar->setContentsMargins(20, 12, 20, 12);
    ui->navToolbar->setSpacing(24);
    // 8
    paneToolsStack = new QStackedWidget(ui->widgetContent);
    paneToolsStack->setObjectName(QStringLiteral("paneToolsStack"));
    ui->widgetContent->installEventFilter(this);
    ui->widgetDocked->setStyleSheet(QStringLiteral("QWidget{font-size:14px; color:#000000;}"));
    // Index 0 is the image view. With stretch 10 against the docked area's default, extra height
    // goes mostly to the image.
    ui->splitter->setStretchFactor(0, 10);
    ui->tabWidget->setTabsClosable(false);
    ui->tabWidget->setMovable(false);
    // 9-13
    auto *editFrame = qobject_cast<BCodeEditFrame *>(frame);
    QPointer<ZDDeviceConnector> device = editFrame ? editFrame->connector() : QPointer<ZDDeviceConnector>();
    QPointer<ZDDeviceCommand> command = device ? device->deviceCommand() : nullptr;
    // True when either code is supported. buildPanes recomputes the same value from its own device
    // argument.
    const bool grading = command
        && (command->isCmdSupported(QStringLiteral("INCCQP")) || command->isCmdSupported(QStringLiteral("CQDTPS")));
    buildPanes(device);
    // 14
    if (command && command->isConfigLibSupported())
        connect(command, &ZDDeviceCommand::MPCADDImportChangeUI, this, &QuickSettingsWidget::applyConfigLibSelection);
    // 15
    connect(ui->tabWidget, &QTabWidget::currentChanged, this, [this](int i) {
        // Tabs and stack pages are matched by index. The range check ignores -1 (no current tab)
        // and any tab index with no stack page at that position.
        if (i >= 0 && i < paneToolsStack->count())
            paneToolsStack->setCurrentIndex(i);
    });
    // 16
    buildPropertyHolders(grading);
    // 17
    connect(ui->tabWidgetProperty, &QTabWidget::currentChanged, this, &QuickSettingsWidget::onPropertyTabChanged);
    connect(ui->btnConfigLibEnable, &QToolButton::clicked, this, &QuickSettingsWidget::openConfigLibEnable);
    connect(ui->btnConfigLibName, &QToolButton::clicked, this, qOverload<>(&QuickSettingsWidget::renameConfigLib));
    connect(ui->widgetBarcodeTools, &BCodeToolsWidget::OnSignalConfigLibStreamMode, this,
            &QuickSettingsWidget::OnSignalConfigLibStreamMode);
    connect(ui->widgetBarcodeTools, &BCodeToolsWidget::OnSignalBtnDeviceLogClick, this,
            &QuickSettingsWidget::OnSignalBtnDeviceLogClick);
    // Queued, so the slot runs on a later pass of this widget's event loop rather than inside the
    // emit, and in this widget's thread even if the signal is emitted from another thread.
    connect(this, &QuickSettingsWidget::OnSignalAutoGetAndSaveImage, this,
            &QuickSettingsWidget::OnSlotAutoGetAndSaveImage, Qt::QueuedConnection);
    // Only connects the timeout; the timer is not started here.
    connect(&monitorCheckTimer, &QTimer::timeout, this, &QuickSettingsWidget::OnTimeoutCheckMonitorState);
    // 18
    applyScreenLayout();
    // 19: the shell relays its USB notices (this library sits below it).
    connect(UsbNoticeRelay::instance(), &UsbNoticeRelay::deviceArrival, this,
            &QuickSettingsWidget::OnSlotDbtDeviceArrival);
    // These self connections use automatic type: an emit from this widget's own thread runs the
    // slot at once, and an emit from another thread is queued to this widget's thread.
    connect(this, &QuickSettingsWidget::OnSignalAddNG, this, &QuickSettingsWidget::OnSlotAddNG);
    connect(this, &QuickSettingsWidget::OnSignalTestTriggerTimeOut, this, &QuickSettingsWidget::OnSlotTestTriggerTimeOut);
    connect(this, &QuickSettingsWidget::OnSignalSelfLearningProgress, this,
            &QuickSettingsWidget::OnSlotSelfLearningProgress);
    connect(ui->widgetImageView, &BCodeImageView::decodeResult, this, &QuickSettingsWidget::decodeResultSlot);
    // 20
    consumerTimer = new QTimer(this);
    consumerTimer->setSingleShot(true);
    connect(consumerTimer, &QTimer::timeout, this, &QuickSettingsWidget::OnTimeOutBarcodeConsumer);
}

QuickSettingsWidget::~QuickSettingsWidget()
{
    qDebug() << "QuickSettingsWidget::~QuickSettingsWidget...";
    // Stopped first so no timeout can reach OnTimeOutBarcodeConsumer while the widget is being
    // torn down.
    consumerTimer->stop();
    consumerTimer->deleteLater();
    delete ui;
}

// Adds up to three tabs in a fixed order: the result pane (always), performance analysis (when
// statistics are supported) and a test pane (when a test command is supported). Each pane's tool
// widget goes into paneToolsStack in the same order. A null device yields only the plain result
// pane.
void QuickSettingsWidget::buildPanes(QPointer<ZDDeviceConnector> device)
{
    QPointer<ZDDeviceCommand> command = device ? device->deviceCommand() : nullptr;
    const bool grading = command
        && (command->isCmdSupported(QStringLiteral("INCCQP")) || command->isCmdSupported(QStringLiteral("CQDTPS")));
    // Dereferences device without a check. It is only called in branches where device is non-null:
    // the network branch tests device, and the test branch needs command, which exists only when
    // device does.
    auto setupParser = [&](ResultOutputNetWidget *pane) {
        pane->parser().m_strOwnSn = device->infoValue(QStringLiteral("Serial Number"));
        pane->parser().m_strOwnMac = device->infoValue(QStringLiteral("MAC Address"));
        pane->parser().m_strOwnIp = device->infoValue(QStringLiteral("Ip Address"));
        if (command)
            pane->parser().setConfigLibNames(command->configLibNames(), command->hasCurrentConfigLib());
    };
    auto addTools = [this](QWidget *tools) {
        if (tools)
            paneToolsStack->addWidget(tools);
        return tools;
    };
    // 10-11
    const bool inFrame = parentWidget() && parentWidget()->objectName() == QLatin1String("BCodeEditFrame");
    if (inFrame && device && device->isNetworkDevice()) {
        auto *net = new ResultOutputNetWidget(this);
        net->parser().m_bGradeBQ = grading;
        net->setupPane();
        setupParser(net);
        connect(net, &ResultOutputNetWidget::onSignalShowBQ, this, &QuickSettingsWidget::onSlotShowBQ);
        resultPane = net;
    } else {
        resultPane = new ResultOutputWidget(this);
    }
    // Connected through the shared base class signal, so both result pane types clear the image
    // view the same way.
    connect(resultPane, &ResultOutputBaseWidget::btnClearCliked, this, &QuickSettingsWidget::onPaneCleared);
    ui->tabWidget->addTab(resultPane, translateText(QStringLiteral("#IDS_ResultOutput")));
    ui->tabWidget->setCurrentWidget(resultPane);
    // Made current here because the tabWidget currentChanged handler is not connected yet.
    if (QWidget *tools = addTools(resultPane->toolButtons()))
        paneToolsStack->setCurrentWidget(tools);
    // 12
    if (command && command->isStatisticsSupported()) {
        perfWidget = new PerfAnalysisWidget(this);
        perfWidget->setStyleSheet(QString::fromLatin1(kPanelStyle));
        ui->tabWidget->addTab(perfWidget, translateText(QStringLiteral("#IDS_PerfAnalysis")));
        connect(perfWidget, &PerfAnalysisWidget::onSignalReset, this, &QuickSettingsWidget::onPerfReset);
        connect(perfWidget, &PerfAnalysisWidget::onSignalClear, this, &QuickSettingsWidget::onImageClear);
        addTools(perfWidget->toolWidget());
    }
    // 13
    const bool triggerable = command
        && (command->isCmdSupported(QStringLiteral("SCNITG")) || command->isCmdSupported(QStringLiteral("TESSRN")));
    if (triggerable) {
        auto *ex = new ResultOutputTestExWidget(this);
        ex->parser().m_bGradeBQ = grading;
        // device is non-null here because command was obtained from it.
        ex->setDevice(command, device->isNetworkDevice());
        ex->setupPane();
        setupParser(ex);
        testPane = ex;
    } else if (command && command->isCmdSupported(QStringLiteral("TESLIB"))) {
        testPane = new ResultOutputTestWidget(this);
        testPane->parser().m_bGradeBQ = grading;
        testPane->setupPane();
    }
    if (testPane) {
        testPane->setStyleSheet(QString::fromLatin1(kPanelStyle));
        ui->tabWidget->addTab(testPane, translateText(QStringLiteral("#IDS_TestResult")));
        connect(testPane, &ResultOutputBaseWidget::btnClearCliked, this, &QuickSettingsWidget::onPaneCleared);
        connect(testPane, &ResultOutputNetWidget::onSignalShowBQ, this, &QuickSettingsWidget::onSlotShowBQ);
        addTools(testPane->toolButtons());
        // Only connected when a test pane exists. Queued, so received test barcodes are handled in
        // this widget's thread after the emitter returns.
        connect(this, &QuickSettingsWidget::OnSignalTestBarcodeReceived, this,
                &QuickSettingsWidget::onTestBarcodeReceived, Qt::QueuedConnection);
    }
}

// Each inner widget is wrapped in a zero-margin holder that is a child of tabWidgetProperty; no
// tab is added here. The config-library holder starts hidden, and the grading panel exists only
// when grading is true.
void QuickSettingsWidget::buildPropertyHolders(bool grading)
{
    auto holder = [this](QWidget *inner, const char *name) {
        auto *h = new QWidget(ui->tabWidgetProperty);
        h->setObjectName(QString::fromLatin1(name));
        h->setStyleSheet(QString::fromLatin1(kPanelStyle));
        auto *layout = new QVBoxLayout(h);
        layout->setContentsMargins(0, 0, 0, 0);
        // Moves ownership of inner from this widget to its holder.
        inner->setParent(h);
        layout->addWidget(inner);
        return h;
    };
    configLibPropertyWidget = new ConfigLibPropertyWidget(this);
    holder(configLibPropertyWidget, "holderConfigLibProperty")->hide();
    commandPropertyWidget = new CommandPropertyWidget(this);
    holder(commandPropertyWidget, "holderCommandProperty");
    if (grading) {
        gradePanel = new ZDBQWidget(this);
        holder(gradePanel, "holderGradePanel");
        // The grading panel's toggle is copied into the test pane's parser and into the result
        // pane's parser only when that pane is the network variant.
        connect(gradePanel, &ZDBQWidget::onSignalShowBQ29158, this, [this](bool show) {
            if (testPane)
                testPane->parser().m_bBQ29158 = show;
            if (auto *net = qobject_cast<ResultOutputNetWidget *>(resultPane))
                net->parser().m_bBQ29158 = show;
        });
    }
}

// When the screen fits 1024x768, the toolbox is hidden and view and properties sit side by side.
// Otherwise m_smallScreen is set, the view is hidden, the property panel may grow without limit,
// and the expand button switches between the two.
void QuickSettingsWidget::applyScreenLayout()
{
    if (fitsScreen(1024, 768)) {
        ui->widgetToolbox->hide();
        return;
    }
    m_smallScreen = true;
    ui->widgetView->hide();
    ui->widgetProperty->setMaximumWidth(QWIDGETSIZE_MAX);
    ui->btnExpand->setCursor(Qt::PointingHandCursor);
    ui->btnExpand->setStyleSheet(QString::fromLatin1(kExpandStyle));
    connect(ui->btnExpand, &QPushButton::clicked, this, &QuickSettingsWidget::onExpandClicked);
}

// Checked shows the property panel and hides the view, unchecked the reverse, so this toggle never
// shows both at once.
void QuickSettingsWidget::onExpandClicked(bool checked)
{
    ui->widgetProperty->setVisible(checked);
    ui->widgetView->setVisible(!checked);
}

// Null when no connector is set or the connector has no command object; every caller checks before
// use.
QPointer<ZDDeviceCommand> QuickSettingsWidget::liveCommand() const
{
    return connector ? connector->deviceCommand() : QPointer<ZDDeviceCommand>();
}

// Only resets the image view; onImageClear below also clears the results of both panes.
void QuickSettingsWidget::onPaneCleared()
{
    ui->widgetImageView->clearImages();
    ui->widgetImageView->loadDeviceImageSettings();
}

void QuickSettingsWidget::onImageClear()
{
    ui->widgetImageView->clearImages();
    ui->widgetImageView->loadDeviceImageSettings();
    if (resultPane)
        resultPane->clearResults();
    if (testPane)
        testPane->clearResults();
}

void QuickSettingsWidget::onPerfReset()
{
    resetDeviceStatistics();
    // perfWidget is non-null here because this slot is only connected where perfWidget is created.
    perfWidget->reset();
    if (testPane)
        testPane->resetStatistics();
}

// A null connector returns false and changes nothing. The same connector returns true without
// rewiring. Otherwise the old connector's links are dropped and the new connector is stored before
// its command is checked, so a connector without a command is kept but left unwired, and the call
// returns false.
bool QuickSettingsWidget::setConnector(QPointer<ZDDeviceConnector> newConnector, QVariant)
{
    if (!newConnector)
        return false;
    if (newConnector == connector)
        return true;
    if (connector) {
        // Drops every connector-to-this connection. On the command side only the two signals wired
        // below are removed, so the constructor's MPCADDImportChangeUI connection stays.
        disconnect(connector, nullptr, this, nullptr);
        if (QPointer<ZDDeviceCommand> old = connector->deviceCommand()) {
            disconnect(old, &ZDDeviceCommand::signal_ResultGetStatistics, this, nullptr);
            disconnect(old, &ZDDeviceCommand::signal_ImportResultSpecialCmds, this, nullptr);
        }
    }
    connector = newConnector;
    QPointer<ZDDeviceCommand> command = connector->deviceCommand();
    if (!command)
        return false;
    connect(connector, &ZDDeviceConnector::barcodeReceived, this, &QuickSettingsWidget::OnBarcodeReceived);
    connect(command, &ZDDeviceCommand::signal_ResultGetStatistics, this, &QuickSettingsWidget::onSlotResultGetStatistics);
    connect(command, &ZDDeviceCommand::signal_ImportResultSpecialCmds, this,
            &QuickSettingsWidget::onSlotImportResultSpecialCmds);
    ui->widgetDeviceCard->setDevice(connector);
    const bool offline = connector->isOffline();
    // Without IMGGET support, or when offline, the image view is hidden and the docked area's
    // height cap is lifted so it fills the splitter.
    if (!command->isCmdSupported(QStringLiteral("IMGGET")) || offline) {
        ui->widgetImageView->hide();
        ui->widgetDocked->setMaximumHeight(QWIDGETSIZE_MAX);
    } else {
        ui->widgetImageView->setDevice(connector);
        ui->widgetImageView->loadDeviceImageSettings();
    }
    ui->widgetBarcodeTools->setDeviceCommand(command);
    // Runs after the command signals are wired. refreshPropertyTabs comes last, once the property
    // page has been loaded.
    fillConfigLibBox();
    buildToolBar(command, offline);
    if (command)
        commandPropertyWidget->loadPropertyPage(command, QStringLiteral("Page Global Settings"));
    if (command) {
        // The three ATLSTP strings and the save flag are read once per connector change and kept
        // for the self-learning tools.
        learningInitialValues = command->rangeValueString(QStringLiteral("ATLSTP"));
        learningParams = command->currentValueString(QStringLiteral("ATLSTP"));
        learningRanges = command->defaultValueString(QStringLiteral("ATLSTP"));
        learningParamsSavable = command->isCmdSupported(QStringLiteral("ATLPAS"));
    }
    refreshPropertyTabs();
    return true;
}

// Deletes the previous buttons first so repeated setConnector calls do not stack duplicates. A
// null command leaves the toolbar empty.
void QuickSettingsWidget::buildToolBar(QPointer<ZDDeviceCommand> command, bool offline)
{
    for (QWidget *button : qAsConst(toolButtons)) {
        button->setParent(nullptr);
        delete button;
    }
    toolButtons.clear();
    ui->navToolbar->clearItems();
    if (!command)
        return;
    auto supported = [&](const char *code) { return command->isCmdSupported(QString::fromLatin1(code)); };
    // "has a range": the accepted-values list of the code is not empty.
    auto ranged = [&](const char *code) { return !command->defaultValue(QString::fromLatin1(code)).isEmpty(); };
    QList<ToolEntry> entries;
    // Exactly one of Monitor or Play always comes first, chosen by whether SCNMTR has a non-empty
    // default value.
    if (ranged("SCNMTR"))
        entries << ToolEntry{QStringLiteral("Id_Tool_Monitor"), QStringLiteral("#IDS_StartMonitor")};
    else
        entries << ToolEntry{QStringLiteral("Id_Tool_Play"), QStringLiteral("#IDS_StartPaly")};
    if (!offline && supported("FOCAUT"))
        entries << ToolEntry{QStringLiteral("Id_Tool_AutoFocus"), QStringLiteral("#IDS_AutoFocus")};
    if (!offline && ranged("ATLSTP"))
        entries << ToolEntry{QStringLiteral("Id_Tool_SelfLearning"), QStringLiteral("#IDS_StartLearning")};
    // Online, non plain-COM devices get one test entry: TESSRN gives TestEx, otherwise TESLIB
    // gives Test. Trigger is added with SCNITG unless Test was chosen. TESSRN plus SCNITG gives
    // TestEx and Trigger; TESLIB plus SCNITG gives Test only.
    bool libraryTest = false;
    const bool testable = !offline && !command->isPlainComPort();
    if (testable) {
        if (supported("TESSRN")) {
            entries << ToolEntry{QStringLiteral("Id_Tool_TestEx"), QStringLiteral("#IDS_StartDebug")};
        } else if (supported("TESLIB")) {
            entries << ToolEntry{QStringLiteral("Id_Tool_Test"), QStringLiteral("#IDS_StartTest")};
            libraryTest = true;
        }
        if (!libraryTest && supported("SCNITG"))
            entries << ToolEntry{QStringLiteral("Id_Tool_Trigger"), QStringLiteral("#IDS_StartTrigger")};
    }
    const bool images = command->isImageSupported();
    const bool pointFocusable = supported("FOCPOT");
    for (const ToolEntry &e : qAsConst(entries)) {
        auto *button = new ToolButtonIconAndArrow(ui->navToolbar);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        button->setFixedSize(248, 80);
        button->setObjectName(e.name);
        button->setCursor(Qt::PointingHandCursor);
        button->setText(translateText(e.textKey));
        button->setStyleSheet(QString::fromLatin1(kToolStyle));
        // Icon files are the object name plus a state suffix, for example
        // ":/res/control/Id_Tool_Play0.png". Suffix 1 is passed for both the second and third
        // states.
        const QString icon = QStringLiteral(":/res/control/%1%2.png");
        button->setIconImages(icon.arg(e.name, QStringLiteral("0")), icon.arg(e.name, QStringLiteral("1")),
                              icon.arg(e.name, QStringLiteral("1")), icon.arg(e.name, QStringLiteral("2")));
        connect(button, &ToolButtonIconAndArrow::clickedButton, this, &QuickSettingsWidget::OnBtnToolClicked);
        // Image tools are checkable, enabled only when the device supports images, and get no
        // arrow. AutoFocus gets an arrow only with FOCPOT; every other tool always gets one.
        const bool imageTool = e.name == QLatin1String("Id_Tool_Play") || e.name == QLatin1String("Id_Tool_Monitor");
        if (imageTool) {
            button->setCheckable(true);
            button->setEnabled(images);
        } else if (e.name != QLatin1String("Id_Tool_AutoFocus") || pointFocusable) {
            button->setArrowImages(QStringLiteral(":/res/control/arrow0.png"), QStringLiteral(":/res/control/arrow1.png"));
            const QString name = e.name;
            // name is captured by value because e refers into the list and only lives for this
            // loop iteration.
            connect(button, &ToolButtonIconAndArrow::triggeredArrow, this, [this, name] { onArrow(name); });
        }
        ui->navToolbar->addWidget(button);
        toolButtons << button;
    }
}

// Arrow dispatch by object name. TestEx and Trigger share openTestExSettings with different mode
// strings; Play, Monitor and unknown names do nothing.
void QuickSettingsWidget::onArrow(const QString &name)
{
    if (name == QLatin1String("Id_Tool_AutoFocus"))
        openFocusSettings();
    else if (name == QLatin1String("Id_Tool_SelfLearning"))
        editLearningParams();
    else if (name == QLatin1String("Id_Tool_TestEx"))
        openTestExSettings(QStringLiteral("TestEx"));
    else if (name == QLatin1String("Id_Tool_Test"))
        openTestSettings();
    else if (name == QLatin1String("Id_Tool_Trigger"))
        openTestExSettings(QStringLiteral("TestTrigger"));
}

QAbstractButton *QuickSettingsWidget::toolButton(const QString &name) const
{
    // findChild searches recursively by object name and returns null when no button matches.
    return ui->navToolbar->findChild<QAbstractButton *>(name);
}

void QuickSettingsWidget::OnBtnToolClicked()
{
    QPointer<ZDDeviceCommand> command = liveCommand();
    // sender() is null when this is called directly rather than from a signal, and then the method
    // returns without acting.
    auto *button = qobject_cast<QAbstractButton *>(sender());
    if (!command || !button)
        return;
    const QString name = button->objectName();
    if (name == QLatin1String("Id_Tool_Monitor")) {
        // Monitor stops whichever stream is running, play included, before it will start
        // monitoring.
        if (monitorActive || playActive)
            stopImageStream(button);
        else
            startMonitor(button, QStringLiteral("  ") + translateText(QStringLiteral("#IDS_StopMonitor")));
        // The checked look follows the stream, not the click.
        button->setChecked(monitorActive);
    } else if (name == QLatin1String("Id_Tool_Play")) {
        if (playActive) {
            stopImageStream(button);
        } else if (command->startImagePolling()) {
            playActive = true;
            button->setText(QStringLiteral("  ") + translateText(QStringLiteral("#IDS_StopPaly")));
            emit OnSignalBarcodeImageViewMonitor(true, false);
        }
        // The checked look follows the stream, not the click.
        button->setChecked(playActive);
    } else if (name == QLatin1String("Id_Tool_AutoFocus")) {
        startAutoFocus();
    } else if (name == QLatin1String("Id_Tool_SelfLearning")) {
        toggleSelfLearning();
    } else if (name == QLatin1String("Id_Tool_Test")) {
        toggleTest();
    } else if (name == QLatin1String("Id_Tool_TestEx")) {
        toggleTestEx();
    } else if (name == QLatin1String("Id_Tool_Trigger")) {
        toggleTriggerTest();
    }
}

// The button named keepName stays enabled so the running tool can be stopped. Others follow
// enable, and image tools also need image support. setToolsEnabled("Id_Tool_Test", false, false)
// leaves only the Test button usable and also disables the property panel.
void QuickSettingsWidget::setToolsEnabled(const QString &keepName, bool enable, bool enableProperties)
{
    QPointer<ZDDeviceCommand> command = liveCommand();
    const bool images = command && command->isImageSupported();
    for (QWidget *button : qAsConst(toolButtons)) {
        const QString name = button->objectName();
        if (name == keepName) {
            button->setEnabled(true);
            continue;
        }
        const bool imageTool = name == QLatin1String("Id_Tool_Play") || name == QLatin1String("Id_Tool_Monitor");
        button->setEnabled(enable && (!imageTool || images));
    }
    ui->widgetConfigLib->setEnabled(enable);
    ui->widgetBarcodeTools->setEnabled(enable);
    ui->widgetImageView->setImageEnabled(enable);
    if (BCodeEditFrame *frame = BCodeEditFrame::instance())
        frame->setToolBarEnabled(enable);
    ui->widgetProperty->setEnabled(enableProperties);
}

bool QuickSettingsWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show) {
        if (auto *menu = qobject_cast<QMenu *>(watched))
            menu->move(QCursor::pos());
        return true;
    }
    // Because the stack is outside any layout, each resize of widgetContent re-pins it to the
    // right edge, 200 wide and 40 high, offset 16 above the content's top.
    if (event->type() == QEvent::Resize && watched == ui->widgetContent) {
        const QRect r = ui->widgetContent->geometry();
        paneToolsStack->setGeometry(r.right() - 200, r.top() - 16, 200, 40);
    }
    return IPluginWidget::eventFilter(watched, event);
}

void QuickSettingsWidget::OnSlotDbtDeviceArrival(bool bAdd, bool bRemove, QString strUsbPath)
{
    // USB notices can arrive before any device is attached; they are ignored until a connector
    // exists.
    if (!connector)
        return;
    connector->dbtDeviceArrival(bAdd, bRemove, strUsbPath);
    // If the device was pulled while a stream runs, the stream is stopped through the same slot
    // the image view uses.
    if ((playActive || monitorActive) && connector->isDeviceRemove())
        OnSlotBarcodeImageViewPlay(false);
}

// Busy when a stream runs, when any of the four m_flags idle flags is false, or when the command's
// image fetch is not idle.
bool QuickSettingsWidget::isBusy()
{
    if (playActive || monitorActive)
        return true;
    if (!m_flags->testIdle || !m_flags->deviceTestIdle || !m_flags->learningIdle || !m_flags->focusTaskIdle)
        return true;
    QPointer<ZDDeviceCommand> command = liveCommand();
    return command && !command->imageFetchIdle();
}

bool QuickSettingsWidget::stopWork()
{
    // Forces the learning and test flags to idle before stopping anything else. The stream is
    // stopped with no button, and the command's thread is stopped. Always returns true.
    m_flags->learningIdle = true;
    m_flags->testIdle = true;
    if (playActive || monitorActive)
        stopImageStream(nullptr);
    if (QPointer<ZDDeviceCommand> command = liveCommand())
        command->stopThread();
    return true;
}

bool QuickSettingsWidget::enter(QVariant)
{
    // Re-applies the combo box selection each time the page is entered.
    applyConfigLibSelection();
    return true;
}

bool QuickSettingsWidget::aboutToClose(QVariant)
{
    // The USB relay is disconnected first so no arrival can reach this widget while it closes.
    disconnect(UsbNoticeRelay::instance(), nullptr, this, nullptr);
    m_flags->learningIdle = true;
    m_flags->testIdle = true;
    if (playActive || monitorActive)
        stopImageStream(nullptr);
    // Removes this widget's self connections, such as OnSignalAddNG and the queued test and image
    // signals. Every connector and command connection is dropped next, including
    // MPCADDImportChangeUI. Unlike stopWork, no command thread is stopped here.
    disconnect(this, nullptr, this, nullptr);
    if (connector) {
        disconnect(connector, nullptr, this, nullptr);
        if (QPointer<ZDDeviceCommand> command = connector->deviceCommand())
            disconnect(command, nullptr, this, nullptr);
    }
    return true;
}


