/*
 * Implements the model manager: groups are listed on the left, and the selected group's models
 * appear as cards on the right. m_groups is the local copy of the camera's listing; deleting,
 * creating and importing update it together with the list widgets, and cards are always rebuilt
 * from it. Groups and cards are shown only for entries whose op is empty or equals m_op ignoring
 * case. An import goes ImportResDlg, then an AddResTask on the resource's task thread, with an
 * overlay whose percentage is polled until onAddResult. Modal boxes and blocking camera calls are
 * followed by a QPointer self check before members are touched.
 */
#include "vision/ResourceManageDlg.h"

#include "vision/ManagerForms.h"

#include "ZDDeviceKit.h"
#include "base/ZDI18nUtil.h"
#include "device/ZDDeviceConnector.h"
#include "vision/ImportResDlg.h"
#include "vision/ZDVisionResource.h"
#include "widgets/ButtonsEx.h"
#include "widgets/GuiHelpers.h"
#include "widgets/NInputDialog.h"
#include "widgets/NMessageBox.h"
#include "widgets/StyleConstants.h"
#include "widgets/ToastLabel.h"
#include "widgets/WaittingWidget.h"

#include <QDebug>
#include <QEvent>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// The first listing runs this long after init returns, from the event loop, so init itself never
// waits on the camera.
constexpr int kResListDelayMs = 300;
// The interval between progress polls while an upload is running.
constexpr int kResProgressPollMs = 250;

} // namespace

// ---------------------------------------------------------------------------------------------
// ResGroupItem

ResGroupItem::ResGroupItem(QWidget *dialog, QListWidgetItem *item) : QWidget(dialog), m_item(item)
{
    // Without this attribute a plain QWidget does not paint the background that stylesheets give
    // it.
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(80);
    auto *layout = managerforms::hBox(this, 12, 0, 12, 0, 12);
    m_iconLabel = new QLabel(this);
    m_iconLabel->setFixedSize(40, 40);
    m_nameLabel = new QLabel(this);
    m_nameLabel->setMinimumWidth(180);
    m_nameLabel->setMouseTracking(true);
    m_deleteButton = new QPushButton(this);
    m_deleteButton->setObjectName(QStringLiteral("ID_Delete"));
    m_deleteButton->setFixedSize(32, 32);
    layout->addWidget(m_iconLabel);
    layout->addWidget(m_nameLabel);
    layout->addWidget(m_deleteButton);
    // The dialog watches presses on the delete button. It reaches the row through the button's
    // parent, which is this row.
    if (dialog)
        m_deleteButton->installEventFilter(dialog);
}

ResGroupItem::~ResGroupItem()
{
    qDebug() << "ResGroupItem::~ResGroupItem()...";
}

QString ResGroupItem::name() const
{
    return m_nameLabel ? m_nameLabel->text() : QString();
}

void ResGroupItem::updateStyle()
{
    // The look depends on the list item's selection, so callers must re-run this for every row
    // whenever the selection changes.
    const bool selected = m_item && m_item->isSelected();
    m_iconLabel->setStyleSheet(managerforms::iconStyle(selected ? "sol_item_hover.svg" : "sol_item.svg"));
    m_nameLabel->setStyleSheet(selected ? QStringLiteral("color:#ffffff; font-size:14px; font-weight:bold;")
                                        : QStringLiteral("color:#000000; font-size:14px; font-weight:bold;"));
    setButtonImages(m_deleteButton, IconStateButtonStyle, QStringLiteral(":/res/images/delete.svg"),
                    selected ? QStringLiteral(":/res/images/delete_hover_white.svg")
                             : QStringLiteral(":/res/images/delete_hover.svg"),
                    translateText(QStringLiteral("#IDS_Delete")));
}

// ---------------------------------------------------------------------------------------------
// ResItem

