/*
 * Drives the vision editing page for one logged-in smart camera. A form built in code holds a
 * toolbar, an image view with a tabbed result area below it, and a side panel with run controls
 * above the solution editor. setParam binds a device connector whose pushed messages reach
 * OnMessageReceived; there each is cut down to its RUNDAT block and passed to handleRunData, which
 * updates the counters, the result tab, the image view and, when the push asks for it, the image
 * saver. Run, run-once and stop send commands through the connector's vision solution and swap the
 * Run and Stop buttons, while images and template images are fetched on request behind a waiting
 * widget. Many calls can run a local event loop, so a QPointer to the frame is checked after each
 * one before any member is touched.
 */
#include "visioneditor/frame/VisionEditFrame.h"

#include "base/JsonHelpers.h"
#include "base/LeaveCheck.h"
#include "base/NamedFieldBlock.h"
#include "base/ZDConfig.h"
#include "base/ZDI18nUtil.h"
#include "base/ZDSettings.h"
#include "device/ZDDeviceConnector.h"
#include "device/ZDLoginedDevicesManage.h"
#include "devicelist/SendCmdDlg.h"
#include "vision/ImportTemplateDlg.h"
#include "vision/SolutionManageDlg.h"
#include "vision/ZDNodeData.h"
#include "vision/ZDVisionResource.h"
#include "vision/ZDVisionSolution.h"
#include "visioneditor/devicesettings/DeviceSettingsDlg.h"
#include "visioneditor/solution/SolutionEditFrame.h"
#include "visioneditor/view/DeviceImageSaver.h"
#include "visioneditor/view/VisionImageView.h"
#include "visioneditor/view/VisionImageWall.h"
#include "visioneditor/view/VisionResultOutput.h"
#include "widgets/ButtonsEx.h"
#include "widgets/ComboBoxEx.h"
#include "widgets/GuiHelpers.h"
#include "widgets/MainFrameHandle.h"
#include "widgets/NMessageBox.h"
#include "widgets/ResultStaticsWidget.h"
#include "widgets/SaveChangesDlg.h"
#include "widgets/StyleConstants.h"
#include "widgets/ToastLabel.h"

#include "ZDDataStreamCodec.h"

#include <QButtonGroup>
#include <QDebug>
#include <QFont>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstring>

