/*
 * Edits one device workflow on two pages, node editing (key 10) and output configuration (key 11),
 * in a stack under a title bar with back and save. setWorkflow stores the connector and
 * WorkflowInfo, puts the workflow's regions on the shared vision image and hands each page its
 * child element of the workflow XML. Saving goes the other way: a Workflow element gets the
 * image's ROI element and each page's element, whole for the save button or cut off after the node
 * list for a test, where doTest wraps it in a solution document sent through the connector. Page
 * changes enable save.
 */
#include "WFEditFrame.h"

#include "WFNodeEdit.h"
#include "WFOutputConfig.h"

#include "ZDXml.h"
#include "base/ZDI18nUtil.h"
#include "device/ZDDeviceConnector.h"
#include "vision/ZDVisionSolution.h"
#include "visioneditor/frame/VisionEditFrame.h"
#include "visionview/VisionImageWidget.h"
#include "widgets/GuiHelpers.h"
#include "widgets/MainFrameHandle.h"
#include "widgets/StyleConstants.h"

#include <QDebug>
#include <QDomDocument>
#include <QHBoxLayout>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QTextStream>
#include <QThread>
#include <QVBoxLayout>

namespace {

VisionImageWidget *editFrameImageWidget()
{
    VisionEditFrame *vision = VisionEditFrame::instance();
    // Null when no vision edit frame exists; callers then skip all region handling.
    return vision ? vision->imageWidget() : nullptr;
}

QFont pointFont(int points)
{
    QFont f;
    f.setPointSize(points);
    return f;
}

} // namespace

void WFEditFrameUi::setupUi(QWidget *frame)
{
    frame->setObjectName(QStringLiteral("WFEditFrame"));
    frame->resize(529, 651);
    frame->setWindowTitle(QStringLiteral("Form"));
    auto *verticalLayout = new QVBoxLayout(frame);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    stackedWidget = new QStackedWidget(frame);
    stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    verticalLayout->addWidget(stackedWidget);
    // pageEdit has no parent here; addWidget below gives it to stackedWidget, where it is the only
    // page, index 0.
    pageEdit = new QWidget();
    pageEdit->setObjectName(QStringLiteral("pageEdit"));
    auto *verticalLayout_2 = new QVBoxLayout(pageEdit);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(0);
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);

    widgetEdit = new QWidget(pageEdit);
    widgetEdit->setObjectName(QStringLiteral("widgetEdit"));
    widgetEdit->setStyleSheet(QStringLiteral(".QWidget{background-color: rgb(240, 240, 240);border-radius:3px;}"));
    verticalLayout_2->addWidget(widgetEdit);
    auto *verticalLayout_4 = new QVBoxLayout(widgetEdit);
    verticalLayout_4->setObjectName(QStringLiteral("verticalLayout_4"));
    verticalLayout_4->setSpacing(0);
    verticalLayout_4->setContentsMargins(0, 0, 0, 0);

    widgetNav = new QWidget(widgetEdit);
    widgetNav->setObjectName(QStringLiteral("widgetNav"));
    auto *verticalLayout_3 = new QVBoxLayout(widgetNav);
    verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    verticalLayout_3->setSpacing(0);
    verticalLayout_3->setContentsMargins(0, 0, 0, 8);

    widgetTitle = new QWidget(widgetNav);
    widgetTitle->setObjectName(QStringLiteral("widgetTitle"));
    widgetTitle->setFixedHeight(40);
    auto *horizontalLayout = new QHBoxLayout(widgetTitle);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(8);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    btnBack = new QPushButton(widgetTitle);
    btnBack->setObjectName(QStringLiteral("btnBack"));
    btnBack->setFixedSize(32, 32);
    btnBack->setFont(pointFont(12));
    horizontalLayout->addWidget(btnBack);
    labWFName = new QLabel(QStringLiteral("TextLabel"), widgetTitle);
    labWFName->setObjectName(QStringLiteral("labWFName"));
    horizontalLayout->addWidget(labWFName);
    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    btnSave = new QPushButton(widgetTitle);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnOK = new QPushButton(widgetTitle);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    for (QPushButton *b : {btnSave, btnOK}) {
        b->setMinimumWidth(60);
        b->setFixedHeight(32);
        b->setFont(pointFont(12));
        horizontalLayout->addWidget(b);
    }
    verticalLayout_3->addWidget(widgetTitle);

    widgetNavBtns = new QWidget(widgetNav);
    widgetNavBtns->setObjectName(QStringLiteral("widgetNavBtns"));
    widgetNavBtns->setFixedHeight(45);
    auto *horizontalLayout_6 = new QHBoxLayout(widgetNavBtns);
    horizontalLayout_6->setObjectName(QStringLiteral("horizontalLayout_6"));
    horizontalLayout_6->setSpacing(8);
    horizontalLayout_6->setContentsMargins(0, 0, 0, 1);
    btnNodeEdit = new QPushButton(QStringLiteral("NodeEdit"), widgetNavBtns);
    btnNodeEdit->setObjectName(QStringLiteral("btnNodeEdit"));
    btnOutputConfig = new QPushButton(QStringLiteral("OutputConfig"), widgetNavBtns);
    btnOutputConfig->setObjectName(QStringLiteral("btnOutputConfig"));
    for (QPushButton *b : {btnNodeEdit, btnOutputConfig}) {
        b->setCheckable(true);
        b->setAutoExclusive(true);
        QFont f = pointFont(10);
        f.setBold(false);
        b->setFont(f);
        horizontalLayout_6->addWidget(b);
    }
    horizontalLayout_6->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout_3->addWidget(widgetNavBtns);
    verticalLayout_4->addWidget(widgetNav);

    stackedWidgetEdit = new QStackedWidget(widgetEdit);
    stackedWidgetEdit->setObjectName(QStringLiteral("stackedWidgetEdit"));
    // Stretch 1 gives the page stack all height left under the title and navigation buttons.
    verticalLayout_4->addWidget(stackedWidgetEdit, 1);

    stackedWidget->addWidget(pageEdit);
    stackedWidget->setCurrentIndex(0);
}