ResItem::ResItem(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_Hover);
    auto *layout = managerforms::vBox(this, 2, 2, 2, 2);
    layout->addStretch();
    m_nameLabel = new QLabel(this);
    m_nameLabel->setFixedHeight(24);
    m_nameLabel->setContentsMargins(5, 2, 5, 2);
    m_nameLabel->setWordWrap(true);
    m_nameLabel->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    m_nameLabel->setStyleSheet(QStringLiteral("QLabel{border:none; font-size:16px;}"));
    // The text stays "-" when setResInfo finds no version suffix in the name.
    m_versionLabel = new QLabel(QStringLiteral("-"), this);
    m_versionLabel->setFixedHeight(24);
    m_versionLabel->setContentsMargins(2, 2, 2, 2);
    m_versionLabel->setWordWrap(true);
    m_versionLabel->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    m_versionLabel->setStyleSheet(QStringLiteral("QLabel{border:none; font-size:12px;}"));
    layout->addWidget(m_nameLabel);
    layout->addWidget(m_versionLabel);

    m_deleteButton = new QPushButton(this);
    m_deleteButton->setObjectName(QStringLiteral("btnDeleteRes"));
    m_deleteButton->setFixedSize(16, 16);
    setButtonImages(m_deleteButton, IconStateButtonStyle, QStringLiteral(":/res/images/wf_delete.svg"),
                    QStringLiteral(":/res/images/wf_delete_hover.svg"), translateText(QStringLiteral("#IDS_Delete")));
    // The values sent are those from the last setResInfo, so a card deleted before setResInfo
    // sends empty strings.
    connect(m_deleteButton, &QPushButton::clicked, this,
            [this] { emit remove(m_groupId, m_info.uuid, m_info.name); });
}

ResItem::~ResItem()
{
    qDebug() << "ResItem::~ResItem";
}

void ResItem::setResInfo(const QString &groupId, const VisionResInfo &info)
{
    m_groupId = groupId;
    m_info = info;
    // The name splits at the last "_V", or only when there is none, at the last "_v". For example,
    // "Gear_V2" shows "Gear" with version "V2", and "A_V1_v2" shows "A" with "V1_v2". The version
    // keeps its letter and drops the underscore.
    int at = info.name.lastIndexOf(QLatin1String("_V"));
    if (at < 0)
        at = info.name.lastIndexOf(QLatin1String("_v"));
    QString shown = info.name;
    if (at >= 0) {
        shown = info.name.left(at);
        const QString version = info.name.mid(at + 1);
        m_versionLabel->setText(version);
        // The tooltip is set only when elideLabel reports true, and it carries the full text.
        m_versionLabel->setToolTip(elideLabel(m_versionLabel, 120, true) ? version : QString());
    }
    m_nameLabel->setText(shown);
    m_nameLabel->setToolTip(elideLabel(m_nameLabel, 100, true) ? shown : QString());
    // Every card gets the same default picture, whatever resource it shows.
    m_picture = QPixmap(QStringLiteral(":/res/images/addtool_icon_default.svg"));
    update();
}

void ResItem::paintEvent(QPaintEvent *event)
{
    {
        // The painter is scoped so that it ends before the base paintEvent paints.
        QPainter painter(this);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        if (!m_picture.isNull()) {
            // The picture is centred 20 px above the card's centre. On a 120 x 120 card,
            // rect().center() is (59, 59), so a 40 x 40 picture is drawn at (39, 19).
            const QPoint centre = rect().center() - QPoint(0, 20);
            painter.drawPixmap(centre.x() - m_picture.width() / 2, centre.y() - m_picture.height() / 2, m_picture);
        }
    }
    QWidget::paintEvent(event);
}

void ResItem::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The button sits outside the layout and is placed by hand, 24 px from the right edge and 4 px
    // from the top. On a card 131 wide that is x = 107.
    m_deleteButton->setGeometry(width() - 24, 4, 16, 16);
}

// ---------------------------------------------------------------------------------------------
// ResourceManageDlg: form

ResourceManageDlg::ResourceManageDlg(const QString &op, QWidget *parent) : NDialogEx(parent), m_op(op)
{
    buildForm();
    // Wires on_btnNew_clicked and on_btnImport_clicked to the children named "btnNew" and
    // "btnImport". It must follow buildForm, since those children must already exist.
    QMetaObject::connectSlotsByName(this);
}

ResourceManageDlg::~ResourceManageDlg()
{
    qDebug() << "ResourceManageDlg::~ResourceManageDlg()...";
}