namespace {

// Frame returned by instance(). The constructor sets it, and the destructor clears it only while
// it still points at that frame.
VisionEditFrame *s_visionFrame = nullptr;

// Where the data of a result push lies in its frame: a 7E08 reply frame (02 08, four more header
// bytes, '#' or '@', "RUNDAT", the data, the ACK status byte, ";" 03) holds this one command.
// The general parser copied the whole multi-megabyte frame four times on the way to the same
// bytes; other frames still go through it.
bool runDataSpan(const QByteArray &frame, int *offset, int *length)
{
    // Compared against the six bytes right after the '#' or '@' marker.
    static const char kCode[] = "RUNDAT";
    // Sizes are in bytes: six header bytes, then the marker plus six code letters, then the two
    // tail bytes. The smallest frame accepted is 6 + 7 + 1 + 2 = 16 bytes, and its data span is
    // empty.
    const int header = 6, code = 1 + 6, tail = 2;
    const int size = frame.size();
    // If any check fails, the function returns false and leaves offset and length untouched, so
    // the caller falls back to the general parser.
    if (size < header + code + 1 + tail || uchar(frame.at(0)) != 0x02 || uchar(frame.at(1)) != 0x08
        || !frame.endsWith(";\x03"))
        return false;
    // Points just past the six header bytes, at the marker.
    const char *text = frame.constData() + header;
    if ((text[0] != '#' && text[0] != '@') || memcmp(text + 1, kCode, 6) != 0)
        return false;
    // The byte before the tail must be the ACK status 0x06. Frames with any other status are
    // handed to the general parser, and OnMessageReceived drops those too unless they resolve to
    // an ACK.
    if (frame.at(size - tail - 1) != 0x06)
        return false;
    *offset = header + code;
    *length = size - tail - 1 - *offset;
    // Example: a 100-byte frame gives offset 13 and length 100 - 2 - 1 - 13 = 84, which are the
    // bytes between the code and the status byte.
    return true;
}

// Timeout for the RUNQTR image request in requestImage: 120000 ms, or two minutes.
constexpr int kRunQtrTimeoutMs = 120000;
// Extra stop attempts after the first one in on_btnStop_clicked, so at most 1 + 3 = 4 stop
// commands are sent.
constexpr int kStopRetries = 3;

// One button of the top toolbar. name becomes the object name that OnToolBarBtnClicked and
// solutionManageButton match on. text is a translation key, and the two icons are the normal and
// checked images.
struct ToolbarEntry
{
    const char *name;
    const char *text;
    const char *icon;
    const char *checkedIcon;
};
// The order here is the left-to-right order of the buttons. Changing an entry's name breaks its
// dispatch in OnToolBarBtnClicked and the lookup in solutionManageButton.
const ToolbarEntry kVisionToolbar[] = {
    {"Id_Btn_MainPage", "#IDS_MainPage", ":/res/images/home.png", ":/res/images/home_checked.png"},
    {"Id_Btn_SolutionManage", "#IDS_SolutionManage", ":/res/images/settings.png", ":/res/images/settings_checked.png"},
    {"Id_Btn_DeviceSettings", "#IDS_DeviceSettings", ":/res/images/quicksettings.svg",
     ":/res/images/quicksettings_checked.png"},
};

// Style for the docked tab area; initFrame sets it on tabWidget.
const QString kTabStyle = QStringLiteral(
    "QTabWidget::pane{border:none;}"
    "QTabBar::tab{border:none; min-width:100px; min-height:40px; font-size:16px; color:#0c3484; background:#f0f0f0;}"
    "QTabBar::tab:hover{background:#f2f2f2;}"
    "QTabBar::tab:selected{font-weight:bold;}");

// Hex text for log lines. Input of up to 60 bytes is shown in full; longer input shows its first
// and last 30 bytes joined by three dots, so a 100-byte reply logs 60 + 3 + 60 = 123 characters.
QString edgeBytes(const QByteArray &bytes)
{
    if (bytes.size() <= 60)
        return QString::fromLatin1(bytes.toHex());
    return QString::fromLatin1(bytes.left(30).toHex()) + QStringLiteral("...") +
           QString::fromLatin1(bytes.right(30).toHex());
}

// Translates the key and shows a toast with no parent widget. Unlike the toast in
// OnToolBarBtnClicked, it is not tied to this frame. Used for failed commands and image fetches.
void toastOverMain(const QString &key)
{
    showToast(translateText(key), 3000, 12, -1, -1);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The form

void VisionEditFrameUi::setupUi(QWidget *frame)
{
    // Builds the whole widget tree by hand. A fixed-height top strip holds the toolbar stack.
    // Below it, the edit view (a tool row, then a vertical splitter of image view and docked tab
    // area) sits beside a fixed-width side panel whose stack holds the preview page.
    frame->setObjectName(QStringLiteral("VisionEditFrame"));
    frame->resize(1262, 727);
    frame->setStyleSheet(QStringLiteral(".QWidget{background-color: rgb(217, 217, 217);}"));
    auto *root = new QVBoxLayout(frame);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    widgetTop = new QWidget(frame);
    widgetTop->setObjectName(QStringLiteral("widgetTop"));
    widgetTop->setFixedHeight(52);
    widgetTop->setStyleSheet(QStringLiteral(".QWidget{background-color: rgb(240, 240, 240);border-radius:3px;}"));
    auto *topRow = new QHBoxLayout(widgetTop);
    topRow->setContentsMargins(0, 0, 0, 0);
    stackToolbar = new QStackedWidget(widgetTop);
    stackToolbar->setObjectName(QStringLiteral("stackToolbar"));
    QFont toolbarFont = stackToolbar->font();
    toolbarFont.setPointSize(12);
    stackToolbar->setFont(toolbarFont);
    topRow->addWidget(stackToolbar);
    root->addWidget(widgetTop);

    widgetBottom = new QWidget(frame);
    widgetBottom->setObjectName(QStringLiteral("widgetBottom"));
    auto *bottomRow = new QHBoxLayout(widgetBottom);
    bottomRow->setContentsMargins(16, 16, 16, 16);
    bottomRow->setSpacing(16);
    root->addWidget(widgetBottom);

    widgetEditView = new QWidget(widgetBottom);
    widgetEditView->setObjectName(QStringLiteral("widgetEditView"));
    auto *editColumn = new QVBoxLayout(widgetEditView);
    editColumn->setContentsMargins(0, 0, 0, 0);
    editColumn->setSpacing(15);
    bottomRow->addWidget(widgetEditView);

    widgetTools = new QWidget(widgetEditView);
    widgetTools->setObjectName(QStringLiteral("widgetTools"));
    widgetTools->setFixedHeight(40);
    auto *toolsRow = new QHBoxLayout(widgetTools);
    toolsRow->setContentsMargins(0, 0, 0, 0);
    toolsRow->setSpacing(15);
    auto *cameraMode = new QPushButton(widgetTools);
    cameraMode->setObjectName(QStringLiteral("btnCameraMode"));
    auto *imageMode = new QPushButton(widgetTools);
    imageMode->setObjectName(QStringLiteral("btnImageMode"));
    btnCameraMode = cameraMode;
    btnImageMode = imageMode;
    // Auto-exclusive makes the two mode buttons act as a radio pair inside widgetTools. Their
    // rounded outer corners make them look like one segmented control.
    for (QPushButton *b : {cameraMode, imageMode}) {
        b->setCheckable(true);
        b->setAutoExclusive(true);
    }
    cameraMode->setStyleSheet(QStringLiteral("QPushButton{border-top-left-radius:4px; border-bottom-left-radius:4px;}"));
    imageMode->setStyleSheet(QStringLiteral("QPushButton{border-top-right-radius:4px; border-bottom-right-radius:4px;}"));
    auto *modeRow = new QHBoxLayout;
    modeRow->setSpacing(0);
    modeRow->addWidget(cameraMode);
    modeRow->addWidget(imageMode);
    toolsRow->addLayout(modeRow);
    toolsRow->addStretch();
    // The PushButtonEx buttons get their text and icons later, through initToolButton in
    // initFrame.
    btnSendCmd = new PushButtonEx(widgetTools);
    btnSendCmd->setObjectName(QStringLiteral("btnSendCmd"));
    btnResultOutput = new PushButtonEx(widgetTools);
    btnResultOutput->setObjectName(QStringLiteral("btnResultOutput"));
    btnResultOutput->setCheckable(true);
    btnShowHistory = new PushButtonEx(widgetTools);
    btnShowHistory->setObjectName(QStringLiteral("btnShowHistory"));
    btnShowHistory->setCheckable(true);
    toolsRow->addWidget(btnSendCmd);
    toolsRow->addWidget(btnResultOutput);
    toolsRow->addWidget(btnShowHistory);
    editColumn->addWidget(widgetTools);

    widgetOuput = new QWidget(widgetEditView);
    widgetOuput->setObjectName(QStringLiteral("widgetOuput"));
    auto *outputColumn = new QVBoxLayout(widgetOuput);
    outputColumn->setContentsMargins(0, 0, 0, 0);
    // Children may not collapse to zero height, so the docked area keeps its 250 to 350 pixel
    // range against the image view.
    splitter = new QSplitter(Qt::Vertical, widgetOuput);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->setHandleWidth(1);
    splitter->setChildrenCollapsible(false);
    widgetImageView = new VisionImageView(splitter);
    widgetImageView->setObjectName(QStringLiteral("widgetImageView"));
    widgetDocked = new QWidget(splitter);
    widgetDocked->setObjectName(QStringLiteral("widgetDocked"));
    widgetDocked->setMinimumHeight(250);
    widgetDocked->setMaximumHeight(350);
    auto *dockedColumn = new QVBoxLayout(widgetDocked);
    dockedColumn->setContentsMargins(0, 16, 0, 0);
    widgetDockedContent = new QWidget(widgetDocked);
    widgetDockedContent->setObjectName(QStringLiteral("widgetDockedContent"));
    widgetDockedContent->setMinimumWidth(50);
    auto *contentColumn = new QVBoxLayout(widgetDockedContent);
    contentColumn->setContentsMargins(16, 16, 16, 16);
    tabWidget = new QTabWidget(widgetDockedContent);
    tabWidget->setObjectName(QStringLiteral("tabWidget"));
    // Every tab shows a close button, but OnTabCloseRequested acts only on the result output tab.
    tabWidget->setTabsClosable(true);
    contentColumn->addWidget(tabWidget);
    dockedColumn->addWidget(widgetDockedContent);
    splitter->addWidget(widgetImageView);
    splitter->addWidget(widgetDocked);
    outputColumn->addWidget(splitter);
    editColumn->addWidget(widgetOuput);

    widgetEditPlugin = new QWidget(widgetBottom);
    widgetEditPlugin->setObjectName(QStringLiteral("widgetEditPlugin"));
    widgetEditPlugin->setFixedWidth(466);
    auto *pluginColumn = new QVBoxLayout(widgetEditPlugin);
    pluginColumn->setContentsMargins(0, 0, 0, 0);
    stackedWidget = new QStackedWidget(widgetEditPlugin);
    stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    pluginColumn->addWidget(stackedWidget);
    bottomRow->addWidget(widgetEditPlugin);

    // Created without a parent and handed to stackedWidget, which then owns it. applyDockedRule
    // compares the stack's current page against this one.
    pagePreview = new QWidget;
    pagePreview->setObjectName(QStringLiteral("pagePreview"));
    auto *previewColumn = new QVBoxLayout(pagePreview);
    previewColumn->setContentsMargins(0, 0, 0, 0);
    previewColumn->setSpacing(16);
    stackedWidget->addWidget(pagePreview);

    widgetRun = new QWidget(pagePreview);
    widgetRun->setObjectName(QStringLiteral("widgetRun"));
    widgetRun->setFixedHeight(200);
    widgetRun->setProperty("border", QStringLiteral("true"));
    auto *runColumn = new QVBoxLayout(widgetRun);
    runColumn->setContentsMargins(16, 16, 16, 16);
    runColumn->setSpacing(16);
    widgetResultStatics = new ResultStaticsWidget(widgetRun);
    widgetResultStatics->setObjectName(QStringLiteral("widgetResultStatics"));
    runColumn->addWidget(widgetResultStatics);
    widgetCtrl = new QWidget(widgetRun);
    widgetCtrl->setObjectName(QStringLiteral("widgetCtrl"));
    widgetCtrl->setFixedHeight(32);
    auto *ctrlRow = new QHBoxLayout(widgetCtrl);
    ctrlRow->setContentsMargins(0, 0, 0, 0);
    ctrlRow->setSpacing(24);
    labTriggerId = new QLabel(widgetCtrl);
    labTriggerId->setObjectName(QStringLiteral("labTriggerId"));
    cbxTriggerId = new ComboBoxEx(widgetCtrl);
    cbxTriggerId->setObjectName(QStringLiteral("cbxTriggerId"));
    cbxTriggerId->setMinimumHeight(30);
    // btnRun and btnStop share widget_2 and are never shown together: setRunning toggles their
    // visibility, and isRunning reads btnStop's.
    btnRunOnce = new PushButtonEx(widgetCtrl);
    btnRunOnce->setObjectName(QStringLiteral("btnRunOnce"));
    widget_2 = new QWidget(widgetCtrl);
    widget_2->setObjectName(QStringLiteral("widget_2"));
    auto *runPlace = new QHBoxLayout(widget_2);
    runPlace->setContentsMargins(0, 0, 0, 0);
    btnRun = new PushButtonEx(widget_2);
    btnRun->setObjectName(QStringLiteral("btnRun"));
    btnStop = new PushButtonEx(widget_2);
    btnStop->setObjectName(QStringLiteral("btnStop"));
    runPlace->addWidget(btnRun);
    runPlace->addWidget(btnStop);
    ctrlRow->addWidget(labTriggerId);
    ctrlRow->addWidget(cbxTriggerId);
    ctrlRow->addWidget(btnRunOnce);
    ctrlRow->addWidget(widget_2);
    runColumn->addWidget(widgetCtrl);
    previewColumn->addWidget(widgetRun);

    widgetEdit = new QWidget(pagePreview);
    widgetEdit->setObjectName(QStringLiteral("widgetEdit"));
    auto *editBox = new QVBoxLayout(widgetEdit);
    editBox->setContentsMargins(16, 16, 16, 16);
    stackedWidgetEdit = new QStackedWidget(widgetEdit);
    stackedWidgetEdit->setObjectName(QStringLiteral("stackedWidgetEdit"));
    editBox->addWidget(stackedWidgetEdit);
    previewColumn->addWidget(widgetEdit);

    // Runs last so that every child already exists. It connects the frame's slots named
    // on_<objectName>_<signal>, such as on_btnRun_clicked, so the object names set above must stay
    // as they are.
    QMetaObject::connectSlotsByName(frame);
}

// ---------------------------------------------------------------------------------------------
// Construction and access

VisionEditFrame::VisionEditFrame(QWidget *parent)
    : IPluginWidget(parent)
{
    // The form is created first because setupUi fills it and initFrame reads its widgets; the
    // destructor deletes it.
    m_ui = new VisionEditFrameUi;
    registerNodeDataType();
    // Registered before the form is built, so instance() already returns this frame while setupUi
    // and initFrame run.
    s_visionFrame = this;
    m_ui->setupUi(this);
    initFrame();
}

VisionEditFrame::~VisionEditFrame()
{
    qDebug() << "VisionEditFrame::~VisionEditFrame...";
    // Cleared only if this frame is still the registered one, so a later frame's registration
    // survives.
    clearInstance(this);
    // A stop or a template fetch that was waiting when the frame went never closes the widget
    // it opened: close it here.
    if (m_waitingOpen)
        closeWaitingDlg();
    // Here, in the GUI thread: the saver waits for its own thread.
    delete m_imageSaver;
    m_imageSaver = nullptr;
    delete m_ui;
    m_ui = nullptr;
}

VisionEditFrame *VisionEditFrame::instance()
{
    return s_visionFrame;
}

void VisionEditFrame::clearInstance(VisionEditFrame *frame)
{
    if (s_visionFrame == frame)
        s_visionFrame = nullptr;
}

VisionImageWidget *VisionEditFrame::imageWidget() const
{
    // Passes straight through to the image view created by setupUi.
    return m_ui->widgetImageView->imageWidget();
}

bool VisionEditFrame::isRunning() const
{
    // isHidden reflects the explicit hide and show calls made by setRunning, so the answer holds
    // even while the frame is not on screen. initFrame hides btnStop, so a new frame reports not
    // running.
    return !m_ui->btnStop->isHidden();
}

QWidget *VisionEditFrame::buildToolbarPage()
{
    // Builds one row of tool buttons from kVisionToolbar. Every button reports to
    // OnToolBarBtnClicked, which tells them apart by object name.
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("toolbarPage"));
    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(24, 0, 24, 0);
    row->setSpacing(16);
    for (const ToolbarEntry &e : kVisionToolbar) {
        ToolButtonEx *button = createToolButton(QString::fromLatin1(e.name), translateText(QString::fromLatin1(e.text)),
                                                QString::fromLatin1(e.icon));
        button->checkedIcon = QString::fromLatin1(e.checkedIcon);
        // Called after checkedIcon is set so the button also picks up the checked image.
        button->refreshIcon();
        connect(button, &QAbstractButton::clicked, this, &VisionEditFrame::OnToolBarBtnClicked);
        row->addWidget(button);
    }
    row->addStretch();
    return page;
}

void VisionEditFrame::initFrame()
{
    // Fills in the form's texts, icons and styles, then wires the buttons. The last steps put the
    // solution editor into its stack and gate the run controls.
    VisionEditFrameUi &ui = *m_ui;
    m_toolbarPage = buildToolbarPage();
    ui.stackToolbar->addWidget(m_toolbarPage);

    ui.btnCameraMode->setText(translateText(QStringLiteral("#IDS_CameraMode")));
    ui.btnImageMode->setText(translateText(QStringLiteral("#IDS_ImageMode")));
    initToolButton(ui.btnSendCmd, GrayAbstractButtonStyle, translateText(QStringLiteral("#IDS_CmdInteraction")),
                   QStringLiteral(":/res/images/icon_sendcmd.svg"), QStringLiteral(":/res/images/icon_sendcmd_hover.svg"));
    initToolButton(ui.btnResultOutput, GrayAbstractButtonStyle, translateText(QStringLiteral("#IDS_ResultOutput")),
                   QStringLiteral(":/res/images/icon_resultouput.svg"),
                   QStringLiteral(":/res/images/icon_resultouput_hover.svg"));
    initToolButton(ui.btnShowHistory, GrayAbstractButtonStyle, translateText(QStringLiteral("#IDS_ImageList")),
                   QStringLiteral(":/res/images/icon_imagelist.svg"), QStringLiteral(":/res/images/icon_imagelist_hover.svg"));
    ui.labTriggerId->setText(translateText(QStringLiteral("#IDS_Trigger_Input")));
    initToolButton(ui.btnRunOnce, PrimaryButtonStyle, translateText(QStringLiteral("#IDS_RunOne")),
                   QStringLiteral(":/res/images/solctrl_runone.svg"), QStringLiteral(":/res/images/solctrl_runone.svg"),
                   QStringLiteral(":/res/images/solctrl_runone_disable.svg"));
    initToolButton(ui.btnRun, PrimaryButtonStyle, translateText(QStringLiteral("#IDS_Run")),
                   QStringLiteral(":/res/images/solctrl_run.svg"), QStringLiteral(":/res/images/solctrl_run.svg"),
                   QStringLiteral(":/res/images/solctrl_run_disable.svg"));
    initToolButton(ui.btnStop, PrimaryButtonStyle, translateText(QStringLiteral("#IDS_Stop")),
                   QStringLiteral(":/res/images/solctrl_stop.svg"), QStringLiteral(":/res/images/solctrl_stop.svg"),
                   QStringLiteral(":/res/images/solctrl_stop_disable.svg"));
    ui.widgetTools->setStyleSheet(
        QStringLiteral("QAbstractButton{min-width:90px; max-height:32px; font-size:14px; color:#000000;}"));
    for (QAbstractButton *b : ui.widgetTools->findChildren<QAbstractButton *>())
        b->setCursor(Qt::PointingHandCursor);
    for (QWidget *w : {ui.widgetEdit, ui.widgetRun, ui.widgetDockedContent})
        w->setStyleSheet(PanelStyle);
    ui.widgetCtrl->setStyleSheet(QStringLiteral("font-size:14px;"));
    ui.tabWidget->setStyleSheet(kTabStyle);
    ui.splitter->setStretchFactor(0, 10);
    // Starts in the stopped state, which isRunning depends on.
    ui.btnStop->hide();

    ui.widgetImageView->setupView(true, true);
    // Refresh requests from the view fetch the cached image, not a real-time one.
    connect(ui.widgetImageView, &VisionImageView::updateImage, this, [this] { fetchImage(false); });

    ui.btnCameraMode->setChecked(true);
    // Clicking the already checked camera button keeps it checked and re-applies the docked rule.
    // Image mode is disabled just below, so camera mode is the only mode the user can reach.
    connect(ui.btnCameraMode, &QAbstractButton::clicked, this, [this] {
        m_ui->btnCameraMode->setChecked(true);
        applyDockedRule();
    });
    ui.btnImageMode->setEnabled(false);

    connect(ui.btnSendCmd, &QAbstractButton::clicked, this, [this] {
        // Modal console bound to the current connector, which may be null; it is deleted when
        // closed.
        auto *console = new SendCmdDlg(m_connector, nullptr);
        console->setAttribute(Qt::WA_DeleteOnClose);
        console->exec();
    });
    // The button is hidden only when this setting reads "0"; the default "1" keeps it.
    if (ZDSettings::instance()->value(QStringLiteral("sendcmd"), QStringLiteral("DEBUG"), QStringLiteral("1")).toString() ==
        QLatin1String("0"))
        ui.btnSendCmd->hide();

    ui.btnShowHistory->setChecked(true);
    connect(ui.btnShowHistory, &QAbstractButton::clicked, this,
            [this](bool on) { m_ui->widgetImageView->setImageWallVisible(on); });
    // Result output starts on: the button is checked and the tab created before the click handler
    // is connected, so the two agree from the start.
    ui.btnResultOutput->setChecked(true);
    showResultOutput(true);
    connect(ui.btnResultOutput, &QAbstractButton::clicked, this, [this](bool on) { showResultOutput(on); });

    // Tab close requests are routed through OnTabCloseRequested rather than removing tabs here.
    connect(ui.tabWidget, &QTabWidget::tabCloseRequested, this, &VisionEditFrame::OnTabCloseRequested);
    // Resetting the statistics zeroes both counters that handleRunData reports.
    connect(ui.widgetResultStatics, &ResultStaticsWidget::reset, this, [this] {
        m_resultCount = 0;
        m_failedCount = 0;
        m_ui->widgetResultStatics->setResult(-1, 0, 0);
    });
    // Barcodes parsed for OnBarcodeReceived arrive here and are appended to the result tab if it
    // is open.
    connect(&m_barcodeParse, &BarcodeParse::onSignalShowBarcodeInfo, this, [this](STRUCT_BARCODE_INFO &info) {
        if (m_resultOutput)
            m_resultOutput->append(info.byteData);
    });

    m_solutionEdit = new SolutionEditFrame(this);
    ui.stackedWidgetEdit->addWidget(m_solutionEdit);
    ui.stackedWidgetEdit->setCurrentWidget(m_solutionEdit);
    // Nothing to run until a solution is loaded and trigger ids are known.
    updateEditState();
}

// ---------------------------------------------------------------------------------------------
// Binding the device

bool VisionEditFrame::setParam(QString deviceId, QVariant param)
{
    // Rebinds the frame to the connector of deviceId; param is ignored. Every signal from the
    // previous connector to this frame is disconnected first, so pushes from two devices never
    // mix.
    Q_UNUSED(param)
    if (m_connector)
        disconnect(m_connector, nullptr, this, nullptr);
    m_connector = ZDLoginedDevicesManage::instance()->connector(deviceId);
    if (m_connector) {
        // For network devices, OnBarcodeReceived runs barcodes through the parser; for other
        // devices it appends the raw bytes.
        m_rawBarcode = m_connector->isNetworkDevice();
        connect(m_connector, &ZDDeviceConnector::messageReceived, this, &VisionEditFrame::OnMessageReceived);
        if (QPointer<ZDVisionSolution> solution = m_connector->visionSolution()) {
            // Each call below may block or run an event loop (message box, dialog, device
            // queries), so the frame can be gone afterwards. self is checked after each call, and
            // a false return means the frame was destroyed.
            QPointer<VisionEditFrame> self(this);
            const QString id = solution->currentSolutionId();
            if (!self)
                return false;
            if (id.isEmpty()) {
                const int answer = NMessageBox::showMessage(translateText(QStringLiteral("#IDS_Tips")),
                                                            translateText(QStringLiteral("#IDS_SolutionEmpty_Tips")),
                                                            QString(), 350);
                if (!self)
                    return false;
                // Answer 1 opens solution management on the stack so a solution can be chosen.
                // Whatever happens there, the current solution is reloaded next.
                if (answer == 1) {
                    SolutionManageDlg manager;
                    manager.exec(m_connector);
                }
            }
            if (!self)
                return false;
            loadCurrentSolution();
            if (!self)
                return false;
        }
    }
    // The image view gets the connector even when it is null.
    m_ui->widgetImageView->setDevice(m_connector);
    return true;
}

bool VisionEditFrame::canLeave()
{
    // Asks only when the solution editor has unsaved edits. Cancel or a destroyed frame keeps the
    // page, and NotSave leaves without saving. Any other answer leaves only if saving succeeds and
    // the frame still exists. The question runs inside runLeaveCheck, together with m_leaveGuard.
    return runLeaveCheck(this, &m_leaveGuard, [this] {
        if (!m_solutionEdit || !m_solutionEdit->hasUnsavedEdits())
            return true;
        QPointer<VisionEditFrame> self(this);
        SaveChangesDlg question(translateText(QStringLiteral("#IDS_SolutionUnsaved_Tips")));
        const int answer = question.exec();
        if (!self || answer == SaveChangesDlg::Cancel)
            return false;
        if (answer == SaveChangesDlg::NotSave)
            return true;
        qDebug() << "VisionEditFrame::canLeave...save";
        // saveEdits runs before self is tested, so either a failed save or a frame destroyed
        // during the save yields false.
        return m_solutionEdit->saveEdits() && self;
    });
}

// Reads the current solution id; an empty id disables the run controls and the editor and returns
// false. Otherwise the statistics title shows the solution name, and the editor takes the
// connector; that result is returned.
bool VisionEditFrame::loadCurrentSolution()
{
    if (!m_connector || !m_connector->visionSolution())
        return false;
    QPointer<VisionEditFrame> self(this);
    QPointer<ZDVisionSolution> solution = m_connector->visionSolution();
    const QString id = solution->currentSolutionId();
    if (!self)
        return false;
    const bool has = !id.isEmpty();
    m_ui->widgetCtrl->setEnabled(has);
    m_solutionEdit->setEnabled(has);
    // !solution catches the solution object being deleted during the id query.
    if (!has || !solution)
        return false;
    const QString name = solution->currentSolutionName();
    if (!self)
        return false;
    m_ui->widgetResultStatics->setTitle(name);
    return m_solutionEdit->setConnector(m_connector);
}

// ---------------------------------------------------------------------------------------------
// Toolbar, tab area and gating

void VisionEditFrame::OnToolBarBtnClicked()
{
    // Without a connector no toolbar action runs, not even the way back to the main page.
    if (!m_connector)
        return;
    auto *button = qobject_cast<QAbstractButton *>(sender());
    if (!button)
        return;
    const QString name = button->objectName();
    qDebug() << "VisionEditFrame::OnToolBarBtnClicked()..." << name;
    if (name == QLatin1String("Id_Btn_MainPage")) {
        // Leaving goes through canLeave first, so unsaved solution edits can stop it.
        if (!canLeave() || !::mainFrame)
            return;
        // The shell's slot, called by name: this library sits below the shell.
        QMetaObject::invokeMethod(::mainFrame, "showPanel", Qt::DirectConnection, Q_ARG(MainFramePanel, MainPanel),
                                  Q_ARG(QString, QString()), Q_ARG(QVariant, QVariant()));
        return;
    }
    // Only the two remaining toolbar names get past this point, and both are refused with a toast
    // while a solution is running.
    const bool manage = name == QLatin1String("Id_Btn_SolutionManage");
    if (!manage && name != QLatin1String("Id_Btn_DeviceSettings"))
        return;
    if (isRunning()) {
        ToastLabel::showToast(this, translateText(QStringLiteral("#IDS_ExitSolutionRunning_Tips")), 3000, 12, -1, -1);
        return;
    }
    QPointer<VisionEditFrame> self(this);
    if (manage) {
        auto *manager = new SolutionManageDlg(nullptr);
        manager->exec(m_connector);
        QString currentId;
        // checkCurrentSolutionChanged is asked only if the frame survived the dialog; otherwise
        // changed stays false.
        const bool changed = self && manager->checkCurrentSolutionChanged(currentId);
        delete manager;
        if (!self || !changed)
            return;
        // A different current solution makes the old images and results stale, so both are cleared
        // before the new solution is loaded.
        m_ui->widgetImageView->clearView();
        if (m_resultOutput)
            m_resultOutput->clear();
        loadCurrentSolution();
    } else {
        // Device settings open modally with the same connector and are deleted once exec returns.
        auto *settings = new DeviceSettingsDlg(nullptr);
        settings->setConnector(m_connector);
        settings->exec();
        delete settings;
    }
}

void VisionEditFrame::OnTabCloseRequested(int index)
{
    // Only the result output tab is handled. Clicking its button unchecks it, and that button's
    // clicked handler calls showResultOutput(false), which removes the tab.
    if (m_resultOutput && m_ui->tabWidget->widget(index) == m_resultOutput)
        m_ui->btnResultOutput->click();
}

void VisionEditFrame::showResultOutput(bool on)
{
    // Turning output on creates the tab once and clears it every time. Turning it off removes the
    // tab and deletes the widget, so m_resultOutput is null while output is off, and every other
    // use checks it for null.
    if (on) {
        if (!m_resultOutput) {
            m_resultOutput = new VisionResultOutput(this);
            m_resultOutput->setShowTime(true);
            m_resultOutput->setOptionsVisible(false, true);
            m_ui->tabWidget->addTab(m_resultOutput, translateText(QStringLiteral("#IDS_ResultOutput")));
        }
        m_resultOutput->clear();
        m_ui->tabWidget->setCurrentWidget(m_resultOutput);
    } else if (m_resultOutput) {
        m_ui->tabWidget->removeTab(m_ui->tabWidget->indexOf(m_resultOutput));
        delete m_resultOutput;
        m_resultOutput = nullptr;
    }
    applyDockedRule();
}

void VisionEditFrame::applyDockedRule()
{
    // Acts only on the preview page: the docked area shows while any tab exists and hides once the
    // last tab is removed.
    if (m_ui->stackedWidget->currentWidget() == m_ui->pagePreview)
        m_ui->widgetDocked->setVisible(m_ui->tabWidget->count() > 0);
}

QAbstractButton *VisionEditFrame::solutionManageButton() const
{
    // Found by the object name set from kVisionToolbar; returns null before buildToolbarPage has
    // run.
    return m_toolbarPage ? m_toolbarPage->findChild<QToolButton *>(QStringLiteral("Id_Btn_SolutionManage")) : nullptr;
}

void VisionEditFrame::updateEditState()
{
    // Solution management and the run row are locked while a workflow is being edited or the
    // solution has unsaved changes; the run row also needs at least one trigger id. Example: with
    // editing false and changed false but an empty trigger list, manage is enabled and the run row
    // disabled.
    const bool editable = !m_workflowEditing && !m_solutionChanged;
    if (QAbstractButton *manage = solutionManageButton())
        manage->setEnabled(editable);
    m_ui->widgetCtrl->setEnabled(editable && m_ui->cbxTriggerId->count() > 0);
    for (PushButtonEx *b : m_ui->widgetCtrl->findChildren<PushButtonEx *>())
        b->refreshIcon();
}

void VisionEditFrame::setSolutionChanged(bool changed)
{
    m_solutionChanged = changed;
    updateEditState();
}

void VisionEditFrame::setWorkflowEditing(bool editing)
{
    m_workflowEditing = editing;
    updateEditState();
}

void VisionEditFrame::setTriggerIds(const QStringList &ids)
{
    // Keeps the current choice when it is still offered. With T2 selected, new ids T1,T2 select
    // index 1, while new ids T3 fall back to index 0.
    const QString current = m_ui->cbxTriggerId->currentText();
    m_ui->cbxTriggerId->clear();
    if (!ids.isEmpty()) {
        m_ui->cbxTriggerId->addItems(ids);
        const int at = ids.indexOf(current);
        m_ui->cbxTriggerId->setCurrentIndex(at >= 0 ? at : 0);
    }
    // Also runs for an empty list, which disables the run row.
    updateEditState();
}

// ---------------------------------------------------------------------------------------------
// Run control

void VisionEditFrame::on_btnRunOnce_clicked()
{
    // Both run buttons are disabled during the blocking call so it cannot be started twice, and
    // they are re-enabled only if the frame survived. ModeOnce leaves the running state unchanged.
    qDebug() << "VisionEditFrame::on_btnRunOnce_clicked()...start...";
    if (!m_connector || !m_connector->visionSolution())
        return;
    m_ui->btnRunOnce->setEnabled(false);
    m_ui->btnRun->setEnabled(false);
    QPointer<VisionEditFrame> self(this);
    const bool ok = m_connector->visionSolution()->runSolution(ZDVisionSolution::ModeOnce, m_ui->cbxTriggerId->currentText());
    if (!self)
        return;
    m_ui->btnRunOnce->setEnabled(true);
    m_ui->btnRun->setEnabled(true);
    if (!ok)
        toastOverMain(QStringLiteral("#IDS_ExecuteCmd_Failed"));
    qDebug() << "VisionEditFrame::on_btnRunOnce_clicked()...end...";
}

void VisionEditFrame::on_btnRun_clicked()
{
    qDebug() << "VisionEditFrame::on_btnRun_clicked()...start...";
    if (!m_connector || !m_connector->visionSolution())
        return;
    m_ui->btnRunOnce->setEnabled(false);
    m_ui->btnRun->setEnabled(false);
    QPointer<VisionEditFrame> self(this);
    // Starts continuous running with the selected trigger id. Success switches to the running
    // state; failure shows a toast and stays stopped.
    const bool ok = m_connector->visionSolution()->runSolution(ZDVisionSolution::ModeStart, m_ui->cbxTriggerId->currentText());
    if (!self)
        return;
    m_ui->btnRunOnce->setEnabled(true);
    m_ui->btnRun->setEnabled(true);
    if (ok) {
        setRunning(true);
        qDebug() << "VisionEditFrame::on_btnRun_clicked()...end...";
    } else {
        toastOverMain(QStringLiteral("#IDS_ExecuteCmd_Failed"));
        setRunning(false);
    }
}

void VisionEditFrame::on_btnStop_clicked()
{
    qDebug() << "VisionEditFrame::on_btnStop_clicked()...start...";
    if (!m_connector || !m_connector->visionSolution())
        return;
    // Stop is disabled and a waiting widget shown for all attempts. openWaiting records this so
    // the destructor can close the widget if the frame goes mid-stop.
    m_ui->btnStop->setEnabled(false);
    openWaiting(QStringLiteral("#IDS_SendStopCmd_Tips"));
    QPointer<VisionEditFrame> self(this);
    QPointer<ZDVisionSolution> solution = m_connector->visionSolution();
    bool acked = solution->runSolution(ZDVisionSolution::ModeStop, QString());
    if (!self)
        return;
    // Retries while there is no acknowledgement: attempts 1 to 3 after the first, with a 50 ms
    // wait after each failed retry. It breaks early if the solution object disappears and returns
    // at once if the frame is gone.
    for (int retry = 1; !acked && retry <= kStopRetries; ++retry) {
        qDebug() << "VisionEditFrame::on_btnStop_clicked()...doRun...retry..." << retry;
        if (!solution)
            break;
        acked = solution->runSolution(ZDVisionSolution::ModeStop, QString());
        if (!self)
            return;
        if (!acked)
            QThread::msleep(50);
    }
    closeWaiting();
    m_ui->btnStop->setEnabled(true);
    if (acked) {
        setRunning(false);
        qDebug() << "VisionEditFrame::on_btnStop_clicked()...end...";
    } else {
        toastOverMain(QStringLiteral("#IDS_ExecuteCmd_Failed"));
        // No acknowledgement after all attempts means the camera may still be running, so the
        // running state is kept.
        setRunning(true);
    }
}

void VisionEditFrame::setRunning(bool running)
{
    // Running locks solution management and the editor and swaps Run for Stop; updateEditState is
    // not consulted here.
    if (QAbstractButton *manage = solutionManageButton())
        manage->setEnabled(!running);
    m_solutionEdit->setEnabled(!running);
    m_ui->btnRunOnce->setEnabled(!running);
    m_ui->btnRun->setVisible(!running);
    m_ui->btnStop->setVisible(running);
    for (PushButtonEx *b : {m_ui->btnRunOnce, m_ui->btnRun, m_ui->btnStop})
        b->refreshIcon();
}

void VisionEditFrame::openWaiting(const QString &text)
{
    // The flag mirrors whether this frame's waiting widget is up, and the destructor reads it.
    m_waitingOpen = true;
    showWaitingDlg(translateText(text));
}

void VisionEditFrame::closeWaiting()
{
    // Cleared together with closing, so the destructor does not close the widget a second time.
    m_waitingOpen = false;
    closeWaitingDlg();
}

// ---------------------------------------------------------------------------------------------
// Images from the camera

bool VisionEditFrame::requestImage(bool realTime, QByteArray &image, QString &type)
{
    // Both image kinds send the same RUNQTR command over protocol 7E07 with the compact JSON
    // payload {"imgType":"bmp"}; who only names the caller in the logs.
    const QString who =
        realTime ? QStringLiteral("VisionEditFrame::getRealTimeImage()") : QStringLiteral("VisionEditFrame::getCachedImage()");
    if (!m_connector)
        return false;
    QJsonObject request;
    request.insert(QStringLiteral("imgType"), QStringLiteral("bmp"));
    const QByteArray payload = QJsonDocument(request).toJson(QJsonDocument::Compact);
    QPointer<VisionEditFrame> self(this);
    QByteArray reply;
    int error = 0;
    const EDataResult result =
        m_connector->sendCmd(Protocol_7E07, QStringLiteral("RUNQTR"), reply, payload, &error, kRunQtrTimeoutMs);
    // Anything other than an ACK, or the frame vanishing during a wait of up to kRunQtrTimeoutMs,
    // counts as failure.
    if (!self || result != DataResult_ACK) {
        qWarning().noquote() << who + QStringLiteral("...RUNQTR fail!!!");
        return false;
    }
    qDebug().noquote() << who + QStringLiteral("...") << edgeBytes(reply);
    // The reply is a block of named fields. imgData is required; imgType is optional, and when it
    // is absent type stays as the caller passed it.
    const QMap<QString, QByteArray> fields = parseNamedFields(reply);
    if (!fields.contains(QStringLiteral("imgData"))) {
        qWarning().noquote() << who + QStringLiteral("...no imgData");
        return false;
    }
    image = fields.value(QStringLiteral("imgData"));
    if (fields.contains(QStringLiteral("imgType")))
        type = QString::fromUtf8(fields.value(QStringLiteral("imgType")));
    qDebug().noquote() << who + QStringLiteral("...imgData...") << type << edgeBytes(image);
    // An ACK with an empty imgData still reports failure.
    return !image.isEmpty();
}

bool VisionEditFrame::getCachedImage(QByteArray &image, QString &type)
{
    return requestImage(false, image, type);
}

bool VisionEditFrame::getRealTimeImage(QByteArray &image, QString &type)
{
    // Only while a workflow editor with a camera node is open; its text is not sent: the
    // request is the same as for the cached image.
    const QString text = m_solutionEdit ? m_solutionEdit->cameraSolutionText() : QString();
    qDebug() << "VisionEditFrame::getRealTimeImage..." << text;
    if (text.isEmpty())
        return false;
    return requestImage(true, image, type);
}

// Shows a waiting widget, fetches the cached or real-time image and puts it into the view with no
// position data; a failed fetch shows a toast instead. Returns true only when a non-empty image
// was shown. If the frame is destroyed during the request, it returns false without touching
// members, and the destructor then closes the waiting widget.
bool VisionEditFrame::fetchImage(bool realTime)
{
    if (!m_connector)
        return false;
    openWaiting(QStringLiteral("#IDS_GetImage_ing"));
    QPointer<VisionEditFrame> self(this);
    QByteArray image;
    QString type;
    const bool got = realTime ? getRealTimeImage(image, type) : getCachedImage(image, type);
    if (!self)
        return false;
    bool shown = false;
    if (got) {
        m_ui->widgetImageView->appendImage(type, image, QByteArray(), -1);
        shown = !image.isEmpty();
    } else {
        toastOverMain(QStringLiteral("#IDS_GetImage_Failed"));
    }
    closeWaiting();
    return shown;
}

// ---------------------------------------------------------------------------------------------
// Result pushes

void VisionEditFrame::OnMessageReceived(QByteArray frame)
{
    qDebug() << "VisionEditFrame::OnMessageReceived..." << frame.left(30) << frame.size();
    int offset = 0, length = 0;
    // RUNDAT pushes with an ACK status take the fast path; every other frame is parsed in full.
    if (runDataSpan(frame, &offset, &length)) {
        // Read in place: the fields are copied out of it, nothing keeps the block itself.
        handleRunData(QByteArray::fromRawData(frame.constData() + offset, length));
        return;
    }
    // Only valid reply frames whose RUNDAT tag resolves to an ACK under protocol 7E08 reach
    // handleRunData; everything else is dropped silently.
    ZDDataStreamParser parser(frame, DataType_Reply);
    if (!parser.isValid())
        return;
    QByteArray data;
    if (ZDGetDataStreamResult(parser.getTagList(), QStringLiteral("RUNDAT"), data, QString(), Protocol_7E08) !=
        DataResult_ACK)
        return;
    handleRunData(data);
}

bool VisionEditFrame::handleRunData(const QByteArray &block)
{
    // Every push counts as a result, whatever it holds, and setResult gets the updated totals.
    ++m_resultCount;
    m_ui->widgetResultStatics->setResult(1, m_resultCount, m_failedCount);
    // Every field is optional. JsonResult goes to the result tab if it is open, OutputImg with
    // imgType and OutputPos goes to the image view, and OutputSettings decides whether the image
    // is saved. The method returns true on every path.
    const QMap<QString, QByteArray> fields = parseNamedFields(block);
    if (fields.contains(QStringLiteral("JsonResult")) && m_resultOutput)
        m_resultOutput->append(fields.value(QStringLiteral("JsonResult")));
    if (!fields.contains(QStringLiteral("OutputImg")))
        return true;
    const QByteArray image = fields.value(QStringLiteral("OutputImg"));
    const QString type = QString::fromUtf8(fields.value(QStringLiteral("imgType")));
    m_ui->widgetImageView->appendImage(type, image, fields.value(QStringLiteral("OutputPos")), pushState());
    if (!fields.contains(QStringLiteral("OutputSettings")))
        return true;
    const QJsonObject settings = parseJsonObject(fields.value(QStringLiteral("OutputSettings")));
    // Saving needs OutputSettings to be a non-empty JSON object whose ImgSave is the string "1".
    // ImgType picks the format, and BMP is used when it is absent.
    if (settings.isEmpty() || settings.value(QStringLiteral("ImgSave")).toString() != QLatin1String("1"))
        return true;
    // The saver is created on the first image that asks to be saved. If creation fails, that image
    // is not saved and the next such push tries again.
    if (!m_imageSaver)
        ensureImageSaver();
    if (m_imageSaver) {
        const QString format = settings.contains(QStringLiteral("ImgType"))
                                   ? settings.value(QStringLiteral("ImgType")).toString()
                                   : QStringLiteral("BMP");
        m_imageSaver->saveImage(image, format, QString(), QString(), QString());
    }
    return true;
}

bool VisionEditFrame::ensureImageSaver()
{
    // Returns false both when a saver already exists and when none can be made; handleRunData
    // tests m_imageSaver rather than this result.
    if (m_imageSaver || !m_connector)
        return false;
    // The folder is keyed by the serial number the device reports, or by its device id when that
    // is empty.
    QString key = m_connector->infoValue(QStringLiteral("Serial Number"));
    if (key.isEmpty())
        key = m_connector->deviceId();
    const QString folder = ZDConfig::instance()->imageSavePath(key);
    if (folder.isEmpty())
        return false;
    m_imageSaver = new DeviceImageSaver;
    m_imageSaver->setSaveDir(folder);
    // The disk checker is made once per frame and watches the first folder used; a full disk shows
    // a toast.
    if (!m_diskChecker) {
        m_diskChecker = new DiskChecker(this);
        connect(m_diskChecker, &DiskChecker::diskFulled, this,
                [] { toastOverMain(QStringLiteral("#IDS_DiskFull_Warming")); });
        m_diskChecker->startChecking(folder);
    }
    return true;
}

void VisionEditFrame::OnBarcodeReceived(QByteArray data)
{
    // Dropped while the result tab is closed, so barcodes are shown only while it is open.
    qDebug() << "VisionEditFrame::OnBarcodeReceived..." << data.left(30) << data.size();
    if (!m_resultOutput)
        return;
    // Network devices go through the parser, whose signal appends the result (see initFrame);
    // other devices have their raw bytes appended directly.
    if (m_rawBarcode)
        m_barcodeParse.parse(data);
    else
        m_resultOutput->append(data);
}

// ---------------------------------------------------------------------------------------------
// Template image

void VisionEditFrame::setTemplateImage(const QVariant &resourceInfo)
{
    // Shows the template image of the resource described by resourceInfo as the wall's benchmark
    // image. A null or unparsable description sets an empty path, and a cached bmp is used at
    // once. Otherwise a GetTemplateTask fetches the image while a waiting widget is shown.
    qDebug() << "VisionEditFrame::setTemplateImage..." << QThread::currentThreadId();
    if (!m_connector)
        return;
    QPointer<ZDVisionResource> resource = m_connector->visionResource<ZDVisionResource>();
    VisionImageWall *wall = m_ui->widgetImageView->imageWall();
    if (!resource || !wall)
        return;
    VisionResInfo info;
    QString groupUuid;
    if (resourceInfo.isNull() || !ZDVisionResource::resInfoFromJson(resourceInfo.toString(), info, groupUuid)) {
        wall->setBenchMarkImage(QString());
        return;
    }
    const QString cached = resource->templateCacheFile(info.uuid, false, QStringLiteral("bmp"));
    if (!cached.isEmpty()) {
        wall->setBenchMarkImage(cached);
        return;
    }
    openWaiting(QStringLiteral("#IDS_GetTemplateImage_ing"));
    auto *task = new GetTemplateTask(resource, groupUuid, info.uuid, false);
    // The lambda is tied to this frame as context, so it is not called after the frame is
    // destroyed.
    connect(task, &GetTemplateTask::onResult, this,
            [this, resource](bool success, const QString &group, const QString &uuid) {
                qDebug() << "VisionEditFrame::addTemplateImage...requestImage..." << success << group << uuid
                         << QThread::currentThreadId();
                closeWaiting();
                // A failed fetch or a deleted resource yields the same empty path used above for
                // an invalid description; on success the newly cached file is read.
                const QString path = success && resource ? resource->templateCacheFile(uuid, false, QStringLiteral("bmp"))
                                                         : QString();
                if (VisionImageWall *w = m_ui->widgetImageView->imageWall())
                    w->setBenchMarkImage(path);
            });
    resource->addTask(task);
}

void VisionEditFrame::setTemplateShown(bool shown)
{
    // Changes visibility only; the benchmark image stays set.
    if (VisionImageWall *wall = m_ui->widgetImageView->imageWall())
        wall->setBenchMarkVisible(shown);
}

void VisionEditFrame::resetTemplate()
{
    // Hides the benchmark and resets its image item if one exists.
    if (VisionImageWall *wall = m_ui->widgetImageView->imageWall()) {
        wall->setBenchMarkVisible(false);
        if (wall->benchMarkImage())
            wall->benchMarkImage()->reset();
    }
}