WFEditFrame::WFEditFrame(QWidget *parent)
    : EditNavFrame(parent)
    , m_ui(new WFEditFrameUi)
{
    registerNodeDataType();
    registerSOLOperationType();
    m_ui->setupUi(this);
    initUi();
    // Connects slots named on_<object>_<signal>, such as on_btnSave_clicked, to the children named
    // in setupUi, so it must run after setupUi.
    QMetaObject::connectSlotsByName(this);
}

WFEditFrame::~WFEditFrame()
{
    qDebug() << "WFEditFrame::~WFEditFrame()...";
    // Only regions this editor put on the shared view leave with it.
    if (m_regionsShown)
        if (VisionImageWidget *image = editFrameImageWidget())
            image->resetROIs();
    // m_ui is a plain holder of pointers; the widgets it names are children and go with the frame.
    delete m_ui;
    m_ui = nullptr;
}

void WFEditFrame::initUi()
{
    WFEditFrameUi &ui = *m_ui;
    // OK stays hidden; saving goes through btnSave.
    ui.btnOK->hide();
    ui.btnSave->setText(translateText(QStringLiteral("#IDS_SaveToDevice")));
    // Disabled until a page reports a change through checkWorkflowChanged.
    ui.btnSave->setEnabled(false);
    ui.btnSave->setStyleSheet(GreenButtonStyle);
    setButtonImages(ui.btnBack, IconStateButtonStyle, QStringLiteral(":/res/images/icon_back.svg"),
                    QStringLiteral(":/res/images/icon_back_hover.svg"), translateText(QStringLiteral("#IDS_Back")),
                    QStringLiteral(":/res/images/icon_back_disable.svg"));
    ui.labWFName->setStyleSheet(QStringLiteral("font-size:16px;"));
    ui.btnNodeEdit->setText(translateText(QStringLiteral("#IDS_Step_NodeEdit")));
    ui.btnOutputConfig->setText(translateText(QStringLiteral("#IDS_Step_OutputConfig")));
    // English texts are wider, so the two tabs get minimum widths.
    if (isLanguage(QStringLiteral("en"))) {
        ui.btnNodeEdit->setMinimumWidth(90);
        ui.btnOutputConfig->setMinimumWidth(170);
    }
    ui.widgetNavBtns->setStyleSheet(QStringLiteral(
        "QWidget#widgetNavBtns{border-radius:0px; border-bottom-width:1px; border-bottom-style:solid; "
        "border-color:#d9d9d9;}QPushButton{font-size:14px; background-color:transparent; border-radius:0px; "
        "border:0px solid #0c3484; color:#000000;}QPushButton:checked{font-weight:bold; color:#0c3484; "
        "border-bottom-width:2px;}"));
    connect(ui.btnNodeEdit, &QPushButton::clicked, this, &WFEditFrame::OnChangePageBtnClicked);
    connect(ui.btnOutputConfig, &QPushButton::clicked, this, &WFEditFrame::OnChangePageBtnClicked);
    setStacks(ui.stackedWidgetEdit, ui.stackedWidget);

    auto *nodes = new WFNodeEdit(this);
    auto *outputs = new WFOutputConfig(this);
    // Order matters: the node page comes first, so buildWorkflowElement meets the node list before
    // the output page and can stop after it.
    for (EditNavPage *page : {static_cast<EditNavPage *>(nodes), static_cast<EditNavPage *>(outputs)}) {
        connect(page, &EditNavPage::pageValueChanged, this, &WFEditFrame::checkWorkflowChanged);
        addPage(page);
    }
    connect(nodes, &WFNodeEdit::nodeChanged, outputs, &WFOutputConfig::OnNodeEditChanged);
}