void ResourceManageDlg::buildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ResourceManageDlg"));
    setFixedSize(1012, 694);
    auto *root = managerforms::vBox(this, 0, 0, 0, 0, 0);

    // Title bar, bound by the base's initTitleBar.
    m_widgetTitle = new QWidget(this);
    m_widgetTitle->setObjectName(QStringLiteral("widgetTitle"));
    m_widgetTitle->setMinimumHeight(40);
    m_widgetTitle->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *titleRow = managerforms::hBox(m_widgetTitle, 9, 0, 9, 0, 12);
    auto *labIcon = new QLabel(m_widgetTitle);
    labIcon->setObjectName(QStringLiteral("labIcon"));
    labIcon->setFixedSize(30, 30);
    labIcon->setAlignment(Qt::AlignCenter);
    auto *labTitle = new QLabel(m_widgetTitle);
    labTitle->setObjectName(QStringLiteral("labTitle"));
    labTitle->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *widgetMenu = new QWidget(m_widgetTitle);
    widgetMenu->setObjectName(QStringLiteral("widgetMenu"));
    auto *menuGrid = new QGridLayout(widgetMenu);
    menuGrid->setContentsMargins(0, 0, 0, 0);
    // Only the object names set these buttons apart. They fill grid columns 1 to 3, leaving column
    // 0 empty.
    const char *menuButtons[] = {"btnMenu_Min", "btnMenu_Max", "btnMenu_Close"};
    for (int i = 0; i < 3; ++i) {
        auto *button = new QPushButton(widgetMenu);
        button->setObjectName(QLatin1String(menuButtons[i]));
        button->setFixedSize(24, 24);
        button->setFocusPolicy(Qt::NoFocus);
        menuGrid->addWidget(button, 0, i + 1);
    }
    titleRow->addWidget(labIcon, 0, Qt::AlignCenter);
    titleRow->addWidget(labTitle);
    titleRow->addWidget(widgetMenu);
    root->addWidget(m_widgetTitle);

    auto *widgetMain = new QWidget(this);
    widgetMain->setObjectName(QStringLiteral("widgetMain"));
    widgetMain->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *mainColumn = managerforms::vBox(widgetMain, 18, 12, 18, 18, 6);
    root->addWidget(widgetMain);

    auto *stacked = new QStackedWidget(widgetMain);
    stacked->setObjectName(QStringLiteral("stackedWidget"));
    auto *pageSelect = new QWidget(stacked);
    pageSelect->setObjectName(QStringLiteral("pageSelect"));
    auto *pageRow = managerforms::hBox(pageSelect, 0, 0, 0, 0);
    stacked->addWidget(pageSelect);
    stacked->setCurrentIndex(0);
    mainColumn->addWidget(stacked);

    auto *widgetLeft = new QWidget(pageSelect);
    widgetLeft->setObjectName(QStringLiteral("widgetLeft"));
    widgetLeft->setFixedWidth(300);
    auto *leftColumn = managerforms::vBox(widgetLeft, 0, 12, 0, 0, 6);
    auto *widgetTools = new QWidget(widgetLeft);
    widgetTools->setObjectName(QStringLiteral("widgetTools"));
    widgetTools->setFixedHeight(40);
    auto *toolsRow = managerforms::hBox(widgetTools, 8, 4, 8, 4);
    auto *btnNew = new PushButtonEx(widgetTools);
    btnNew->setObjectName(QStringLiteral("btnNew"));
    btnNew->setMinimumWidth(100);
    auto *btnRefresh = new QPushButton(widgetTools);
    btnRefresh->setObjectName(QStringLiteral("btnRefresh"));
    btnRefresh->setFixedSize(32, 32);
    toolsRow->addWidget(btnNew);
    toolsRow->addStretch();
    toolsRow->addWidget(btnRefresh);
    m_listGroups = new QListWidget(widgetLeft);
    m_listGroups->setObjectName(QStringLiteral("listGroups"));
    leftColumn->addWidget(widgetTools);
    leftColumn->addWidget(m_listGroups);
    pageRow->addWidget(widgetLeft);

    auto *widgetModels = new QWidget(pageSelect);
    widgetModels->setObjectName(QStringLiteral("widgetModels"));
    widgetModels->setAttribute(Qt::WA_StyledBackground);
    widgetModels->setStyleSheet(QStringLiteral("QWidget#widgetModels{background-color:#f0f0f0; border-radius:8px;}"));
    auto *modelsColumn = managerforms::vBox(widgetModels, 6, 6, 6, 0);
    auto *widget2 = new QWidget(widgetModels);
    widget2->setObjectName(QStringLiteral("widget_2"));
    widget2->setAttribute(Qt::WA_StyledBackground);
    widget2->setFixedHeight(40);
    widget2->setStyleSheet(
        QStringLiteral("QWidget#widget_2{border-radius:0px;  border:0px solid #e6e7eb; border-bottom-width:1px;}"));
    auto *importRow = managerforms::hBox(widget2, 8, 4, 8, 4);
    importRow->addStretch();
    m_btnImport = new QPushButton(widget2);
    m_btnImport->setObjectName(QStringLiteral("btnImport"));
    m_btnImport->setMinimumWidth(70);
    importRow->addWidget(m_btnImport);
    m_listItems = new QListWidget(widgetModels);
    m_listItems->setObjectName(QStringLiteral("listItems"));
    m_listItems->setStyleSheet(QStringLiteral("QListWidget{border-style:none;background:transparent;}"));
    m_listItems->setFrameShape(QFrame::NoFrame);
    modelsColumn->addWidget(widget2);
    modelsColumn->addWidget(m_listItems);
    pageRow->addWidget(widgetModels);

    m_label = new QLabel(widgetMain);
    m_label->setObjectName(QStringLiteral("label"));
    m_label->setMinimumHeight(30);
    QFont hintFont = m_label->font();
    hintFont.setPointSize(11);
    m_label->setFont(hintFont);
    mainColumn->addWidget(m_label);

    // Needs m_widgetTitle and its named children to exist already.
    initTitleBar();
    setTitle(translateText(QStringLiteral("#IDS_ModelManage")));

    m_label->setText(translateText(QStringLiteral("#IDS_DClicked_SelectModel")));
    // The hint stays hidden unless init is called with selectMode.
    m_label->hide();
    initToolButton(btnNew, GrayOutlineButtonStyle, translateText(QStringLiteral("#IDS_NewGroup")),
                   QStringLiteral(":/res/images/add.svg"), QStringLiteral(":/res/images/add_hover.svg"));
    setButtonImages(btnRefresh, GrayIconButtonStyle, QStringLiteral(":/res/images/refresh.svg"),
                    QStringLiteral(":/res/images/refresh_hover.svg"), translateText(QStringLiteral("#IDS_Refresh")));
    // A refresh asks the camera again and rebuilds the whole group list.
    connect(btnRefresh, &QPushButton::clicked, this, &ResourceManageDlg::updateGroupList);

    m_listGroups->setSelectionMode(QAbstractItemView::SingleSelection);
    m_listGroups->setContentsMargins(0, 0, 0, 0);
    m_listGroups->setSpacing(8);
    m_listGroups->setResizeMode(QListView::Adjust);
    m_listGroups->setMovement(QListView::Static);
    m_listGroups->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    m_listGroups->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_listGroups->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_listGroups->setStyleSheet(QStringLiteral(
        "QListWidget{border:none; color:#000000; background:transparent;}QListWidget::Item{border:1px solid #d5d5d5; "
        "border-radius:8px; background:#ffffff;}QListWidget::Item:hover{border:2px solid #497EE9;}"
        "QListWidget::Item:selected{border:2px solid #0c3484; background:#0c3484;}"));
    connect(m_listGroups, &QListWidget::itemSelectionChanged, this, &ResourceManageDlg::OnGroupSelectChanged);

    m_listItems->setSelectionMode(QAbstractItemView::SingleSelection);
    m_listItems->setContentsMargins(24, 24, 24, 24);
    m_listItems->setViewMode(QListView::IconMode);
    m_listItems->setSpacing(16);
    m_listItems->setResizeMode(QListView::Adjust);
    m_listItems->setMovement(QListView::Static);
    m_listItems->setStyleSheet(QStringLiteral(
        "QListWidget{background:transparent; border:none; color:#000000;}QListWidget::Item{background:#ffffff; "
        "border:1px solid #d5d5d5; border-radius:8px;}QListWidget::Item:hover{border:2px solid #497EE9;}"
        "QListWidget::Item:selected{border:2px solid #497EE9;}"));

    m_btnImport->setText(translateText(QStringLiteral("#IDS_ImportFromPC")));
    m_btnImport->setCursor(Qt::PointingHandCursor);
    m_btnImport->setStyleSheet(PrimaryButtonStyle);
    // Enabled by updateGroupState once at least one group is listed.
    m_btnImport->setEnabled(false);
}

