/*
 * Hosts the solution editor: two pages, workflow management (key 0) and output configuration (key
 * 1), switched by two exclusive tab buttons, with export and result display tools and a
 * Restore/Save bar. setConnector hands the connector to every page, then fetchSolution reads the
 * current solution's XML and gives each page the root child element named by its elementName.
 * Saving reverses this: buildSolutionXml gathers each page's element under an empty solution root,
 * and saveSolution sends it to the camera. Page edits raise pageValueChanged, after which
 * checkSolutionChanged shows the bar and flags the vision frame.
 */
#include "SolutionEditFrame.h"

#include "OutputConfig.h"
#include "WorkflowManage.h"

#include "ZDXml.h"
#include "base/ZDI18nUtil.h"
#include "device/ZDDeviceConnector.h"
#include "vision/ZDSolutionDocument.h"
#include "vision/ZDVisionSolution.h"
#include "visioneditor/frame/VisionEditFrame.h"
#include "visioneditor/solution/ResultDisplayDlg.h"
#include "visioneditor/workflow/WFEditFrame.h"
#include "visionview/VisionImageWidget.h"
#include "widgets/GuiHelpers.h"
#include "widgets/MainFrameHandle.h"
#include "widgets/StyleConstants.h"

#include <QButtonGroup>
#include <QDebug>
#include <QDomDocument>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QTextStream>
#include <QVBoxLayout>

namespace {

SolutionEditFrame *&editorSlot()
{
    // Holds the most recently constructed frame, read through instance().
    static SolutionEditFrame *editor = nullptr;
    return editor;
}

} // namespace