void WFEditFrame::setWorkflow(QPointer<ZDDeviceConnector> connector, const WorkflowInfo &info)
{
    // A null connector leaves the frame as it was: no page gets it and nothing loads.
    if (!connector)
        return;
    m_connector = connector;
    m_workflow = info;
    m_ui->labWFName->setText(QStringLiteral("<font color=#0c3484><b>%1</b></font>: %2")
                                 .arg(translateText(QStringLiteral("#IDS_CurrentWorkflow")), info.displayName));
    for (EditNavPage *page : qAsConst(m_pages))
        page->setConnector(connector);
    // The guard covers the frame being deleted while loadWorkflow runs, keeping the page switch
    // and image fetch off a dead object.
    QPointer<WFEditFrame> self(this);
    if (loadWorkflow(m_workflow) && self) {
        // On success the node page comes first and a fresh image is fetched; a failed load does
        // neither.
        switchToPageByKey(10, true);
        if (VisionEditFrame *vision = VisionEditFrame::instance())
            vision->fetchImage(true);
    }
}

bool WFEditFrame::loadWorkflow(const WorkflowInfo &w)
{
    QString rois;
    // The ROIs child goes to the image widget as text; m_regionsShown then lets the destructor
    // clear those regions again.
    ZDXml_GetChildElement(w.xml, QStringLiteral("ROIs"), rois);
    if (VisionImageWidget *image = editFrameImageWidget()) {
        image->setNodeROIs(w.uuid, QVariant(rois));
        m_regionsShown = true;
    }

    QMap<QString, QString> elements;
    QDomDocument doc;
    // XML that does not parse leaves the map empty, and every page receives an empty string.
    if (ZDXml::setContent(doc, w.xml)) {
        // Each top-level child is written with indent 4 and keyed by tag; children <A/>, <B/>,
        // <A/> give two entries, A holding the second one.
        for (QDomElement e = doc.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
            QString text;
            QTextStream stream(&text);
            e.save(stream, 4);
            stream.flush();
            elements.insert(e.tagName(), text);
        }
    }
    // Stops at the first page that fails, leaving later pages unloaded.
    for (EditNavPage *page : qAsConst(m_pages))
        if (!page->loadXml(elements.value(page->elementName()), QVariant()))
            return false;
    return true;
}

bool WFEditFrame::saveWorkflow(QString &xml, const ZDNodeData &node)
{
    QDomDocument doc;
    QDomElement root;
    if (!buildWorkflowElement(doc, node, root))
        return false;
    doc.appendChild(root);
    xml = doc.toString(1);
    return true;
}