bool ResourceManageDlg::init(QPointer<ZDDeviceConnector> connector, bool selectMode)
{
    // When init fails nothing is stored, m_resource stays null, and every action slot returns at
    // once.
    if (!connector)
        return false;
    QPointer<ZDVisionResource> resource = connector->visionResource();
    if (!resource)
        return false;
    m_connector = connector;
    m_resource = resource;
    m_selectMode = selectMode;
    // The double-click hint is shown only when a card double-click accepts the dialog.
    m_label->setVisible(selectMode);
    QTimer::singleShot(kResListDelayMs, this, [this] {
        updateGroupList();
        qDebug() << "ResourceManageDlg::init...singleShot...end...";
    });
    return true;
}

bool ResourceManageDlg::onClose()
{
    qDebug() << "ResourceManageDlg::onClose...";
    // Set so that a listing that ends after closing pops no failure box.
    m_closed = true;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Groups

void ResourceManageDlg::updateGroupList()
{
    if (!m_resource)
        return;
    // listResources blocks. The dialog is checked after it returns, so one deleted meanwhile is
    // not touched.
    QPointer<ResourceManageDlg> self(this);
    bool ok = false;
    QList<VisionResGroup> groups = m_resource->listResources(QStringLiteral("AMOLST"), &ok);
    if (!self)
        return;
    m_groups = groups;
    m_listGroups->clear();
    for (const VisionResGroup &group : qAsConst(m_groups)) {
        // A group with no items is always shown. A group with items is shown if any item's op is
        // empty or equals m_op ignoring case. With m_op "Detect", a group holding "detect" and
        // "Count" is listed, but one holding only "Count" is not.
        bool shown = group.items.isEmpty();
        for (const VisionResInfo &info : group.items) {
            qDebug() << "ResourceManageDlg::updateGroupList()..." << info.op << info.uuid << info.name << info.path;
            if (info.op.isEmpty() || info.op.compare(m_op, Qt::CaseInsensitive) == 0) {
                shown = true;
                break;
            }
        }
        if (shown)
            addGroupItem(group);
    }
    // clear() dropped the selection, so this selects the first row and fills the cards.
    updateGroupState();
    // The box appears both when the listing failed and when it succeeded but no group passed the
    // filter.
    if (!m_closed && (!ok || m_listGroups->count() == 0))
        NMessageBox::showMessage(translateText(QStringLiteral("#IDS_Tips")),
                                 translateText(QStringLiteral("#IDS_GetResourceGroup_failed")),
                                 translateText(QStringLiteral("#IDS_OK|")), 350);
}

void ResourceManageDlg::addGroupItem(const VisionResGroup &group)
{
    auto *item = new QListWidgetItem;
    item->setSizeHint(QSize(280, 80));
    auto *row = new ResGroupItem(this, item);
    // The row's object name is the group uuid. Selection, deletion and import all find the group
    // by it.
    row->setObjectName(group.uuid);
    m_listGroups->addItem(item);
    m_listGroups->setItemWidget(item, row);
    QLabel *name = row->nameLabel();
    name->setText(group.name);
    if (elideLabel(name, name->width() - 10))
        name->setToolTip(group.name);
    row->updateStyle();
}

void ResourceManageDlg::updateGroupState()
{
    // With no groups, import is disabled and the old cards are removed.
    if (m_listGroups->count() == 0) {
        m_btnImport->setEnabled(false);
        m_listItems->clear();
    } else {
        m_btnImport->setEnabled(true);
    }
    // Selection falls to the first row only when no single row is selected.
    if (!selectedGroupItem() && m_listGroups->count() > 0)
        if (QWidget *first = m_listGroups->itemWidget(m_listGroups->item(0)))
            selectGroup(first->objectName());
}

ResGroupItem *ResourceManageDlg::selectedGroupItem() const
{
    const QList<QListWidgetItem *> selected = m_listGroups->selectedItems();
    // Returns null unless exactly one row is selected.
    if (selected.size() != 1)
        return nullptr;
    return qobject_cast<ResGroupItem *>(m_listGroups->itemWidget(selected.first()));
}

void ResourceManageDlg::selectGroup(const QString &groupId)
{
    for (int i = 0; i < m_listGroups->count(); ++i) {
        QListWidgetItem *item = m_listGroups->item(i);
        auto *row = qobject_cast<ResGroupItem *>(m_listGroups->itemWidget(item));
        if (!row)
            continue;
        // Only the row with that id stays selected, and every row is restyled to match.
        item->setSelected(row->objectName() == groupId);
        row->updateStyle();
    }
    // Called here whatever the selection signals did, so the cards always match groupId. An id
    // with no group in m_groups leaves the card list empty.
    updateRess(groupId);
}

void ResourceManageDlg::OnGroupSelectChanged()
{
    // Every row is restyled, because the row that lost the selection must switch back too.
    for (int i = 0; i < m_listGroups->count(); ++i)
        if (auto *row = qobject_cast<ResGroupItem *>(m_listGroups->itemWidget(m_listGroups->item(i))))
            row->updateStyle();
    // With nothing selected, the cards of the previous group stay.
    if (ResGroupItem *row = selectedGroupItem())
        updateRess(row->objectName());
}

void ResourceManageDlg::updateRess(QString groupId)
{
    // Cards are rebuilt from m_groups only, without asking the camera.
    m_listItems->clear();
    for (const VisionResGroup &group : qAsConst(m_groups)) {
        if (group.uuid != groupId)
            continue;
        for (const VisionResInfo &info : group.items)
            addResItem(groupId, info);
        return;
    }
}

void ResourceManageDlg::addResItem(const QString &groupId, const VisionResInfo &info)
{
    // The same op filter as the group list, so a card of another operator is never shown.
    if (!info.op.isEmpty() && info.op.compare(m_op, Qt::CaseInsensitive) != 0)
        return;
    auto *card = new ResItem(m_listItems);
    // The card's object name is the resource uuid, which removeListItem matches on.
    card->setObjectName(info.uuid);
    // Lets eventFilter see double-clicks on the card for select mode.
    card->installEventFilter(this);
    connect(card, &ResItem::remove, this, &ResourceManageDlg::deleteRes);
    auto *item = new QListWidgetItem;
    item->setSizeHint(QSize(135, 135));
    m_listItems->addItem(item);
    m_listItems->setItemWidget(item, card);
    card->setResInfo(groupId, info);
}

bool ResourceManageDlg::removeListItem(QListWidget *list, const QString &objectName)
{
    for (int i = 0; i < list->count(); ++i) {
        QWidget *widget = list->itemWidget(list->item(i));
        if (widget && widget->objectName() == objectName) {
            delete list->takeItem(i); // the view releases its widget later
            return true;
        }
    }
    return false;
}

bool ResourceManageDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (auto *card = qobject_cast<ResItem *>(watched)) {
        // Outside select mode a double-click on a card does nothing here.
        if (m_selectMode && event->type() == QEvent::MouseButtonDblClick) {
            m_selectedGroupId = card->groupId();
            m_selectedResInfo = card->resInfo();
            // Closes the dialog as accepted, with m_selectedGroupId and m_selectedResInfo holding
            // the chosen card.
            accept();
        }
    } else if (event->type() == QEvent::MouseButtonPress
               && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (auto *row = qobject_cast<ResGroupItem *>(watched->parent())) {
            // After the press has been delivered: the deletion runs a modal box and may remove
            // the row whose button is being pressed.
            const QString name = watched->objectName();
            // The row may be gone by the time the call runs, and then the click is dropped.
            QPointer<ResGroupItem> guard(row);
            QTimer::singleShot(0, this, [this, name, guard] {
                if (guard)
                    onGroupButtonClicked(name, guard.data());
            });
        }
    }
    // The event always goes on, so the button still gets its press.
    return NDialogEx::eventFilter(watched, event);
}

