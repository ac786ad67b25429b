/*
 * A dialog for picking a vision tool to add as a workflow node. init reads the tool groups from
 * the device resource's vision toolkit, makes one navigation button per group and clicks the
 * first. A group click fills the tile list with that group's tools, leaving out any tool whose
 * method has reached its maximum count. The dialog filters each tile's events: hovering shows the
 * tool's name, help text and sample picture, leaving restores the general hint, and a double click
 * stores the tool and accepts the dialog.
 */
#include "visioneditor/nodes/AddWFNodeDlg.h"

#include "base/ZDI18nUtil.h"
#include "device/ZDDeviceResource.h"
#include "visioneditor/navigation/ToolNavButton.h"
#include "widgets/LayoutWidgets.h"
#include "widgets/NavButton.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QVBoxLayout>

// ---------------------------------------------------------------------------------------------
// AddNodeItem

AddNodeItem::AddNodeItem(QWidget *parent) : QWidget(parent)
{
    // WA_Hover makes the tile receive HoverEnter and HoverLeave, which the dialog's event filter
    // turns into the tool tips.
    setAttribute(Qt::WA_Hover);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    // The stretch pushes the name label to the bottom, leaving the upper part for the icon drawn
    // in paintEvent.
    layout->addStretch();
    m_nameLabel = new QLabel(this);
    m_nameLabel->setObjectName(QStringLiteral("labName"));
    m_nameLabel->setMinimumHeight(40);
    m_nameLabel->setContentsMargins(5, 2, 5, 2);
    m_nameLabel->setWordWrap(true);
    m_nameLabel->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    m_nameLabel->setStyleSheet(QStringLiteral("border:none;font-size:14px;"));
    layout->addWidget(m_nameLabel);
}

AddNodeItem::~AddNodeItem()
{
    qDebug() << "AddNodeItem::~AddNodeItem";
}

void AddNodeItem::setName(const QString &name)
{
    m_nameLabel->setText(name);
}

void AddNodeItem::paintEvent(QPaintEvent *event)
{
    {
        // The painter lives in its own block so it has ended before QWidget::paintEvent runs,
        // keeping a single painter open on the widget at a time.
        QPainter painter(this);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        if (!m_pixmap.isNull()) {
            const QPoint centre = rect().center();
            // Dividing by the device pixel ratio gives the logical size, so an 80 by 80 pixmap at
            // ratio 2 counts as 40 by 40.
            const QSize size = m_pixmap.size() / m_pixmap.devicePixelRatio();
            // Centres the icon horizontally and 20 pixels above the vertical centre, clear of the
            // name label. Example: in a 135 by 135 tile the centre is (67, 67), so a 40 by 40 icon
            // is drawn at (47, 27).
            painter.drawPixmap(centre.x() - size.width() / 2, centre.y() - 20 - size.height() / 2, m_pixmap);
        }
    }
    QWidget::paintEvent(event);
}

// ---------------------------------------------------------------------------------------------
// AddWFNodeDlg