bool WFEditFrame::buildWorkflowElement(QDomDocument &doc, const ZDNodeData &node, QDomElement &root)
{
    root = doc.createElement(QStringLiteral("Workflow"));
    root.setAttribute(QStringLiteral("Uuid"), m_workflow.uuid);

    QString rois;
    VisionImageWidget *image = editFrameImageWidget();
    // ROI text that does not parse is left out without failing the save.
    if (image && image->roiXml(rois)) {
        QDomDocument part;
        if (ZDXml::setContent(part, rois))
            root.appendChild(doc.importNode(part.documentElement(), true));
    }

    // Pages get the target node as a QVariant; an empty uuid means save everything.
    const QVariant stopAt = QVariant::fromValue(node);
    for (EditNavPage *page : qAsConst(m_pages)) {
        // The node list, the bulk of the element, is built in place instead of being written
        // out and read back.
        if (auto *nodes = qobject_cast<WFNodeEdit *>(page)) {
            root.appendChild(nodes->nodesElement(doc, node));
            // For a test (node uuid set) the loop ends after the node list, so later pages such as
            // output configuration are not written; a full save goes on.
            if (!node.uuid.isEmpty())
                break;
            continue;
        }
        QString text;
        // A page that fails to save fails the whole element; a page whose text does not parse is
        // just skipped.
        if (!page->saveXml(text, stopAt))
            return false;
        QDomDocument part;
        if (ZDXml::setContent(part, text))
            root.appendChild(doc.importNode(part.documentElement(), true));
        // A page with key 10 that is not a WFNodeEdit also ends a test save.
        if (!node.uuid.isEmpty() && page->pageKey() == 10)
            break;
    }
    return true;
}

QString WFEditFrame::saveNodeToSolution(const ZDNodeData &node)
{
    qDebug() << "WFEditFrame::saveNodeToSolution..." << node.method << node.uuid << node.displayName << node.displayNo;
    // The solution document of ZDSolution_Make, with the workflow element built in place rather
    // than written out and read back.
    QDomDocument doc;
    // Starts from the empty solution document, whose root gets a Workflows child holding this
    // workflow.
    ZDSolution_MakeEmpty(doc);
    QDomElement workflows = doc.createElement(QStringLiteral("Workflows"));
    doc.documentElement().appendChild(workflows);
    QDomElement element;
    if (!buildWorkflowElement(doc, node, element)) {
        qDebug() << "WFEditFrame::saveNodeToSolution...saveWorkflow failed!";
        return QString();
    }
    // An empty workflow uuid gives an empty result, which doTest treats as failure.
    if (m_workflow.uuid.isEmpty()) {
        qDebug() << "WFEditFrame::saveNodeToSolution...ZDSolution_Make failed!";
        return QString();
    }
    // These attributes come from the stored WorkflowInfo, not from the pages.
    element.setAttribute(QStringLiteral("DisplayName"), m_workflow.displayName);
    element.setAttribute(QStringLiteral("TriggerId"), m_workflow.triggerId);
    element.setAttribute(QStringLiteral("NeedFullResult"), m_workflow.needFullResult ? 1 : 0);
    workflows.appendChild(element);
    return doc.toString(1);
}

QString WFEditFrame::cameraSolutionText()
{
    // Key 10 is the node page; a missing page or no vxCamera node gives an empty string.
    auto *nodes = qobject_cast<WFNodeEdit *>(pageByKey(10));
    if (!nodes)
        return QString();
    const QStringList ids = nodes->nodeIdsByMethod(QStringLiteral("vxCamera"));
    if (ids.isEmpty())
        return QString();
    ZDNodeData camera;
    camera.method = QStringLiteral("vxCamera");
    camera.uuid = ids.first();
    return saveNodeToSolution(camera);
}

bool WFEditFrame::doTest(SOLOperation op, const ZDNodeData &node)
{
    qDebug() << "WFEditFrame::doTest...start..." << int(op) << node.uuid;
    // No connector, no solution or an empty solution text each fail without showing anything.
    if (!m_connector)
        return false;
    QPointer<ZDVisionSolution> solution = m_connector->visionSolution();
    if (!solution)
        return false;
    const QString text = saveNodeToSolution(node);
    if (text.isEmpty())
        return false;
    // Only a stop shows the waiting dialog; every path below that follows a stop closes it.
    if (op == SOLOpTestStop)
        showWaitingDlg(translateText(QStringLiteral("#IDS_SendStopCmd_Tips")));

    // self tells whether the frame survived each testSolution call before its members are touched.
    QPointer<WFEditFrame> self(this);
    bool ok = solution->testSolution(int(op), text);
    if (!self) {
        if (op == SOLOpTestStop)
            closeWaitingDlg();
        return false;
    }
    if (op == SOLOpTestStop) {
        // A stop that did not take leaves the camera testing: try again, a few times.
        int retry = 0;
        // A failed stop is sent again up to 3 times, 50 ms apart: e.g. fail, retry 1 fails and
        // sleeps, retry 2 succeeds gives three sends and ok true.
        while (!ok && retry < 3) {
            ++retry;
            qDebug() << "WFEditFrame::doTest...retry..." << retry;
            // solution is a QPointer, so a solution deleted meanwhile counts as a failed send.
            ok = solution ? solution->testSolution(int(SOLOpTestStop), text) : false;
            if (!self) {
                closeWaitingDlg();
                return false;
            }
            if (!ok)
                QThread::msleep(50);
        }
        closeWaitingDlg();
    }
    if (ok) {
        // While a continuous test runs the title bar, with back and save, is disabled; a
        // successful stop enables it again, and a single test leaves it as it is.
        if (op == SOLOpTestStart)
            m_ui->widgetTitle->setEnabled(false);
        else if (op == SOLOpTestStop)
            m_ui->widgetTitle->setEnabled(true);
    } else {
        // Any failure, including a stop that failed all four sends, shows a toast for 3000 ms.
        showToast(translateText(QStringLiteral("#IDS_ExecuteCmd_Failed")), 3000, 12, -1, -1);
    }
    qDebug() << "WFEditFrame::doTest...end..." << ok;
    return ok;
}