bool ResourceManageDlg::onGroupButtonClicked(const QString &objectName, ResGroupItem *row)
{
    // Only the button named "ID_Delete" acts; any other name returns false.
    if (!m_resource || !row || objectName != QLatin1String("ID_Delete"))
        return false;
    const QString uuid = row->objectName();
    const QString name = row->name();
    const QString text = QStringLiteral("%1 <font color=red><b>{%2}</b></font>")
                             .arg(translateText(QStringLiteral("#IDS_DeleteGroup_Tips")), name.toHtmlEscaped());
    QPointer<ResourceManageDlg> self(this);
    // Only an answer of 1 goes on to delete.
    if (NMessageBox::showMessage(translateText(QStringLiteral("#IDS_Tips")), text, QString(), 350) != 1 || !self)
        return false;
    bool ok = false;
    // Checked again, because the resource object may have gone while the box was open.
    if (m_resource)
        m_resource->deleteGroup(QStringLiteral("AMODGR"), uuid, &ok);
    if (!self)
        return false;
    // On failure the row and m_groups are left as they were, and a toast says so.
    if (!ok) {
        ToastLabel::showToast(this, translateText(QStringLiteral("#IDS_DeleteGroup_Failed")), 3000, 12);
        return false;
    }
    // The group leaves m_groups as well as the list, so a refill cannot bring it back.
    for (int i = 0; i < m_groups.size(); ++i) {
        if (m_groups.at(i).uuid == uuid) {
            m_groups.removeAt(i);
            break;
        }
    }
    removeListItem(m_listGroups, uuid);
    // If the deleted row was the selected one, the first remaining group becomes selected. If none
    // remain, import is disabled and the cards cleared.
    updateGroupState();
    return true;
}