void SolutionEditFrameUi::setupUi(QWidget *frame)
{
    frame->setObjectName(QStringLiteral("SolutionEditFrame"));
    frame->setFixedWidth(434);
    auto *rootLayout = new QVBoxLayout(frame);
    rootLayout->setContentsMargins(0, 0, 0, 0);
    rootLayout->setSpacing(0);
    stackedWidget = new QStackedWidget(frame);
    stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    rootLayout->addWidget(stackedWidget);

    pageEdit = new QWidget();
    pageEdit->setObjectName(QStringLiteral("pageEdit"));
    pageEdit->setStyleSheet(QStringLiteral(".QWidget{background-color:#f0f0f0; border-radius:8px;}"));
    auto *pageLayout = new QVBoxLayout(pageEdit);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    widgetEdit = new QWidget(pageEdit);
    widgetEdit->setObjectName(QStringLiteral("widgetEdit"));
    pageLayout->addWidget(widgetEdit);
    auto *editLayout = new QVBoxLayout(widgetEdit);
    editLayout->setContentsMargins(0, 0, 0, 0);
    editLayout->setSpacing(0);

    widgetTop = new QWidget(widgetEdit);
    widgetTop->setObjectName(QStringLiteral("widgetTop"));
    auto *topLayout = new QVBoxLayout(widgetTop);
    topLayout->setSpacing(8);
    topLayout->setContentsMargins(0, 0, 0, 8);
    widgetTitle = new QWidget(widgetTop);
    widgetTitle->setObjectName(QStringLiteral("widgetTitle"));
    widgetTitle->setFixedHeight(45);
    auto *titleLayout = new QHBoxLayout(widgetTitle);
    titleLayout->setSpacing(8);
    titleLayout->setContentsMargins(0, 0, 0, 1);
    btnWorkflowManage = new QPushButton(widgetTitle);
    btnWorkflowManage->setObjectName(QStringLiteral("btnWorkflowManage"));
    btnOutputConfig = new QPushButton(widgetTitle);
    btnOutputConfig->setObjectName(QStringLiteral("btnOutputConfig"));
    auto *group = new QButtonGroup(widgetTitle);
    group->setExclusive(true);
    // The buttons are both auto-exclusive and in an exclusive group, so exactly one tab stays
    // checked once any has been clicked.
    for (QPushButton *b : {btnWorkflowManage, btnOutputConfig}) {
        b->setCheckable(true);
        b->setAutoExclusive(true);
        group->addButton(b);
        titleLayout->addWidget(b);
    }
    titleLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    widgetTools = new QWidget(widgetTitle);
    widgetTools->setObjectName(QStringLiteral("widgetTools"));
    auto *toolsLayout = new QHBoxLayout(widgetTools);
    toolsLayout->setSpacing(10);
    toolsLayout->setContentsMargins(0, 0, 9, 0);
    btnResultDisplay = new QPushButton(widgetTools);
    btnResultDisplay->setObjectName(QStringLiteral("btnResultDisplay"));
    btnResultDisplay->setFixedSize(24, 24);
    toolsLayout->addWidget(btnResultDisplay);
    btnExport = new QPushButton(widgetTools);
    btnExport->setObjectName(QStringLiteral("btnExport"));
    btnExport->setFixedSize(24, 24);
    toolsLayout->addWidget(btnExport);
    titleLayout->addWidget(widgetTools);
    topLayout->addWidget(widgetTitle);
    editLayout->addWidget(widgetTop);

    widgetCenter = new QWidget(widgetEdit);
    widgetCenter->setObjectName(QStringLiteral("widgetCenter"));
    auto *centerLayout = new QVBoxLayout(widgetCenter);
    centerLayout->setContentsMargins(0, 0, 0, 0);
    stackedWidgetEdit = new QStackedWidget(widgetCenter);
    stackedWidgetEdit->setObjectName(QStringLiteral("stackedWidgetEdit"));
    centerLayout->addWidget(stackedWidgetEdit);
    // Stretch factor 1 gives the page stack all spare height between the title and the bottom bar.
    editLayout->addWidget(widgetCenter, 1);

    widgetBottom = new QWidget(widgetEdit);
    widgetBottom->setObjectName(QStringLiteral("widgetBottom"));
    widgetBottom->setFixedHeight(40);
    auto *bottomLayout = new QHBoxLayout(widgetBottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    btnRestore = new QPushButton(widgetBottom);
    btnRestore->setObjectName(QStringLiteral("btnRestore"));
    btnSave = new QPushButton(widgetBottom);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    bottomLayout->addWidget(btnRestore);
    bottomLayout->addWidget(btnSave);
    editLayout->addWidget(widgetBottom);

    stackedWidget->addWidget(pageEdit);
    stackedWidget->setCurrentWidget(pageEdit);
}

SolutionEditFrame::SolutionEditFrame(QWidget *parent)
    : EditNavFrame(parent)
    , m_ui(new SolutionEditFrameUi)
{
    // Registered before anything else runs, so instance() already returns this frame while it is
    // being built.
    editorSlot() = this;
    SolutionEditFrameUi &ui = *m_ui;
    ui.setupUi(this);

    setStyleSheet(QStringLiteral("QPushButton,QLabel{font-size:14px;}"));
    ui.widgetTitle->setStyleSheet(QStringLiteral(
        "QWidget#widgetTitle{border-radius:0px; border-bottom-width:1px; border-bottom-style:solid; "
        "border-color:#d9d9d9;}QPushButton{font-size:14px; background-color:transparent; border-radius:0px; "
        "border:0px solid #0c3484; color:#000000;}QPushButton:checked{font-weight:bold; color:#0c3484; "
        "border-bottom-width:2px;}"));
    ui.widgetTools->setStyleSheet(GrayHoverOutlineStyle);
    ui.btnWorkflowManage->setText(translateText(QStringLiteral("#IDS_Step_WorkflowManage")));
    ui.btnOutputConfig->setText(translateText(QStringLiteral("#IDS_Step_OutputConfig")));
    // English captions get wider minimum widths for the tab buttons.
    if (isLanguage(QStringLiteral("en"))) {
        ui.btnWorkflowManage->setMinimumWidth(140);
        ui.btnOutputConfig->setMinimumWidth(170);
    }
    setButtonImages(ui.btnResultDisplay, IconStateButtonStyle, QStringLiteral(":/res/images/icon_resultdisplay.svg"),
                    QStringLiteral(":/res/images/icon_resultdisplay_hover.svg"),
                    translateText(QStringLiteral("#IDS_ResultDisplay")),
                    QStringLiteral(":/res/images/icon_resultdisplay_disable.svg"));
    // Hidden, but its click handler stays connected.
    ui.btnResultDisplay->hide();
    setButtonImages(ui.btnExport, IconStateButtonStyle, QStringLiteral(":/res/images/icon_export.svg"),
                    QStringLiteral(":/res/images/icon_export_hover.svg"),
                    translateText(QStringLiteral("#IDS_ExportToLocal")),
                    QStringLiteral(":/res/images/icon_export_disable.svg"));
    ui.btnRestore->setText(translateText(QStringLiteral("#IDS_DontChange")));
    ui.btnRestore->setStyleSheet(GrayButtonStyle);
    ui.btnSave->setText(translateText(QStringLiteral("#IDS_SaveToDevice")));
    ui.btnSave->setStyleSheet(PrimaryButtonStyle);
    // The Restore/Save bar appears only when checkSolutionChanged finds a change.
    ui.widgetBottom->hide();

    connect(ui.btnResultDisplay, &QPushButton::clicked, this, &SolutionEditFrame::OnResultDisplayBtnClicked);
    connect(ui.btnExport, &QPushButton::clicked, this, &SolutionEditFrame::doExportSolution);
    connect(ui.btnRestore, &QPushButton::clicked, this, &SolutionEditFrame::doRestoreSolution);
    connect(ui.btnSave, &QPushButton::clicked, this, &SolutionEditFrame::doSaveSolution);
    connect(ui.btnWorkflowManage, &QPushButton::clicked, this, &SolutionEditFrame::OnChangePageBtnClicked);
    connect(ui.btnOutputConfig, &QPushButton::clicked, this, &SolutionEditFrame::OnChangePageBtnClicked);

    setStacks(ui.stackedWidgetEdit, ui.stackedWidget);
    auto *workflows = new WorkflowManage(this);
    connect(workflows, &EditNavPage::pageValueChanged, this, &SolutionEditFrame::checkSolutionChanged);
    addPage(workflows);
    // Both pages report edits to the same check, which re-reads the state of every page.
    auto *outputs = new OutputConfig(this);
    connect(outputs, &EditNavPage::pageValueChanged, this, &SolutionEditFrame::checkSolutionChanged);
    addPage(outputs);
}

SolutionEditFrame::~SolutionEditFrame()
{
    qDebug() << "SolutionEditFrame::~SolutionEditFrame()...";
    if (editorSlot() == this)
        editorSlot() = nullptr;
    delete m_ui;
}

SolutionEditFrame *SolutionEditFrame::instance()
{
    return editorSlot();
}

WorkflowManage *SolutionEditFrame::workflowPage() const
{
    return qobject_cast<WorkflowManage *>(pageByKey(0));
}

OutputConfig *SolutionEditFrame::outputPage() const
{
    return qobject_cast<OutputConfig *>(pageByKey(1));
}

QString SolutionEditFrame::cameraSolutionText() const
{
    WorkflowManage *page = workflowPage();
    return page ? page->cameraSolutionText() : QString();
}

WFEditFrame *SolutionEditFrame::workflowEditor() const
{
    return qobject_cast<WFEditFrame *>(findPopupPanel(QStringLiteral("WFEditFrame")));
}

bool SolutionEditFrame::hasUnsavedEdits()
{
    WFEditFrame *editor = workflowEditor();
    // Counts the open workflow editor's pending pages, this frame's pages, and a save the camera
    // refused.
    return (editor && editor->pagesChanged()) || pagesChanged() || m_saveFailed;
}

bool SolutionEditFrame::saveEdits()
{
    // The save can destroy this frame. self turns null then, and false is returned before any
    // member is touched.
    QPointer<SolutionEditFrame> self(this);
    m_savingToLeave = true;
    WFEditFrame *editor = workflowEditor();
    // When the workflow editor has changes, only its save runs here. Otherwise this frame saves
    // the solution.
    if (editor && editor->pagesChanged())
        editor->saveEdits();
    else
        doSaveSolution();
    if (!self)
        return false;
    m_savingToLeave = false;
    // True only if nothing is left unsaved after the attempt.
    return !hasUnsavedEdits();
}

void SolutionEditFrame::tellSaveResult(const char *key)
{
    const QString text = translateText(QLatin1String(key));
    // Saved on the way out, the frame goes with its panel right after: a toast over it would
    // go with it, unseen.
    if (m_savingToLeave)
        showToast(text, 3000, 12);
    else
        showToastTip(this, text);
}

QPointer<ZDDeviceResource> SolutionEditFrame::deviceResource() const
{
    return m_connector ? m_connector->deviceResource() : QPointer<ZDDeviceResource>();
}

bool SolutionEditFrame::setConnector(QPointer<ZDDeviceConnector> connector)
{
    // A null connector is refused and the old one is kept.
    if (!connector)
        return false;
    m_connector = connector;
    for (EditNavPage *page : qAsConst(m_pages))
        page->setConnector(connector);
    // Every page gets the connector before the first page is shown and the solution is fetched.
    switchToPageByKey(0, true);
    fetchSolution();
    return true;
}

bool SolutionEditFrame::fetchSolution()
{
    if (!m_connector)
        return false;
    // The changed flag and the bar are cleared first, even if the fetch then fails.
    if (VisionEditFrame *vision = VisionEditFrame::instance())
        vision->setSolutionChanged(false);
    m_ui->widgetBottom->hide();
    QPointer<ZDVisionSolution> solution = m_connector->visionSolution();
    if (!solution)
        return false;
    QPointer<SolutionEditFrame> self(this);
    const QString name = solution->currentSolutionName();
    // The frame and the solution are checked again after each call into the solution, because
    // either may be gone when the call returns.
    if (!self || !solution)
        return false;
    m_solutionName = name;
    const QString id = solution->currentSolutionId(false);
    if (!self || !solution)
        return false;
    const QString xml = solution->solutionData(id);
    if (!self)
        return false;
    // What the camera holds replaces every edit, saved or not.
    m_saveFailed = false;
    loadSolution(xml);
    refreshTriggerIds();
    return true;
}

bool SolutionEditFrame::loadSolution(const QString &xml)
{
    // Maps each root child's tag to its text. If the XML does not parse or is not a valid
    // solution, the map stays empty and every page is loaded with an empty string.
    QMap<QString, QString> elements;
    QDomDocument doc;
    if (ZDXml::setContent(doc, xml) && ZDSolution_IsValid(doc)) {
        for (QDomNode n = doc.documentElement().firstChild(); !n.isNull(); n = n.nextSibling()) {
            if (!n.isElement())
                continue;
            QString text;
            QTextStream stream(&text);
            n.save(stream, 4);
            stream.flush();
            // With a repeated tag, the later element wins.
            elements.insert(n.toElement().tagName(), text);
        }
    }
    for (EditNavPage *page : qAsConst(m_pages))
        page->loadXml(elements.value(page->elementName()), QVariant());
    // Returns true in every case, whatever the pages do with their text.
    return true;
}

// Returns -1 when a page is invalid, 0 when a page's saveXml fails, and 1 otherwise. It stops at
// the first page that fails. A page text that does not parse is silently left out and still counts
// as 1.
int SolutionEditFrame::buildSolutionXml(QString &xml)
{
    QDomDocument doc;
    ZDSolution_MakeEmpty(doc);
    QDomElement root = doc.documentElement();
    for (EditNavPage *page : qAsConst(m_pages)) {
        if (!page->isValid())
            return -1;
        QString text;
        if (!page->saveXml(text, QVariant()))
            return 0;
        QDomDocument part;
        if (ZDXml::setContent(part, text))
            root.appendChild(doc.importNode(part.documentElement(), true));
    }
    xml = doc.toString(1);
    return 1;
}

int SolutionEditFrame::saveSolution(const QString &solutionId)
{
    if (!m_connector)
        return 0;
    QString xml;
    const int built = buildSolutionXml(xml);
    // An invalid page ends the save before the waiting dialog appears.
    if (built == -1)
        return -1;
    showWaitingDlg(translateText(QStringLiteral("#IDS_SaveSolution_ing")));
    int result = 0;
    QPointer<SolutionEditFrame> self(this);
    // A built result of 0 still shows and closes the waiting dialog but sends nothing, and is
    // reported as 0.
    if (built == 1) {
        QPointer<ZDVisionSolution> solution = m_connector->visionSolution();
        const bool saved = solution && solution->saveSolution(solutionId, xml);
        // A save that succeeded while the frame was destroyed counts as 0.
        result = saved && self ? 1 : 0;
    }
    closeWaitingDlg();
    if (result != 1)
        qDebug() << "SolutionEditFrame::saveSolution...fail..." << solutionId;
    return result;
}

void SolutionEditFrame::doSaveSolution()
{
    qDebug() << "SolutionEditFrame::doSaveSolution...";
    if (!m_connector || !m_connector->visionSolution()) {
        m_saveFailed = true;
        return;
    }
    QPointer<SolutionEditFrame> self(this);
    QPointer<ZDVisionSolution> solution = m_connector->visionSolution();
    const QString id = solution->currentSolutionId(false);
    if (!self)
        return;
    const int result = saveSolution(id);
    // On -1 there is no toast, and m_saveFailed keeps its earlier value.
    if (!self || result == -1)
        return;
    m_saveFailed = result != 1;
    if (result == 1) {
        for (EditNavPage *page : qAsConst(m_pages))
            page->changesSaved();
        if (VisionEditFrame *vision = VisionEditFrame::instance())
            vision->setSolutionChanged(false);
        m_ui->widgetBottom->hide();
        refreshTriggerIds();
        tellSaveResult("#IDS_SaveSolution_Success");
    } else {
        tellSaveResult("#IDS_SaveSolution_Failed");
    }
}

void SolutionEditFrame::doExportSolution()
{
    QString xml;
    const int built = buildSolutionXml(xml);
    // An invalid page returns silently. A page that fails to serialise gets a failure toast and no
    // file dialog.
    if (built == -1)
        return;
    if (built == 0) {
        showToastTip(this, translateText(QStringLiteral("#IDS_ExportSolution_Failed")));
        return;
    }
    // An empty solution name falls back to a fixed file name.
    const QString base = m_solutionName.isEmpty() ? QStringLiteral("VXision") : m_solutionName;
    QPointer<SolutionEditFrame> self(this);
    const QString path = saveTextWithDialog(translateText(QStringLiteral("#IDS_ExportSolution")), xml.toUtf8(), base,
                                            QStringLiteral("Taluvo Vision (*.vx)"), QStringLiteral("vx"), this);
    // An empty path means the dialog was cancelled or nothing was written, so no toast is shown.
    if (!path.isEmpty() && self)
        showToastTip(this, translateText(QStringLiteral("#IDS_ExportSolution_Success")));
}

void SolutionEditFrame::doRestoreSolution()
{
    qDebug() << "SolutionEditFrame::doRestoreSolution...";
    // Re-fetching replaces every edit with what the camera holds.
    if (!fetchSolution())
        qDebug() << "SolutionEditFrame::doRestoreSolution...fail!!!";
}

void SolutionEditFrame::checkSolutionChanged()
{
    // A refused save leaves edits the camera lacks, though the pages no longer count them: the
    // solution manager, which would switch them away, stays off and Save stays offered.
    const bool changed = pagesChanged() || m_saveFailed;
    if (VisionEditFrame *vision = VisionEditFrame::instance())
        vision->setSolutionChanged(changed);
    m_ui->widgetBottom->setVisible(changed);
}

void SolutionEditFrame::OnChangePageBtnClicked()
{
    QObject *from = sender();
    bool switched = false;
    if (from == m_ui->btnWorkflowManage)
        switched = switchToPageByKey(0, false);
    else if (from == m_ui->btnOutputConfig)
        switched = switchToPageByKey(1, false);
    // When the switch is refused, onPageChanged re-checks the current page's button. Without it,
    // the clicked tab would stay highlighted over a page that is not shown.
    if (!switched)
        onPageChanged(currentPage());
}

void SolutionEditFrame::onPageChanged(EditNavPage *page)
{
    if (!page)
        return;
    QPushButton *button = nullptr;
    if (page->pageKey() == 0)
        button = m_ui->btnWorkflowManage;
    else if (page->pageKey() == 1)
        button = m_ui->btnOutputConfig;
    // Maps the page key to its tab button. Keys other than 0 and 1 leave the buttons as they are.
    if (button && !button->isChecked())
        button->setChecked(true);
}

void SolutionEditFrame::refreshTriggerIds()
{
    WorkflowManage *page = workflowPage();
    if (!page)
        return;
    if (VisionEditFrame *vision = VisionEditFrame::instance())
        vision->setTriggerIds(page->triggerIdMap().keys());
}

void SolutionEditFrame::OnResultDisplayBtnClicked()
{
    WorkflowManage *page = workflowPage();
    if (!page)
        return;
    const QVector<WorkflowInfo> workflows = page->workflows();
    VisionEditFrame *vision = VisionEditFrame::instance();
    VisionImageWidget *scene = vision ? vision->imageWidget() : nullptr;
    // The dialog starts with whatever the image view currently draws checked.
    const QStringList painted = scene ? scene->visibleResults() : QStringList();
    auto *dlg = new ResultDisplayDlg(nullptr);
    dlg->setData(m_connector, workflows, painted);
    QPointer<SolutionEditFrame> self(this);
    // exec runs a nested loop in which the frame may be destroyed. The vision frame is looked up
    // again afterwards, because the earlier pointer may no longer be valid.
    if (dlg->exec() == 1 && self) {
        VisionEditFrame *now = VisionEditFrame::instance();
        if (VisionImageWidget *target = now ? now->imageWidget() : nullptr)
            target->setVisibleResults(dlg->visibleIds());
    }
    // Deferred deletion, because the dialog has no parent that would delete it.
    dlg->deleteLater();
}