void WFEditFrame::on_btnSave_clicked()
{
    qDebug() << "WFEditFrame::on_btnSave_clicked()...";
    QString xml;
    // An empty node means the whole workflow is written.
    if (!saveWorkflow(xml, ZDNodeData())) {
        // Nothing was written: the management page must not store and send the old element as
        // if it were the edit.
        showToastTip(this, translateText(QStringLiteral("#IDS_SaveSolution_Failed")));
        return;
    }
    // The stored XML becomes the new base, so the pages' change state is reset and save disabled
    // before editFinished(1) reports the save.
    m_workflow.xml = xml;
    qDebug() << "WFEditFrame::saveWorkflowChanged()...";
    for (EditNavPage *page : qAsConst(m_pages))
        page->changesSaved();
    setChangedFlag(false);
    emit editFinished(1);
}

void WFEditFrame::on_btnBack_clicked()
{
    qDebug() << "WFEditFrame::on_btnBack_clicked()...";
    // Leaving without saving: the vision frame's template is reset and editFinished(0) reports it;
    // page edits are not written.
    if (VisionEditFrame *vision = VisionEditFrame::instance())
        vision->resetTemplate();
    emit editFinished(0);
}

bool WFEditFrame::saveEdits()
{
    QPointer<WFEditFrame> self(this);
    // A closed panel waits for its deletion in the stack, hidden: what it showed is settled.
    auto *panel = qobject_cast<PropertySettingPanel *>(findPopupPanel(QStringLiteral("PropertySettingPanel")));
    // An open panel is confirmed first, so its parameters reach the node page before the change
    // check.
    if (panel && !panel->isHidden())
        panel->OnBtnOkClicked();
    if (!self)
        return false;
    if (!pagesChanged())
        return true;
    on_btnSave_clicked();
    // True only if the frame survived and no page still reports a change; a failed save returns
    // early and leaves the pages changed.
    return self && !pagesChanged();
}

void WFEditFrame::checkWorkflowChanged()
{
    qDebug() << "WFEditFrame::checkWorkflowChanged()...";
    // Recomputed from all pages, so undoing an edit disables save again once no page reports a
    // change.
    setChangedFlag(pagesChanged());
}

void WFEditFrame::setChangedFlag(bool changed)
{
    qDebug() << "WFEditFrame::setChangedFlag()..." << changed;
    m_ui->btnSave->setEnabled(changed);
}

void WFEditFrame::OnChangePageBtnClicked()
{
    QObject *s = sender();
    // A sender that is neither button counts as switched and does nothing.
    bool switched = true;
    if (s == m_ui->btnNodeEdit)
        switched = switchToPageByKey(10, false);
    else if (s == m_ui->btnOutputConfig)
        switched = switchToPageByKey(11, false);
    // A refused switch leaves the clicked button checked by auto-exclusion; onPageChanged
    // re-checks the current page's button.
    if (!switched)
        onPageChanged(currentPage());
}

void WFEditFrame::onPageChanged(EditNavPage *page)
{
    if (!page)
        return;
    // Checks only when needed; the buttons are auto-exclusive, so checking one unchecks the other.
    if (page->pageKey() == 10 && !m_ui->btnNodeEdit->isChecked())
        m_ui->btnNodeEdit->setChecked(true);
    else if (page->pageKey() == 11 && !m_ui->btnOutputConfig->isChecked())
        m_ui->btnOutputConfig->setChecked(true);
}