void ResourceManageDlg::deleteRes(QString groupId, QString resId, QString resName)
{
    if (!m_resource)
        return;
    const QString text = QStringLiteral("%1 <font color=red><b>{%2}</b></font>")
                             .arg(translateText(QStringLiteral("#IDS_DelModel_Tips")), resName.toHtmlEscaped());
    QPointer<ResourceManageDlg> self(this);
    if (NMessageBox::showMessage(translateText(QStringLiteral("#IDS_Tips")), text, QString(), 350) != 1 || !self)
        return;
    bool ok = false;
    if (m_resource)
        m_resource->deleteResource(QStringLiteral("AMODEL"), groupId, resId, &ok);
    // A failed delete is silent, and the card stays.
    if (!ok || !self)
        return;
    // The item leaves m_groups too, so the next updateRess does not rebuild its card.
    for (VisionResGroup &group : m_groups) {
        if (group.uuid != groupId)
            continue;
        for (int i = 0; i < group.items.size(); ++i) {
            if (group.items.at(i).uuid == resId) {
                group.items.removeAt(i);
                break;
            }
        }
        break;
    }
    removeListItem(m_listItems, resId);
}

void ResourceManageDlg::on_btnNew_clicked()
{
    if (!m_resource)
        return;
    QStringList names;
    // The taken names come from the rows shown, so a group hidden by the op filter is not among
    // them.
    for (int i = 0; i < m_listGroups->count(); ++i)
        if (auto *row = qobject_cast<ResGroupItem *>(m_listGroups->itemWidget(m_listGroups->item(i))))
            names << row->name();
    QString text;
    QPointer<ResourceManageDlg> self(this);
    const int answer = NInputDialog::getText(
        translateText(QStringLiteral("#IDS_NewGroup")), &text, translateText(QStringLiteral("#IDS_InputGroupName_Tips")),
        translateText(QStringLiteral("#IDS_GroupNameIsEmpty")), 10, names,
        translateText(QStringLiteral("#IDS_GroupName_Exist_Tips")), QSize(350, 160), nullptr);
    if (answer != 1 || !self)
        return;
    VisionResGroup group;
    if (m_resource)
        group = m_resource->newGroup(QStringLiteral("AMONGR"), text);
    if (!self)
        return;
    // Only a group with a uuid is added. An empty uuid adds nothing.
    if (!group.uuid.isEmpty()) {
        m_groups.append(group);
        addGroupItem(group);
        // Selecting the new group refills the cards from its items.
        selectGroup(group.uuid);
    }
    updateGroupState();
}