AddWFNodeDlg::AddWFNodeDlg(QWidget *parent) : NDialogEx(parent)
{
    initFrame();
    setFixedSize(1012, 694);
    setTitle(translateText(QStringLiteral("#IDS_AddWorkflowNode")));

    contentWidget->setObjectName(QStringLiteral("widgetMain"));
    auto *main = new QVBoxLayout(contentWidget);
    main->setContentsMargins(24, 24, 24, 24);
    m_stackedWidget = new QStackedWidget(contentWidget);
    m_stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    m_stackedWidget->setStyleSheet(QStringLiteral(".QStackedWidget{border-radius:8px; border:1px solid #d5d5d5;}"));
    main->addWidget(m_stackedWidget);

    auto *pageSelect = new QWidget;
    pageSelect->setObjectName(QStringLiteral("pageSelect"));
    auto *pageWizard = new QWidget;
    pageWizard->setObjectName(QStringLiteral("pageWizard"));
    (new QVBoxLayout(pageWizard))->addWidget(new QLabel(pageWizard));
    m_stackedWidget->addWidget(pageSelect);
    m_stackedWidget->addWidget(pageWizard);
    m_stackedWidget->setCurrentWidget(pageSelect);

    auto *row = new QHBoxLayout(pageSelect);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_navToolGroups = new ListingOptions(pageSelect);
    m_navToolGroups->setObjectName(QStringLiteral("navToolGroups"));
    m_navToolGroups->setFixedWidth(300);
    m_navToolGroups->setOrientation(1);
    m_navToolGroups->removeStretches();
    m_navToolGroups->setContentsMargins(16, 16, 16, 16);
    m_navToolGroups->setSpacing(6);
    row->addWidget(m_navToolGroups);

    auto *widgetNodes = new QWidget(pageSelect);
    widgetNodes->setObjectName(QStringLiteral("widgetNodes"));
    widgetNodes->setStyleSheet(QStringLiteral(
        ".QWidget{background-color:#f9fafc; border-radius:1px;  border:0px solid #d5d5d5; border-left-width:1px;"
        "border-top-right-radius: 8px; border-bottom-right-radius: 8px;}"));
    auto *nodes = new QVBoxLayout(widgetNodes);
    nodes->setContentsMargins(6, 0, 0, 0);
    m_listToolNodes = new QListWidget(widgetNodes);
    m_listToolNodes->setObjectName(QStringLiteral("listToolNodes"));
    m_listToolNodes->setFrameShape(QFrame::NoFrame);
    m_listToolNodes->setSelectionMode(QAbstractItemView::SingleSelection);
    m_listToolNodes->setContentsMargins(24, 24, 24, 24);
    m_listToolNodes->setViewMode(QListView::IconMode);
    m_listToolNodes->setSpacing(16);
    m_listToolNodes->setResizeMode(QListView::Adjust);
    m_listToolNodes->setMovement(QListView::Static);
    m_listToolNodes->setStyleSheet(QStringLiteral(
        "QListWidget{background:transparent; border:none; color:#000000;}"
        "QListWidget::Item{background:#ffffff; border:1px solid #d5d5d5; border-radius:8px;}"
        "QListWidget::Item:hover{border:2px solid #497EE9;}QListWidget::Item:selected{border:2px solid #497EE9;}"));
    nodes->addWidget(m_listToolNodes);
    m_tipsLine = new QLabel(translateText(QStringLiteral("#IDS_AddWorkflowNode_Tips")), widgetNodes);
    m_tipsLine->setObjectName(QStringLiteral("label"));
    m_tipsLine->setMinimumHeight(30);
    QFont font = m_tipsLine->font();
    font.setPointSize(11);
    m_tipsLine->setFont(font);
    nodes->addWidget(m_tipsLine);
    row->addWidget(widgetNodes, 1);

    m_widgetNodeTips = new QWidget(pageSelect);
    m_widgetNodeTips->setObjectName(QStringLiteral("widgetNodeTips"));
    auto *tips = new QVBoxLayout(m_widgetNodeTips);
    m_labNodeName = new QLabel(m_widgetNodeTips);
    m_labNodeName->setObjectName(QStringLiteral("labNodeName"));
    m_labNodeName->setStyleSheet(QStringLiteral("font-size:12px;"));
    m_labNodeName->setAlignment(Qt::AlignCenter);
    m_labNodeTip = new QLabel(m_widgetNodeTips);
    m_labNodeTip->setObjectName(QStringLiteral("labNodeTip"));
    m_labNodeTip->setAlignment(Qt::AlignCenter);
    m_labNodeTip->setWordWrap(true);
    m_labNodeHelp = new QLabel(m_widgetNodeTips);
    m_labNodeHelp->setObjectName(QStringLiteral("labNodeHelp"));
    m_labNodeHelp->setMinimumSize(200, 150);
    tips->addWidget(m_labNodeName);
    tips->addWidget(m_labNodeTip);
    tips->addWidget(m_labNodeHelp);
    m_widgetNodeTips->hide();
    row->addWidget(m_widgetNodeTips);
    // Puts the general hint in place before any tool is hovered.
    resetToolTips();
}

AddWFNodeDlg::~AddWFNodeDlg() = default;

ZDVisionTools *AddWFNodeDlg::toolkit() const
{
    // Null without a resource, or when its vision tools are not a ZDVisionTools; callers then show
    // no groups, tips or sample pictures.
    return m_resource ? qobject_cast<ZDVisionTools *>(m_resource->visionTools().data()) : nullptr;
}

