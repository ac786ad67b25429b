/*
 * Builds the workflow page's widgets in code, wires the list's signals to the page, and answers
 * the navigation frame's load, save, change and validity questions by passing them to the list.
 * Tool-bar clicks reach their handlers through Qt's name-based slot connection. Add, clear and
 * delete each run a modal dialog first and then check a QPointer to the page before touching the
 * list. The add button's enabled state comes from the connector's toolkit settings and is
 * recomputed after each list change and each load. Editing opens one WFEditFrame as a popup panel;
 * the editor's finish signal either stores the workflow and saves, or closes and frees the editor.
 */
#include "WorkflowManage.h"

#include "SolutionEditFrame.h"
#include "WorkflowDialogs.h"
#include "WorkflowListWidget.h"

#include "base/ZDI18nUtil.h"
#include "device/ZDDeviceConnector.h"
#include "device/ZDDeviceResource.h"
#include "vision/ZDVisionTools.h"
#include "visioneditor/frame/VisionEditFrame.h"
#include "visioneditor/workflow/WFEditFrame.h"
#include "widgets/ButtonsEx.h"
#include "widgets/GuiHelpers.h"
#include "widgets/NMessageBox.h"
#include "widgets/StyleConstants.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QVBoxLayout>

// The object names btnAdd and btnClear matter: connectSlotsByName at the end pairs them with
// on_btnAdd_clicked and on_btnClear_clicked, so renaming either silently unhooks its handler.
void WorkflowManageUi::setupUi(QWidget *form)
{
    form->setObjectName(QStringLiteral("WorkflowManage"));
    form->resize(515, 651);
    form->setWindowTitle(QStringLiteral("Form"));
    auto *verticalLayout = new QVBoxLayout(form);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(3);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    widget_4 = new QWidget(form);
    widget_4->setObjectName(QStringLiteral("widget_4"));
    auto *verticalLayout_3 = new QVBoxLayout(widget_4);
    verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    verticalLayout_3->setSpacing(0);
    verticalLayout_3->setContentsMargins(0, 0, 0, 0);
    stackedWidget = new QStackedWidget(widget_4);
    stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    page = new QWidget();
    page->setObjectName(QStringLiteral("page"));
    auto *verticalLayout_2 = new QVBoxLayout(page);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(0);
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);
    widgetTools = new QWidget(page);
    widgetTools->setObjectName(QStringLiteral("widgetTools"));
    widgetTools->setMinimumHeight(40);
    widgetTools->setMaximumHeight(40);
    auto *horizontalLayout_5 = new QHBoxLayout(widgetTools);
    horizontalLayout_5->setObjectName(QStringLiteral("horizontalLayout_5"));
    horizontalLayout_5->setContentsMargins(0, 3, 0, 3);
    btnAdd = new PushButtonEx(widgetTools);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnAdd->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    btnAdd->setText(QStringLiteral("Add"));
    horizontalLayout_5->addWidget(btnAdd);
    btnCopy = new QPushButton(widgetTools);
    btnCopy->setObjectName(QStringLiteral("btnCopy"));
    btnCopy->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    btnCopy->setText(QStringLiteral("Copy"));
    horizontalLayout_5->addWidget(btnCopy);
    // The expanding spacer pushes the clear button to the right end of the tool bar.
    horizontalLayout_5->addItem(new QSpacerItem(267, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    btnClear = new QPushButton(widgetTools);
    btnClear->setObjectName(QStringLiteral("btnClear"));
    btnClear->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    btnClear->setText(QStringLiteral("Clear"));
    horizontalLayout_5->addWidget(btnClear);
    verticalLayout_2->addWidget(widgetTools);
    workflowList = new WorkflowListWidget(page);
    workflowList->setObjectName(QStringLiteral("workflowList"));
    verticalLayout_2->addWidget(workflowList);
    stackedWidget->addWidget(page);
    verticalLayout_3->addWidget(stackedWidget);
    verticalLayout->addWidget(widget_4);
    // form is the page itself, so the on_* slots are looked up on WorkflowManage.
    QMetaObject::connectSlotsByName(form);
}

WorkflowManage::WorkflowManage(QWidget *parent)
    : EditNavPage(parent)
    , m_ui(new WorkflowManageUi)
{
    // setupUi must come first, because initUi dereferences the buttons and the list it creates.
    m_ui->setupUi(this);
    initUi();
}

WorkflowManage::~WorkflowManage()
{
    // The widgets are children of the page and Qt deletes them; this frees only the struct of
    // pointers.
    delete m_ui;
}

WorkflowListWidget *WorkflowManage::list() const
{
    return m_ui->workflowList;
}

void WorkflowManage::initUi()
{
    initToolButton(m_ui->btnAdd, GrayOutlineButtonStyle, translateText(QStringLiteral("#IDS_NewWorkflow")),
                   QStringLiteral(":/res/images/add.svg"), QStringLiteral(":/res/images/add_hover.svg"));
    setButtonImages(m_ui->btnClear, IconStateButtonStyle, QStringLiteral(":/res/images/clear.svg"),
                    QStringLiteral(":/res/images/clear_hover.svg"), translateText(QStringLiteral("#IDS_ClearWorkflow")),
                    QStringLiteral(":/res/images/clear_disable.svg"));
    m_ui->btnCopy->setText(translateText(QStringLiteral("#IDS_CopyWorkflow")));
    // The copy button gets a translated text but stays hidden.
    m_ui->btnCopy->hide();
    WorkflowListWidget *list = m_ui->workflowList;
    connect(list, &WorkflowListWidget::editWorkflow, this, &WorkflowManage::showWorkflowEdit);
    connect(list, &WorkflowListWidget::removeWorkflow, this, &WorkflowManage::confirmDelete);
    // Every list change re-runs the limit check, so the add button follows the row count.
    connect(list, &WorkflowListWidget::listChanged, this, &WorkflowManage::checkLimit);
    connect(list, &WorkflowListWidget::editChanged, this, [this](bool changed) {
        qDebug() << "WorkflowManagePage::editChanged..." << changed;
        emit pageValueChanged();
    });
}

bool WorkflowManage::setConnector(QPointer<ZDDeviceConnector> connector)
{
    return EditNavPage::setConnector(connector);
}

bool WorkflowManage::isValid()
{
    // A solution must hold at least one workflow; an empty list shows a toast and fails
    // validation.
    if (m_ui->workflowList->count() > 0)
        return true;
    showToastTip(this, translateText(QStringLiteral("#IDS_AddWorkflow_Tips")));
    return false;
}

bool WorkflowManage::loadXml(const QString &xml, const QVariant &param)
{
    Q_UNUSED(param)
    const bool ok = m_ui->workflowList->fromXml(xml);
    // A solution without workflows adds no row, so no row signal runs the limit check; the new
    // button must not keep the state of the solution before.
    checkLimit();
    return ok;
}

bool WorkflowManage::saveXml(QString &xml, const QVariant &param)
{
    Q_UNUSED(param)
    return m_ui->workflowList->toXml(xml);
}

bool WorkflowManage::isChanged()
{
    return m_ui->workflowList->isChanged();
}

void WorkflowManage::changesSaved()
{
    m_ui->workflowList->markSaved();
}

QMap<QString, QString> WorkflowManage::triggerIdMap() const
{
    return m_ui->workflowList->triggerIdMap();
}

QVector<WorkflowInfo> WorkflowManage::workflows() const
{
    return m_ui->workflowList->workflowsWithNodes(QString());
}

QString WorkflowManage::cameraSolutionText() const
{
    EditNavFrame *frame = owner();
    // The editor is found by the object name showWorkflowEdit gives it; with no owner frame or no
    // open editor the text is empty.
    auto *editor = frame ? qobject_cast<WFEditFrame *>(frame->findPopupPanel(QStringLiteral("WFEditFrame"))) : nullptr;
    return editor ? editor->cameraSolutionText() : QString();
}

void WorkflowManage::on_btnAdd_clicked()
{
    // The page may be gone when a modal dialog returns (the frame closed meanwhile).
    QPointer<WorkflowManage> self(this);
    // The dialog has no parent and is given the current trigger ids; its values are read only when
    // exec returns 1.
    AddWFDlg dlg(nullptr);
    dlg.setTriggerIdMap(m_ui->workflowList->triggerIdMap());
    if (dlg.exec() == 1 && self) {
        QString name, triggerId;
        dlg.values(&name, &triggerId);
        m_ui->workflowList->addWorkflow(name, triggerId);
    }
}

void WorkflowManage::on_btnClear_clicked()
{
    // An empty list is left alone without asking.
    if (m_ui->workflowList->count() == 0)
        return;
    QPointer<WorkflowManage> self(this);
    if (NMessageBox::showMessage(translateText(QStringLiteral("#IDS_ClearWorkflow")),
                                 translateText(QStringLiteral("#IDS_ClearWorkflow_Tips")), QString(), 350,
                                 nullptr) == 1 &&
        self)
        m_ui->workflowList->clear(true);
}

void WorkflowManage::confirmDelete(const QString &uuid)
{
    // Info without a uuid means the list knows no such row, so no question is asked.
    const WorkflowInfo info = m_ui->workflowList->workflowInfo(uuid);
    if (info.uuid.isEmpty())
        return;
    // The message is rich text: the translated tip, then the workflow's display name in red bold
    // braces, then a question mark, e.g. tip + "{Line A}?".
    const QString text = QStringLiteral("%1<font color=red><b>{%2}</b></font>?")
                             .arg(translateText(QStringLiteral("#IDS_DeleteWorkflow_Tips")), info.displayName);
    QPointer<WorkflowManage> self(this);
    if (NMessageBox::showMessage(translateText(QStringLiteral("#IDS_DeleteWorkflow")), text, QString(), 350, nullptr) ==
            1 &&
        self)
        m_ui->workflowList->deleteWorkflow(uuid);
}

void WorkflowManage::checkLimit()
{
    // Without a connector, resource or vision tools, the button keeps whatever state it had.
    if (!m_connector)
        return;
    const QPointer<ZDDeviceResource> resource = m_connector->deviceResource();
    if (!resource)
        return;
    auto *tools = qobject_cast<ZDVisionTools *>(resource->visionTools().data());
    if (!tools)
        return;
    const QMap<QString, QString> settings = tools->toolkitSettings();
    const int rows = m_ui->workflowList->count();
    qDebug() << "WorkflowManagePage::listChanged..." << settings << rows;
    // Without a "max_workflows" setting there is no limit, and the button is not changed. With
    // "3", three rows disable it and two enable it.
    const auto it = settings.constFind(QStringLiteral("max_workflows"));
    if (it == settings.cend())
        return;
    // A value that is not a number counts as 0: the button stays off.
    const int limit = it.value().toInt();
    m_ui->btnAdd->setEnabled(rows < limit);
}

void WorkflowManage::showWorkflowEdit(QString workflowId)
{
    EditNavFrame *frame = owner();
    if (!frame)
        return;
    // One editor at a time, refused before a second one is built: the editors share the image
    // view, whose regions are the open editor's.
    if (frame->raisePopupPanel(QStringLiteral("WFEditFrame")))
        return;
    // Built with the page as parent; it is shown only if the frame accepts it as a popup.
    auto *editor = new WFEditFrame(this);
    editor->setObjectName(QStringLiteral("WFEditFrame"));
    // Read before showing, from the list's current row for this id.
    const WorkflowInfo info = m_ui->workflowList->workflowInfo(workflowId);
    if (!frame->showPopupPanel(editor)) {
        // An editor is already shown (or there is no popup stack): this one is not used.
        delete editor;
        return;
    }
    // The editing flag is set only once the popup is really shown, so it pairs with the reset on
    // close in onEditFinished.
    if (VisionEditFrame *vision = VisionEditFrame::instance())
        vision->setWorkflowEditing(true);
    editor->setWorkflow(m_connector, info);
    QPointer<WorkflowManage> self(this);
    // The connection's context is the page, and the lambda also checks self before calling back.
    connect(editor, &WFEditFrame::editFinished, this, [self, editor](int ret) {
        if (self)
            self->onEditFinished(editor, ret);
    });
}

// ret 1 stores the edited workflow in its row and saves the whole solution while the editor stays
// open. ret 0 closes: the frame rechecks for changes, the popup is removed, and editing is turned
// off only if that removal succeeded. Other values do nothing.
void WorkflowManage::onEditFinished(WFEditFrame *editor, int ret)
{
    qDebug() << "WorkflowManage::showWorkflowEdit-->editFinished..." << ret;
    auto *frame = qobject_cast<SolutionEditFrame *>(owner());
    if (!frame)
        return;
    if (ret == 1) {
        m_ui->workflowList->updateWorkflow(editor->workflow());
        frame->doSaveSolution();
        return;
    }
    if (ret == 0) {
        frame->checkSolutionChanged();
        if (frame->removePopupPanel(editor->objectName())) {
            if (VisionEditFrame *vision = VisionEditFrame::instance())
                vision->setWorkflowEditing(false);
        }
        // deleteLater, not delete, because this runs inside the editor's own editFinished
        // emission.
        editor->deleteLater();
    }
}