// ---------------------------------------------------------------------------------------------
// Import

void ResourceManageDlg::on_btnImport_clicked()
{
    ResGroupItem *row = selectedGroupItem();
    if (!row) {
        ToastLabel::showToast(this, translateText(QStringLiteral("#IDS_SelectGroup_Tips")), 3000, 12);
        return;
    }
    const QString groupId = row->objectName();
    // The dialog lives on this stack for one exec.
    ImportResDlg dialog(nullptr);
    QStringList names;
    // The shown cards all belong to the selected group, so these are its op-matching model names.
    for (int i = 0; i < m_listItems->count(); ++i) {
        auto *card = qobject_cast<ResItem *>(m_listItems->itemWidget(m_listItems->item(i)));
        if (card && card->groupId() == groupId)
            names << card->resInfo().name;
    }
    dialog.init(names);
    QPointer<ResourceManageDlg> self(this);
    // exec is modal, so the dialog may be destroyed before it returns.
    if (dialog.exec() != QDialog::Accepted || !self)
        return;
    addRes(groupId, dialog.modelName(), dialog.modelPath());
}

void ResourceManageDlg::addRes(const QString &groupId, const QString &name, const QString &path)
{
    // Called with any of the three empty, it does nothing and shows nothing.
    if (groupId.isEmpty() || name.isEmpty() || path.isEmpty())
        return;
    QByteArray data;
    QFile file(path);
    // The import dialog refuses a larger file already; one that grew since is refused with the
    // same message rather than as a failed upload.
    if (file.size() > ZDVisionResource::kMaxModelBytes) {
        qWarning() << "ResourceManageDlg::addRes...the model is larger than" << ZDVisionResource::kMaxModelBytes
                   << "bytes, not read:" << path << file.size();
        NMessageBox::showMessage(translateText(QStringLiteral("#IDS_Tips")), ZDVisionResource::modelTooLargeText(),
                                 translateText(QStringLiteral("#IDS_OK|")), 350);
        return;
    }
    // Read only: a read-only model file uploads like any other.
    if (file.exists() && file.open(QIODevice::ReadOnly))
        data = file.readAll();

    // The overlay is shown before the task is queued, so the result always has something to close.
    showWaiting(translateText(QStringLiteral("#IDS_ImportModel_ing_Tips")), QString());
    if (!m_resource) {
        // The camera's resource object went away: nothing to hand the upload to.
        onAddResult(false, groupId, VisionResInfo());
        return;
    }
    // The uuid and path are passed empty; only the bytes are sent.
    auto *task = new AddResTask(m_resource, m_op, groupId, name, QString(), QString(), data);
    // The task emits from the worker thread, so onAddResult runs queued in this dialog's thread.
    connect(task, &AddResTask::onResult, this, &ResourceManageDlg::onAddResult);
    // m_uploadBytes lets pollUploadProgress recognise the upload's frame. A percent of -1 means
    // none has been shown yet.
    m_uploadBytes = data.size();
    m_shownPercent = -1;
    // An empty read gets no polling, because no progress can be measured. The timer is made once
    // and reused.
    if (!data.isEmpty()) {
        if (!m_progressTimer) {
            m_progressTimer = new QTimer(this);
            m_progressTimer->setInterval(kResProgressPollMs);
            connect(m_progressTimer, &QTimer::timeout, this, &ResourceManageDlg::pollUploadProgress);
        }
        m_progressTimer->start();
    }
    // From here the task belongs to the resource's task thread, which runs and deletes it.
    m_resource->addTask(task);
}