bool AddWFNodeDlg::init(QPointer<ZDDeviceResource> resource, const QMap<QString, int> &methodCounts,
                        const QString &parentUuid)
{
    m_resource = resource;
    // A dead or null resource ends init with false before any button is built.
    if (!m_resource)
        return false;
    m_methodCounts = methodCounts;
    qDebug() << "AddWFNodeDlg::init..." << m_methodCounts;
    m_parentUuid = parentUuid;
    // Without a toolkit the group list keeps its earlier content, and on a first call only the
    // spacer is added.
    if (ZDVisionTools *tools = toolkit())
        m_groups = tools->toolGroups();

    NavButton *first = nullptr;
    int id = 0;
    // Button ids count from 0 in group order. The group id becomes the button's object name, which
    // is how OnGroupClicked finds the group again.
    for (const VisionToolGroup &group : qAsConst(m_groups)) {
        NavButton *button = makeToolNavButton(group.id, group.displayName);
        m_navToolGroups->addButton(button, id++);
        connect(button, &NavButton::clicked, this, &AddWFNodeDlg::OnGroupClicked);
        if (!first)
            first = button;
    }
    // The expanding spacer after the buttons keeps them packed at the top.
    m_navToolGroups->addSpacerItem(new QSpacerItem(10, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));
    // Clicking the first button fills the tile list at once, through the same clicked signal a
    // user's click sends.
    if (first)
        first->click();
    return true;
}

void AddWFNodeDlg::OnGroupClicked()
{
    // sender() is a NavButton only when the slot runs from a group button's signal; a direct call
    // does nothing.
    if (auto *button = qobject_cast<NavButton *>(sender()))
        showGroupTools(button->objectName());
}

void AddWFNodeDlg::showGroupTools(const QString &groupId)
{
    const VisionToolGroup *group = nullptr;
    for (const VisionToolGroup &g : qAsConst(m_groups)) {
        if (g.id == groupId) {
            group = &g;
            break;
        }
    }
    // Group ids must match exactly; with no match the tiles already shown stay.
    if (!group)
        return;
    m_listToolNodes->clear();
    const QPixmap icon(QStringLiteral(":/res/images/addtool_icon_default.svg"));
    // A maxCount of 0 or less means no limit. Example: with maxCount 1 and one node of that method
    // already counted, 1 >= 1 hides the tile; with none counted, 0 < 1 shows it.
    for (const ZDToolNode &tool : group->tools) {
        // A method without nodes is below any limit.
        if (tool.maxCount > 0 && m_methodCounts.value(tool.method, 0) >= tool.maxCount)
            continue;
        auto *tile = new AddNodeItem;
        // Filtering each tile's events is how hover and double click on a tile reach the dialog.
        tile->installEventFilter(this);
        tile->setTool(tool);
        tile->setPixmap(icon);
        tile->setName(tool.displayName);
        auto *item = new QListWidgetItem(m_listToolNodes);
        // Every tile takes 135 by 135 whatever the name length; long names wrap inside the label.
        item->setSizeHint(QSize(135, 135));
        m_listToolNodes->setItemWidget(item, tile);
    }
    // Resets the side panel, since the tile it described may have been cleared with the list.
    resetToolTips();
}

bool AddWFNodeDlg::eventFilter(QObject *watched, QEvent *event)
{
    // Only tiles are handled, and every event still goes on to NDialogEx::eventFilter, so none is
    // consumed here.
    if (auto *tile = qobject_cast<AddNodeItem *>(watched)) {
        switch (event->type()) {
        case QEvent::MouseButtonDblClick:
            // The tool is stored before accept(), so it is already set when the dialog closes as
            // accepted.
            m_selectedTool = tile->tool();
            accept();
            break;
        case QEvent::HoverEnter:
            showToolTips(tile->tool());
            break;
        case QEvent::HoverLeave:
            resetToolTips();
            break;
        default:
            break;
        }
    }
    return NDialogEx::eventFilter(watched, event);
}

void AddWFNodeDlg::showToolTips(const ZDToolNode &tool)
{
    m_labNodeName->setText(tool.displayName);
    ZDVisionTools *tools = toolkit();
    // Without a toolkit only the name changes; the tip and the picture keep what they showed
    // before.
    if (!tools)
        return;
    m_labNodeTip->setText(tools->toolHelpTips(tool.method));
    const QPixmap sample(tools->toolSamplePath(tool.method));
    // A missing sample leaves the picture as it was, which after a HoverLeave reset is empty. The
    // sample is scaled to the label's current size with its aspect ratio kept, so a 400 by 200
    // sample in a 200 by 150 label becomes 200 by 100.
    if (!sample.isNull())
        m_labNodeHelp->setPixmap(sample.scaled(m_labNodeHelp->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void AddWFNodeDlg::resetToolTips()
{
    // Returns the panel to its idle state: no name, the general hint, no picture.
    m_labNodeName->clear();
    m_labNodeTip->setText(translateText(QStringLiteral("#IDS_ShowWorkflowNode_Tips")));
    m_labNodeHelp->clear();
}