void ResourceManageDlg::onAddResult(bool success, const QString &groupId, const VisionResInfo &info)
{
    qDebug() << "ResourceManageDlg::addRes...onResult..." << success << groupId << info.uuid << info.name
             << QThread::currentThreadId();
    // Polling stops first, so no percentage is drawn after the result.
    if (m_progressTimer)
        m_progressTimer->stop();
    // 100% is drawn only if some lower percent was shown. An overlay that never showed progress
    // does not jump to 100.
    if (success && m_waiting && m_shownPercent >= 0 && m_shownPercent < 100) {
        m_shownPercent = 100;
        m_waiting->showWaiting(QStringLiteral("%1 100%").arg(m_waitingText), QString());
    }
    // The overlay is closed before the modal box opens.
    closeWaiting();
    QString text;
    if (success) {
        // The new info goes into m_groups, so it shows whenever that group's cards are rebuilt.
        for (VisionResGroup &group : m_groups) {
            if (group.uuid == groupId) {
                group.items.append(info);
                break;
            }
        }
        // A card is added right away only if the same group is still selected.
        ResGroupItem *row = selectedGroupItem();
        if (row && row->objectName() == groupId)
            addResItem(groupId, info);
        text = translateText(QStringLiteral("#IDS_ImportModel_success"));
    } else {
        text = translateText(QStringLiteral("#IDS_ImportModel_failed"));
    }
    NMessageBox::showMessage(translateText(QStringLiteral("#IDS_Tips")), text,
                             translateText(QStringLiteral("#IDS_OK|")), 350);
}

void ResourceManageDlg::pollUploadProgress()
{
    // Nothing is done without an overlay, without the connector, or for an empty upload.
    if (!m_waiting || !m_connector || m_uploadBytes <= 0)
        return;
    qint64 written = 0;
    qint64 total = 0;
    // Only the upload's own frame counts (keep-alive frames are small).
    if (!ZDDeviceKit::Instance()->sendProgress(m_connector->deviceId(), written, total) || total < m_uploadBytes)
        return;
    // For example, 3,000,000 of 4,000,000 bytes written gives 75. qBound keeps the value within 0
    // to 100.
    const int percent = int(qBound<qint64>(0, written * 100 / total, 100));
    // The overlay is redrawn only when the shown percent changes.
    if (percent == m_shownPercent)
        return;
    m_shownPercent = percent;
    m_waiting->showWaiting(QStringLiteral("%1 %2%").arg(m_waitingText).arg(percent), QString());
}

void ResourceManageDlg::showWaiting(const QString &text, const QString &detail, const CancelCallback &cancel, int arg)
{
    // The overlay is made once and reused. Only the cancel callback and arg of the call that makes
    // it are kept; those of later calls are never used.
    if (!m_waiting) {
        m_waiting = new WaittingWidget(QStringLiteral("ResourceManageDlg"), this);
        m_waiting->setCoverWidgets(this, m_listItems);
        // Once the overlay has closed, the next call makes a new one.
        connect(m_waiting, &WaittingWidget::closed, this, [this] { m_waiting.clear(); });
        connect(m_waiting, &WaittingWidget::canceled, this, [cancel, arg](const QString &id) {
            if (cancel)
                cancel(id, arg);
        });
    }
    // Kept so that the progress calls can append a percent to the same text.
    m_waitingText = text;
    // The second text is the cancel button's: empty, so the overlay offers none.
    m_waiting->showWaiting(text, detail);
}

void ResourceManageDlg::closeWaiting()
{
    if (m_waiting) {
        WaittingWidget *waiting = m_waiting.data();
        // The pointer is cleared before close(), so anything run during the close already sees no
        // overlay.
        m_waiting.clear();
        waiting->close();
    }
}
