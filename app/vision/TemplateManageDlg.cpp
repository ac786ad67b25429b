/*
 * Runs the template manager: the camera's template groups on the left, the selected group's
 * templates as image tiles on the right, and a live-image page that turns a camera frame into a
 * template. The groups are read through the camera's vision resource object after init and on
 * refresh, and kept in m_groups; later changes edit that cache in place, so switching groups
 * rebuilds the tiles without asking the camera again. Thumbnails and imports run as resource tasks
 * whose results arrive in onImageResult and onAddResult. Deletions started from a row's own button
 * run later, through a queued signal or a zero timer, and each call that can outlast the dialog is
 * followed by a QPointer check. In select mode a double-clicked tile is recorded and accepts the
 * dialog.
 */
#include "vision/TemplateManageDlg.h"

#include "vision/ManagerForms.h"

#include "base/ZDI18nUtil.h"
#include "device/ZDDeviceCommand.h"
#include "device/ZDDeviceConnector.h"
#include "device/ZDSplit.h"
#include "vision/ImportTemplateDlg.h"
#include "vision/VisionHooks.h"
#include "vision/ZDVisionResource.h"
#include "widgets/ButtonsEx.h"
#include "widgets/GuiHelpers.h"
#include "widgets/ImageClipLabel.h"
#include "widgets/MainFrameHandle.h"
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
// init returns at once; the group list is read this many milliseconds later by a timer tied to the
// dialog.
constexpr int kGroupListDelayMs = 300;
// Width passed to every message box this file opens.
constexpr int kTplBoxWidth = 350;

// Looks up the translated text for a key given as a Latin-1 C string, such as "#IDS_Delete".
QString tplText(const char *key)
{
    return translateText(QLatin1String(key));
}

// Removes the row named `objectName`; the view deletes its widget later.
bool removeRow(QListWidget *list, const QString &objectName)
{
    // Row widgets are matched by object name, which is the group or template uuid. Only the first
    // match is removed, and false means that no row matched.
    for (int i = 0; i < list->count(); ++i) {
        QWidget *widget = list->itemWidget(list->item(i));
        if (widget && widget->objectName() == objectName) {
            // Hidden first, so the widget is neither painted nor clickable before it is deleted.
            widget->hide();
            delete list->takeItem(i);
            return true;
        }
    }
    return false;
}

// Key for m_pendingImages. Group "g1" and template "t7" give "g1/t7", so the same template id in
// two groups is tracked separately.
QString pendingKey(const QString &groupId, const QString &templateId)
{
    return groupId + QLatin1Char('/') + templateId;
}
} // namespace

// The dialog's widgets, built in code in the shape of its form.
struct Ui_TemplateManageDlg
{
    QWidget *widgetTitle = nullptr;
    QWidget *widgetMain = nullptr;
    QStackedWidget *stackedWidget = nullptr;
    PushButtonEx *btnNew = nullptr;
    QPushButton *btnRefresh = nullptr;
    QListWidget *listGroups = nullptr;
    QPushButton *btnGetImage = nullptr;
    QPushButton *btnImport = nullptr;
    QStackedWidget *stackedWidget_2 = nullptr;
    QWidget *pageDefault = nullptr;
    QWidget *pageGetImage = nullptr;
    QListWidget *listItems = nullptr;
    QLabel *label = nullptr;
    ImageClipLabel *labImageView = nullptr;

    // Builds a title bar above a main area. The main area's one page holds a fixed 300-px group
    // column and the template panel, whose inner stack switches between the tile list and the live
    // image view. Every named child gets its object name here because connectSlotsByName, called
    // right after, binds slots through those names.
    void setupUi(QDialog *dialog)
    {
        dialog->setObjectName(QStringLiteral("TemplateManageDlg"));
        auto *root = managerforms::vBox(dialog, 0, 0, 0, 0, 0);
        root->setObjectName(QStringLiteral("verticalLayout"));

        widgetTitle = new QWidget(dialog);
        widgetTitle->setObjectName(QStringLiteral("widgetTitle"));
        widgetTitle->setMinimumHeight(40);
        widgetTitle->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        auto *titleRow = managerforms::hBox(widgetTitle, 9, 0, 9, 0, 12);
        auto *labIcon = new QLabel(widgetTitle);
        labIcon->setObjectName(QStringLiteral("labIcon"));
        labIcon->setFixedSize(30, 30);
        labIcon->setScaledContents(true);
        auto *labTitle = new QLabel(widgetTitle);
        labTitle->setObjectName(QStringLiteral("labTitle"));
        labTitle->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto *widgetMenu = new QWidget(widgetTitle);
        widgetMenu->setObjectName(QStringLiteral("widgetMenu"));
        auto *menuGrid = new QGridLayout(widgetMenu);
        menuGrid->setContentsMargins(0, 0, 0, 0);
        menuGrid->setHorizontalSpacing(12);
        menuGrid->setVerticalSpacing(0);
        // The three title buttons sit in grid columns 1 to 3; column 0 stays empty.
        const char *menuButtons[] = {"btnMenu_Min", "btnMenu_Max", "btnMenu_Close"};
        for (int i = 0; i < 3; ++i) {
            auto *button = new QPushButton(widgetMenu);
            button->setObjectName(QLatin1String(menuButtons[i]));
            button->setFixedSize(24, 24);
            button->setFocusPolicy(Qt::NoFocus);
            menuGrid->addWidget(button, 0, i + 1);
        }
        titleRow->addWidget(labIcon);
        titleRow->addWidget(labTitle);
        titleRow->addWidget(widgetMenu);
        root->addWidget(widgetTitle);

        widgetMain = new QWidget(dialog);
        widgetMain->setObjectName(QStringLiteral("widgetMain"));
        auto *mainColumn = managerforms::vBox(widgetMain, 18, 12, 18, 18, 6);
        root->addWidget(widgetMain);
        stackedWidget = new QStackedWidget(widgetMain);
        stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
        auto *pageSelect = new QWidget(stackedWidget);
        pageSelect->setObjectName(QStringLiteral("pageSelect"));
        auto *pageRow = managerforms::hBox(pageSelect, 0, 0, 0, 0);
        stackedWidget->addWidget(pageSelect);
        mainColumn->addWidget(stackedWidget);

        auto *widgetLeft = new QWidget(pageSelect);
        widgetLeft->setObjectName(QStringLiteral("widgetLeft"));
        widgetLeft->setFixedWidth(300);
        auto *leftColumn = managerforms::vBox(widgetLeft, 0, 12, 0, 0, 6);
        auto *widgetTools = new QWidget(widgetLeft);
        widgetTools->setObjectName(QStringLiteral("widgetTools"));
        widgetTools->setFixedHeight(40);
        auto *toolsRow = managerforms::hBox(widgetTools, 8, 4, 8, 4);
        btnNew = new PushButtonEx(widgetTools);
        // Keep this name: the dialog's on_btnNew_clicked slot is bound to it by
        // connectSlotsByName.
        btnNew->setObjectName(QStringLiteral("btnNew"));
        btnNew->setMinimumWidth(100);
        btnRefresh = new QPushButton(widgetTools);
        btnRefresh->setObjectName(QStringLiteral("btnRefresh"));
        btnRefresh->setFixedSize(32, 32);
        toolsRow->addWidget(btnNew);
        toolsRow->addStretch();
        toolsRow->addWidget(btnRefresh);
        listGroups = new QListWidget(widgetLeft);
        listGroups->setObjectName(QStringLiteral("listGroups"));
        leftColumn->addWidget(widgetTools);
        leftColumn->addWidget(listGroups);
        pageRow->addWidget(widgetLeft);

        auto *widgetModels = new QWidget(pageSelect);
        widgetModels->setObjectName(QStringLiteral("widgetModels"));
        widgetModels->setAttribute(Qt::WA_StyledBackground);
        widgetModels->setStyleSheet(QStringLiteral("QWidget#widgetModels{background-color:#f0f0f0; border-radius:8px;}"));
        auto *modelsColumn = managerforms::vBox(widgetModels, 6, 6, 6, 0, 6);
        auto *widget2 = new QWidget(widgetModels);
        widget2->setObjectName(QStringLiteral("widget_2"));
        widget2->setAttribute(Qt::WA_StyledBackground);
        widget2->setFixedHeight(40);
        widget2->setStyleSheet(
            QStringLiteral("QWidget#widget_2{border-radius:0px;  border:0px solid #e6e7eb; border-bottom-width:1px;}"));
        auto *buttonsRow = managerforms::hBox(widget2, 8, 4, 8, 4);
        buttonsRow->addStretch();
        btnGetImage = new QPushButton(widget2);
        btnGetImage->setObjectName(QStringLiteral("btnGetImage"));
        // Checkable: its checked state is the live-image mode that onGetImageClicked receives and
        // that onAddResult turns off.
        btnGetImage->setCheckable(true);
        btnImport = new QPushButton(widget2);
        // Keep this name: on_btnImport_clicked is bound to it by connectSlotsByName.
        btnImport->setObjectName(QStringLiteral("btnImport"));
        for (QPushButton *button : {btnGetImage, btnImport}) {
            button->setMinimumWidth(70);
            button->setToolTipDuration(3000);
            buttonsRow->addWidget(button);
        }
        modelsColumn->addWidget(widget2);

        stackedWidget_2 = new QStackedWidget(widgetModels);
        stackedWidget_2->setObjectName(QStringLiteral("stackedWidget_2"));
        pageDefault = new QWidget(stackedWidget_2);
        pageDefault->setObjectName(QStringLiteral("pageDefault"));
        auto *defaultColumn = managerforms::vBox(pageDefault, 0, 0, 0, 0);
        listItems = new QListWidget(pageDefault);
        listItems->setObjectName(QStringLiteral("listItems"));
        listItems->setFrameShape(QFrame::NoFrame);
        // Hint shown under the tiles only in select mode; init sets its visibility.
        label = new QLabel(pageDefault);
        label->setObjectName(QStringLiteral("label"));
        label->setMinimumHeight(30);
        QFont hintFont = label->font();
        hintFont.setPointSize(11);
        label->setFont(hintFont);
        defaultColumn->addWidget(listItems);
        defaultColumn->addWidget(label);
        stackedWidget_2->addWidget(pageDefault);

        pageGetImage = new QWidget(stackedWidget_2);
        pageGetImage->setObjectName(QStringLiteral("pageGetImage"));
        auto *imageColumn = managerforms::vBox(pageGetImage, 0, 0, 0, 0);
        auto *widget3 = new QWidget(pageGetImage);
        widget3->setObjectName(QStringLiteral("widget_3"));
        widget3->setAttribute(Qt::WA_StyledBackground);
        widget3->setStyleSheet(QStringLiteral("background-color: rgb(0, 0, 0);"));
        auto *viewColumn = new QVBoxLayout(widget3);
        // The live camera image; setAsTemplate reads the frame bytes from its imageData.
        labImageView = new ImageClipLabel(widget3);
        labImageView->setObjectName(QStringLiteral("labImageView"));
        viewColumn->addWidget(labImageView);
        imageColumn->addWidget(widget3);
        stackedWidget_2->addWidget(pageGetImage);
        modelsColumn->addWidget(stackedWidget_2);
        pageRow->addWidget(widgetModels);
    }
};

// ---------------------------------------------------------------------------------------------
// TemplateGroupItem

TemplateGroupItem::TemplateGroupItem(QWidget *dialog, QListWidgetItem *item) : QWidget(dialog), m_item(item)
{
    // Row for one group in listGroups. The dialog is its parent, and m_item is the list item whose
    // selection drives updateStyle.
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(80);
    auto *layout = managerforms::hBox(this, 12, 0, 12, 0, 12);
    m_iconLabel = new QLabel(this);
    m_iconLabel->setFixedSize(40, 40);
    m_nameLabel = new QLabel(this);
    m_nameLabel->setObjectName(QStringLiteral("labName"));
    m_nameLabel->setMinimumWidth(180);
    m_deleteButton = new QPushButton(this);
    // deleteGroup acts only when the pressed child has this name.
    m_deleteButton->setObjectName(QStringLiteral("ID_Delete"));
    m_deleteButton->setFixedSize(32, 32);
    layout->addWidget(m_iconLabel);
    layout->addWidget(m_nameLabel);
    layout->addWidget(m_deleteButton);
    // The dialog's eventFilter catches left presses on this button and schedules deleteGroup for
    // this row. With a null dialog, no filter is installed.
    if (dialog)
        m_deleteButton->installEventFilter(dialog);
}

TemplateGroupItem::~TemplateGroupItem()
{
    qDebug() << "TemplateGroupItem::~TemplateGroupItem()...";
}

void TemplateGroupItem::updateStyle()
{
    if (!m_item)
        return;
    // A selected row gets the hover icon, white bold text and the white delete-hover image, to
    // suit the dark selected background set in initUi.
    const bool selected = m_item->isSelected();
    m_iconLabel->setStyleSheet(managerforms::iconStyle(selected ? "sol_item_hover.svg" : "sol_item.svg"));
    m_nameLabel->setStyleSheet(selected ? QStringLiteral("color:#ffffff; font-size:14px; font-weight:bold;")
                                        : QStringLiteral("color:#000000; font-size:14px; font-weight:bold;"));
    setButtonImages(m_deleteButton, IconStateButtonStyle, QStringLiteral(":/res/images/delete.svg"),
                    selected ? QStringLiteral(":/res/images/delete_hover_white.svg")
                             : QStringLiteral(":/res/images/delete_hover.svg"),
                    tplText("#IDS_Delete"));
    update();
}

// ---------------------------------------------------------------------------------------------
// TemplateItem

TemplateItem::TemplateItem(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_Hover);
    auto *layout = managerforms::vBox(this, 2, 2, 2, 2);
    // The stretch pushes the name label to the bottom, leaving the top of the tile free for the
    // image that paintEvent draws.
    layout->addStretch();
    m_nameLabel = new QLabel(this);
    m_nameLabel->setObjectName(QStringLiteral("labName"));
    m_nameLabel->setMinimumHeight(40);
    m_nameLabel->setContentsMargins(5, 2, 5, 2);
    m_nameLabel->setWordWrap(true);
    m_nameLabel->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    m_nameLabel->setStyleSheet(QStringLiteral("QLabel{border:none; font-size:14px;}"));
    layout->addWidget(m_nameLabel);

    // The delete button is kept out of the layout; resizeEvent pins it to the top right corner.
    m_deleteButton = new QPushButton(this);
    m_deleteButton->setObjectName(QStringLiteral("btnDelete"));
    m_deleteButton->setFixedSize(16, 16);
    setButtonImages(m_deleteButton, IconStateButtonStyle, QStringLiteral(":/res/images/wf_delete.svg"),
                    QStringLiteral(":/res/images/wf_delete_hover.svg"), tplText("#IDS_Delete"));
    // The ids and name are read at click time, so the values from the latest setTemplate are the
    // ones sent; the dialog receives them through a queued connection.
    connect(m_deleteButton, &QPushButton::clicked, this, [this] { emit remove(m_groupId, m_templateId, m_name); });
}

TemplateItem::~TemplateItem()
{
    qDebug() << "TemplateItem::~TemplateItem";
}

void TemplateItem::setTemplate(const QString &groupId, const VisionResInfo &info, const QString &cachePath)
{
    m_cachePath = cachePath;
    m_groupId = groupId;
    m_templateId = info.uuid;
    m_name = info.name;
    m_path = info.path;
    m_operator = info.op;
    m_nameLabel->setText(info.name);
    // The full name goes into the tooltip only when elideLabel returns true; otherwise any earlier
    // tooltip is cleared.
    m_nameLabel->setToolTip(elideLabel(m_nameLabel, 100, true) ? info.name : QString());
    reloadImage();
}

bool TemplateItem::reloadImage()
{
    // An empty cache path or an unreadable file leaves a null pixmap, so the result is false and
    // the tile shows only its name.
    m_pixmap = m_cachePath.isEmpty() ? QPixmap() : QPixmap(m_cachePath);
    update();
    return !m_pixmap.isNull();
}

VisionResInfo TemplateItem::info() const
{
    // Rebuilt from the four stored fields only; every other field of VisionResInfo keeps its
    // default.
    VisionResInfo info;
    info.uuid = m_templateId;
    info.name = m_name;
    info.path = m_path;
    info.op = m_operator;
    return info;
}

void TemplateItem::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A 16x16 box placed 8 px in from the right edge and 4 px down; on a 135-px-wide tile it
    // starts at x 111.
    m_deleteButton->setGeometry(width() - 24, 4, 16, 16);
}

void TemplateItem::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    if (!m_pixmap.isNull()) {
        // Leaves 5 px on three sides and 40 px at the bottom for the name label. A 135x135 tile
        // draws the image into 125x90 at (5,5), stretched without keeping its aspect ratio.
        const QRect target = rect().adjusted(5, 5, -5, -40);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(target, m_pixmap, m_pixmap.rect());
    }
    painter.end();
    QWidget::paintEvent(event);
}

// ---------------------------------------------------------------------------------------------
// TemplateManageDlg

TemplateManageDlg::TemplateManageDlg(const QString &operatorName, QWidget *parent)
    : NDialogEx(parent), m_operator(operatorName), m_ui(new Ui_TemplateManageDlg)
{
    // setupUi must come first: connectSlotsByName finds the on_<name>_clicked slots only among
    // children that already exist, and initUi styles those children.
    m_ui->setupUi(this);
    QMetaObject::connectSlotsByName(this);
    initUi();
}

TemplateManageDlg::~TemplateManageDlg()
{
    qDebug() << "TemplateManageDlg::~TemplateManageDlg...";
    // Only the struct of pointers is freed; the widgets belong to the dialog's object tree and are
    // destroyed with it.
    delete m_ui;
    m_ui = nullptr;
}

void TemplateManageDlg::initUi()
{
    initTitleBar();
    setTitle(tplText("#IDS_TemplateManage"));
    setFixedSize(1012, 694);

    // The hint stays hidden until init turns on select mode.
    m_ui->label->setText(tplText("#IDS_DClicked_SelectTemplate"));
    m_ui->label->hide();
    initToolButton(m_ui->btnNew, GrayOutlineButtonStyle, tplText("#IDS_NewGroup"), QStringLiteral(":/res/images/add.svg"),
                   QStringLiteral(":/res/images/add_hover.svg"));
    setButtonImages(m_ui->btnRefresh, GrayIconButtonStyle, QStringLiteral(":/res/images/refresh.svg"),
                    QStringLiteral(":/res/images/refresh_hover.svg"), tplText("#IDS_Refresh"));
    // A refresh rereads the whole group list from the camera and rebuilds the rows.
    connect(m_ui->btnRefresh, &QPushButton::clicked, this, &TemplateManageDlg::updateGroupList);

    QListWidget *groups = m_ui->listGroups;
    groups->setSelectionMode(QAbstractItemView::SingleSelection);
    groups->setContentsMargins(0, 0, 0, 0);
    groups->setSpacing(8);
    groups->setResizeMode(QListView::Adjust);
    groups->setMovement(QListView::Static);
    groups->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    groups->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    groups->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    groups->setStyleSheet(QStringLiteral(
        "QListWidget{border:none; color:#000000; background:transparent;}QListWidget::Item{border:1px solid #d5d5d5; "
        "border-radius:8px; background:#ffffff;}QListWidget::Item:hover{border:2px solid #497EE9;}"
        "QListWidget::Item:selected{border:2px solid #0c3484; background:#0c3484;}"));
    // A change of selection restyles the rows and loads the tiles of the newly selected group.
    connect(groups, &QListWidget::itemSelectionChanged, this, &TemplateManageDlg::OnGroupSelectChanged);

    QListWidget *items = m_ui->listItems;
    items->setSelectionMode(QAbstractItemView::SingleSelection);
    items->setContentsMargins(24, 24, 24, 24);
    items->setViewMode(QListView::IconMode);
    items->setSpacing(16);
    items->setResizeMode(QListView::Adjust);
    items->setMovement(QListView::Static);
    items->setStyleSheet(QStringLiteral(
        "QListWidget{background:transparent; border:none; color:#000000;}QListWidget::Item{background:#ffffff; "
        "border:1px solid #d5d5d5; border-radius:8px;}QListWidget::Item:hover{border:2px solid #497EE9;}"
        "QListWidget::Item:selected{border:2px solid #497EE9;}"));

    const std::pair<QPushButton *, const char *> buttons[] = {{m_ui->btnImport, "#IDS_ImportFromPC"},
                                                              {m_ui->btnGetImage, "#IDS_GetFromDevice"}};
    // Both buttons start disabled; updateButtons enables them once at least one group is listed.
    for (const auto &button : buttons) {
        const QString text = tplText(button.second);
        button.first->setText(text);
        fitButtonToText(button.first, text, 0, 0, QSize(6, 6));
        button.first->setCursor(Qt::PointingHandCursor);
        button.first->setStyleSheet(PrimaryButtonStyle);
        button.first->setEnabled(false);
    }
    // clicked(bool) carries the checked state straight into onGetImageClicked.
    connect(m_ui->btnGetImage, &QPushButton::clicked, this, &TemplateManageDlg::onGetImageClicked);

    m_ui->labImageView->setFloatingWidget(createImageToolBar());
}

QWidget *TemplateManageDlg::createImageToolBar()
{
    // Parented to the image view and handed to it as its floating widget. Refresh asks for a new
    // frame; select turns the frame on show into a template.
    auto *toolbar = new QWidget(m_ui->labImageView);
    toolbar->setObjectName(QStringLiteral("toolbar"));
    toolbar->setAttribute(Qt::WA_StyledBackground);
    toolbar->setFixedHeight(50);
    toolbar->setStyleSheet(QStringLiteral(
        "QWidget#toolbar{background-color:rgba(57,58,60,200); border-radius:3px;}QAbstractButton{background:none; "
        "border:none;}QAbstractButton:hover{background:rgba(240, 240, 240, 30);}QToolTip{border:1px solid #dbdbdb; "
        "padding:1px; color:#000000; background:#F0F0F0; font-size:14px;}"));
    auto *row = managerforms::hBox(toolbar, 5, 0, 5, 0, 6);
    row->setAlignment(Qt::AlignLeft);
    ToolButtonEx *refresh = createPlayToolButton(QStringLiteral("getimage0.png"), QStringLiteral("getimage1.png"),
                                                 QStringLiteral("getimage1.png"), tplText("#IDS_RefreshImage"));
    refresh->setObjectName(QStringLiteral("btnRefreshImage"));
    ToolButtonEx *select = createPlayToolButton(QStringLiteral("select0.png"), QStringLiteral("select1.png"),
                                                QStringLiteral("select1.png"), tplText("#IDS_SetAsTemplate"));
    select->setObjectName(QStringLiteral("btnSetAsTemplate"));
    row->addWidget(refresh);
    row->addWidget(select);
    connect(refresh, &QToolButton::clicked, this, &TemplateManageDlg::updateImage);
    connect(select, &QToolButton::clicked, this, &TemplateManageDlg::setAsTemplate);
    toolbar->adjustSize();
    return toolbar;
}

// Returns false and does nothing more when there is no connection or vision resource. Otherwise it
// stores the resource, works out the image size, sets select mode and returns true before the
// groups are read.
bool TemplateManageDlg::init(QPointer<ZDDeviceConnector> connector, bool selectMode)
{
    if (!connector)
        return false;
    QPointer<ZDVisionResource> resource = connector->visionResource<ZDVisionResource>();
    if (!resource)
        return false;
    m_resource = resource;

    const QString width = connector->infoValue(QStringLiteral("imgWidht"));
    const QString height = connector->infoValue(QStringLiteral("imgHeight"));
    // Both values must be present. A value that is not a number parses as 0.
    if (!width.isEmpty() && !height.isEmpty()) {
        m_imageWidth = width.toInt();
        m_imageHeight = height.toInt();
    }
    // Falls back to the device's "IMGGWH" default when either size is still below 1. For example,
    // info values "1280" and "abc" give 1280 and 0, so the fallback runs and replaces both.
    if ((m_imageWidth < 1 || m_imageHeight < 1) && connector->deviceCommand()) {
        const ZDSplit size(connector->deviceCommand()->defaultValueString(QStringLiteral("IMGGWH"), false), 0);
        int w = 0;
        int h = 0;
        size.intValue(QStringLiteral("W"), w);
        size.intValue(QStringLiteral("H"), h);
        // Both sizes are overwritten, so a W or H key missing from the default leaves that side at
        // 0.
        m_imageWidth = w;
        m_imageHeight = h;
    }

    m_selectMode = selectMode;
    // The double-click hint shows only in select mode, the only mode in which eventFilter accepts
    // on a double-click.
    m_ui->label->setVisible(selectMode);
    // Because the dialog is the timer's context, the timer never fires after the dialog is gone.
    QTimer::singleShot(kGroupListDelayMs, this, [this] {
        updateGroupList();
        qDebug() << "TemplateManageDlg::init...singleShot...end...";
    });
    return true;
}

bool TemplateManageDlg::onClose()
{
    qDebug() << "TemplateManageDlg::onClose...";
    // Keeps updateGroupList from raising its failure box while the dialog closes.
    m_closing = true;
    return true;
}

bool TemplateManageDlg::operatorMatches(const QString &op) const
{
    // An empty operator matches any dialog. Otherwise the names are compared ignoring case, so
    // "Match" and "match" agree.
    return op.isEmpty() || op.compare(m_operator, Qt::CaseInsensitive) == 0;
}

// ---------------------------------------------------------------------------------------------
// Groups

void TemplateManageDlg::updateGroupList()
{
    if (!m_resource)
        return;
    // The fetch can return after other events have run, and the dialog may have been deleted
    // meanwhile; in that case nothing more is touched.
    QPointer<TemplateManageDlg> self(this);
    bool ok = false;
    const QList<VisionResGroup> groups = m_resource->listResources(QStringLiteral("BMILST"), &ok);
    if (!self)
        return;
    // m_groups keeps every group returned, including those hidden below; later selections and
    // changes read their templates from it.
    m_groups = groups;
    m_ui->listGroups->clear();
    for (const VisionResGroup &group : qAsConst(m_groups)) {
        // A group is listed if it has no templates or if at least one template's operator matches.
        // With m_operator "b", templates of operators "A" and "B" show the group, while templates
        // all of "A" hide it.
        bool shown = group.items.isEmpty();
        for (const VisionResInfo &info : group.items) {
            qDebug() << "TemplateManageDlg::updateGroupList()..." << info.op << info.uuid << info.name << info.path;
            if (operatorMatches(info.op)) {
                shown = true;
                break;
            }
        }
        if (shown)
            addGroupItem(group);
    }
    // Enables the buttons and, if no row is selected, selects the first one, which loads its
    // tiles.
    updateButtons();
    // A failed fetch or an empty list shows the failure box, but not while the dialog is closing.
    if (!m_closing && (!ok || m_ui->listGroups->count() == 0))
        NMessageBox::showMessage(tplText("#IDS_Tips"), tplText("#IDS_GetTemplateGroup_failed"), tplText("#IDS_OK|"), kTplBoxWidth,
                                 nullptr);
}

void TemplateManageDlg::addGroupItem(const VisionResGroup &group)
{
    QListWidget *list = m_ui->listGroups;
    auto *item = new QListWidgetItem;
    item->setSizeHint(QSize(280, 80));
    // The row holds its list item so that updateStyle can read the item's selection.
    auto *row = new TemplateGroupItem(this, item);
    row->setObjectName(group.uuid);
    row->setFixedHeight(80);
    list->addItem(item);
    list->setItemWidget(item, row);
    // The label's width once laid out in the row, so that a long name is elided to it.
    row->resize(qMax(280, list->viewport()->width() - 2 * list->spacing()), 80);
    // The layout is activated so the label has its laid-out width before eliding. With a 300-px
    // viewport and spacing 8, the row is 284 wide; a viewport narrower than 296 leaves it at 280.
    row->layout()->activate();
    QLabel *name = row->nameLabel();
    name->setText(group.name);
    // Ten pixels are kept free. The tooltip carries the full name only when elideLabel returns
    // true.
    if (elideLabel(name, name->width() - 10))
        name->setToolTip(group.name);
    row->updateStyle();
}

void TemplateManageDlg::updateButtons()
{
    // Import and Get from device both need a group to add the template to.
    const bool any = m_ui->listGroups->count() > 0;
    m_ui->btnImport->setEnabled(any);
    m_ui->btnGetImage->setEnabled(any);
    // With no groups left, this clears the tiles that a deleted last group would otherwise leave
    // behind.
    if (!any)
        m_ui->listItems->clear();
    // Nothing changes when a row is already selected.
    if (!currentGroupItem() && any)
        if (QWidget *first = m_ui->listGroups->itemWidget(m_ui->listGroups->item(0)))
            selectGroup(first->objectName());
}

TemplateGroupItem *TemplateManageDlg::currentGroupItem() const
{
    const QList<QListWidgetItem *> selected = m_ui->listGroups->selectedItems();
    // Null when none or several are selected; the list is single-selection, so in practice only
    // when none is.
    if (selected.size() != 1)
        return nullptr;
    return qobject_cast<TemplateGroupItem *>(m_ui->listGroups->itemWidget(selected.first()));
}

void TemplateManageDlg::selectGroup(const QString &groupId)
{
    QListWidget *list = m_ui->listGroups;
    {
        // Signals are blocked so that setting each row's selection fires no itemSelectionChanged,
        // which would restyle the rows and reload the tiles once per row.
        const QSignalBlocker blocker(list);
        for (int i = 0; i < list->count(); ++i) {
            QListWidgetItem *item = list->item(i);
            QWidget *row = list->itemWidget(item);
            // Only rows named groupId end up selected. An unknown id clears the selection, and
            // updateTemplates then empties the tiles.
            item->setSelected(row && row->objectName() == groupId);
        }
    }
    // Rows are restyled here by hand, because the blocked signal never reached
    // OnGroupSelectChanged.
    for (int i = 0; i < list->count(); ++i)
        if (auto *row = qobject_cast<TemplateGroupItem *>(list->itemWidget(list->item(i))))
            row->updateStyle();
    updateTemplates(groupId);
}

void TemplateManageDlg::OnGroupSelectChanged()
{
    QListWidget *list = m_ui->listGroups;
    // Every row is restyled, since the row that lost the selection must change too.
    for (int i = 0; i < list->count(); ++i)
        if (auto *row = qobject_cast<TemplateGroupItem *>(list->itemWidget(list->item(i))))
            row->updateStyle();
    // Tiles reload only when exactly one row is selected; with none, the old tiles stay.
    if (TemplateGroupItem *row = currentGroupItem())
        updateTemplates(row->objectName());
}

void TemplateManageDlg::on_btnNew_clicked()
{
    if (!m_resource)
        return;
    // The names now listed go to the input dialog together with the text for a name that already
    // exists.
    QStringList names;
    QListWidget *list = m_ui->listGroups;
    for (int i = 0; i < list->count(); ++i)
        if (auto *row = qobject_cast<TemplateGroupItem *>(list->itemWidget(list->item(i))))
            names << row->nameLabel()->text();
    QString text;
    QPointer<TemplateManageDlg> self(this);
    const int answer = NInputDialog::getText(tplText("#IDS_NewGroup"), &text, tplText("#IDS_InputGroupName_Tips"),
                                             tplText("#IDS_GroupNameIsEmpty"), 10, names, tplText("#IDS_GroupName_Exist_Tips"),
                                             QSize(350, 160), nullptr);
    // Any answer other than 1 ends here, as does a dialog or resource that was deleted while the
    // input dialog was open.
    if (answer != 1 || !self || !m_resource)
        return;
    const VisionResGroup group = m_resource->newGroup(QStringLiteral("BMINGR"), text);
    if (!self)
        return;
    // An empty uuid means no group came back, so the rows are left as they were; updateButtons
    // still runs.
    if (!group.uuid.isEmpty()) {
        m_groups.append(group);
        addGroupItem(group);
        selectGroup(group.uuid);
    }
    updateButtons();
}

void TemplateManageDlg::deleteGroup(const QString &objectName, TemplateGroupItem *row)
{
    // Only a press on the group row's "ID_Delete" button gets past this check; other presses
    // routed here stop.
    if (!m_resource || !row || objectName != QLatin1String("ID_Delete"))
        return;
    // Copied before the modal box, during which the row may be removed, for example by a refresh.
    const QString uuid = row->objectName();
    const QString name = row->nameLabel()->text();
    // The name is escaped because the box shows rich text, so a name such as "<b>" appears
    // literally.
    const QString text = QStringLiteral("%1 <font color=red><b>{%2}</b></font>")
                             .arg(tplText("#IDS_DeleteGroup_Tips"), name.toHtmlEscaped());
    QPointer<TemplateManageDlg> self(this);
    if (NMessageBox::showMessage(tplText("#IDS_Tips"), text, QString(), kTplBoxWidth, nullptr) != 1 || !self || !m_resource)
        return;
    bool ok = false;
    m_resource->deleteGroup(QStringLiteral("BMIDGR"), uuid, &ok);
    if (!self)
        return;
    // A failed delete keeps the row and the cache and shows a toast.
    if (!ok) {
        showToastTip(this, tplText("#IDS_DeleteGroup_Failed"));
        return;
    }
    // The group leaves m_groups and each of its templates' local cache is dropped. A uuid that is
    // not in m_groups only loses its row.
    for (int i = 0; i < m_groups.size(); ++i) {
        if (m_groups.at(i).uuid != uuid)
            continue;
        const VisionResGroup group = m_groups.takeAt(i);
        if (m_resource)
            for (const VisionResInfo &info : group.items)
                m_resource->delTemplateCache(info.uuid);
        break;
    }
    removeRow(m_ui->listGroups, uuid);
    // If the deleted row was selected, updateButtons selects the new first row, or clears the
    // tiles when no group is left.
    updateButtons();
}

// ---------------------------------------------------------------------------------------------
// Templates

void TemplateManageDlg::updateTemplates(QString groupId)
{
    // Clears the tiles, then adds those of the first group with this id; an id with no group
    // leaves the list empty.
    m_ui->listItems->clear();
    for (const VisionResGroup &group : qAsConst(m_groups)) {
        if (group.uuid != groupId)
            continue;
        // addTemplateItem drops templates of another operator, so there can be fewer tiles than
        // group.items.
        for (const VisionResInfo &info : group.items)
            addTemplateItem(groupId, info);
        return;
    }
}

void TemplateManageDlg::addTemplateItem(const QString &groupId, const VisionResInfo &info)
{
    if (!m_resource || !operatorMatches(info.op))
        return;
    QListWidget *list = m_ui->listItems;
    auto *row = new TemplateItem(list);
    row->setObjectName(info.uuid);
    // The dialog filters the tile's events to catch a double-click in select mode.
    row->installEventFilter(this);
    // Queued: the deletion asks in a modal box and removes this row, whose button is clicking.
    connect(row, &TemplateItem::remove, this, &TemplateManageDlg::deleteTemplate, Qt::QueuedConnection);
    auto *item = new QListWidgetItem;
    item->setSizeHint(QSize(135, 135));
    list->addItem(item);
    list->setItemWidget(item, row);
    // setTemplate loads the cached image; a tile without one asks the camera for a thumbnail.
    row->setTemplate(groupId, info, m_resource->templateCachePath(info.uuid, true, QString()));
    if (!row->hasImage())
        requestImage(row, true);
}

QStringList TemplateManageDlg::templateNames(const QString &groupId) const
{
    // Only the tiles now shown are counted. These belong to the selected group and match the
    // operator, so templates of other operators are not included. The result is handed to
    // ImportTemplateDlg.
    QStringList names;
    QListWidget *list = m_ui->listItems;
    for (int i = 0; i < list->count(); ++i) {
        auto *row = qobject_cast<TemplateItem *>(list->itemWidget(list->item(i)));
        if (row && row->groupId() == groupId)
            names << row->name();
    }
    return names;
}

void TemplateManageDlg::requestImage(TemplateItem *row, bool thumbnail)
{
    if (!m_resource || !row)
        return;
    const QString key = pendingKey(row->groupId(), row->templateId());
    // One fetch per thumbnail at a time: rebuilding rows while the camera is slow must not pile
    // up requests. A failed fetch is asked again at the next rebuild.
    if (m_pendingImages.contains(key))
        return;
    m_pendingImages.insert(key);
    // The task carries the group and template ids, and its onResult reaches onImageResult.
    auto *task = new GetTemplateTask(m_resource, row->groupId(), row->templateId(), thumbnail);
    connect(task, &GetTemplateTask::onResult, this, &TemplateManageDlg::onImageResult);
    m_resource->addTask(task);
}

void TemplateManageDlg::onImageResult(bool success, const QString &groupId, const QString &templateId)
{
    qDebug() << "TemplateManageDlg...requestImage..." << success << groupId << templateId
             << QThread::currentThreadId();
    // The key is dropped on success and on failure alike, so the next rebuild may ask again.
    m_pendingImages.remove(pendingKey(groupId, templateId));
    QListWidget *list = m_ui->listItems;
    for (int i = 0; i < list->count(); ++i) {
        auto *row = qobject_cast<TemplateItem *>(list->itemWidget(list->item(i)));
        // The row may be gone by now (list rebuilt or template deleted), in which case nothing
        // more happens. After a failure the tile keeps showing only its name.
        if (row && row->templateId() == templateId && row->groupId() == groupId) {
            if (success)
                row->reloadImage();
            return;
        }
    }
}

// Reached through a queued signal from a tile's delete button, with the values copied, so the tile
// may already be gone when this runs.
void TemplateManageDlg::deleteTemplate(QString groupId, QString templateId, QString templateName)
{
    if (!m_resource)
        return;
    const QString text = QStringLiteral("%1 <font color=red><b>{%2}</b></font>")
                             .arg(tplText("#IDS_DelTemplate_Tips"), templateName.toHtmlEscaped());
    QPointer<TemplateManageDlg> self(this);
    if (NMessageBox::showMessage(tplText("#IDS_Tips"), text, QString(), kTplBoxWidth, nullptr) != 1 || !self || !m_resource)
        return;
    bool ok = false;
    m_resource->deleteTemplate(groupId, templateId, &ok);
    // If the delete fails, the tile and m_groups stay as they were.
    if (!self || !ok)
        return;
    // m_groups is updated as well, so the template does not come back when the group is selected
    // again.
    for (VisionResGroup &group : m_groups) {
        if (group.uuid != groupId)
            continue;
        for (int i = 0; i < group.items.size(); ++i) {
            if (group.items.at(i).uuid == templateId) {
                group.items.removeAt(i);
                break;
            }
        }
        break;
    }
    removeRow(m_ui->listItems, templateId);
}

// ---------------------------------------------------------------------------------------------
// Adding

void TemplateManageDlg::on_btnImport_clicked()
{
    // Importing needs exactly one selected group; otherwise a toast asks for one.
    TemplateGroupItem *row = currentGroupItem();
    if (!row) {
        showToastTip(this, tplText("#IDS_SelectGroup_Tips"));
        return;
    }
    const QString groupId = row->objectName();
    ImportTemplateDlg dialog(nullptr);
    // The group's shown names and the camera's image size go to the import dialog.
    dialog.setTemplateInfo(templateNames(groupId), true, m_imageWidth, m_imageHeight);
    QPointer<TemplateManageDlg> self(this);
    if (dialog.exec() != QDialog::Accepted || !self)
        return;
    QString name;
    QString path;
    dialog.values(name, path);
    QFile file(path);
    // Read only: a read-only template file is taken like any other.
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return;
    // An empty file stops in addTemplate, which rejects empty data.
    const QByteArray data = file.readAll();
    file.close();
    addTemplate(groupId, name, data);
}

void TemplateManageDlg::setAsTemplate()
{
    // Takes the frame on show in the live view; nothing happens without a frame or a selected
    // group. The group list is disabled during live view, so the group selected when it began is
    // used.
    const QByteArray image = m_ui->labImageView->imageData;
    TemplateGroupItem *row = currentGroupItem();
    if (image.isEmpty() || !row)
        return;
    const QString groupId = row->objectName();
    ImportTemplateDlg dialog(nullptr);
    // Here no size is given, and only the name from values is used; the frame bytes are sent
    // instead of a file.
    dialog.setTemplateInfo(templateNames(groupId), false, 0, 0);
    dialog.nameEdit()->setFocus();
    QPointer<TemplateManageDlg> self(this);
    if (dialog.exec() != QDialog::Accepted || !self)
        return;
    QString name;
    QString path;
    dialog.values(name, path);
    addTemplate(groupId, name, image);
}

void TemplateManageDlg::addTemplate(const QString &groupId, const QString &name, const QByteArray &data)
{
    // Empty group, name or data returns before the waiting overlay is shown, so no onAddResult
    // follows.
    if (groupId.isEmpty() || name.isEmpty() || data.isEmpty())
        return;
    // The overlay stays up until onAddResult closes it.
    showWaiting(tplText("#IDS_ImportTemplate_ing_Tips"));
    if (!m_resource) {
        // The camera's resource object went away: nothing to hand the task to.
        onAddResult(false, groupId, VisionResInfo());
        // The failure goes through onAddResult so that the overlay closes and the failure box
        // shows.
        return;
    }
    auto *task = new AddTemplateTask(m_resource, m_operator, groupId, name, data);
    connect(task, &AddTemplateTask::onResult, this, &TemplateManageDlg::onAddResult);
    m_resource->addTask(task);
}

void TemplateManageDlg::onAddResult(bool success, const QString &groupId, const VisionResInfo &info)
{
    qDebug() << "TemplateManageDlg::addTemplate...onResult..." << success << groupId << info.uuid << info.name
             << info.op << QThread::currentThreadId();
    closeWaiting();
    QString text;
    if (success) {
        // The cached group gains the template even if another group is now selected, so the
        // template shows when its group is selected later.
        for (VisionResGroup &group : m_groups) {
            if (group.uuid == groupId) {
                group.items.append(info);
                break;
            }
        }
        TemplateGroupItem *row = currentGroupItem();
        // A tile is added only if the target group is still the selected one.
        if (row && row->objectName() == groupId)
            addTemplateItem(groupId, info);
        text = tplText("#IDS_ImportTemplate_success");
        // click() on a checked button unchecks it and emits clicked(false), so onGetImageClicked
        // returns to the tile list and re-enables the controls.
        if (m_ui->btnGetImage->isChecked())
            m_ui->btnGetImage->click();
    } else {
        text = tplText("#IDS_ImportTemplate_failed");
    }
    // One box reports either outcome.
    NMessageBox::showMessage(tplText("#IDS_Tips"), text, tplText("#IDS_OK|"), kTplBoxWidth, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Live image

void TemplateManageDlg::onGetImageClicked(bool checked)
{
    // During live view, creating, refreshing, importing and switching groups are all off, so the
    // group that setAsTemplate uses cannot change.
    m_ui->btnImport->setEnabled(!checked);
    m_ui->btnNew->setEnabled(!checked);
    m_ui->btnNew->refreshIcon();
    m_ui->btnRefresh->setEnabled(!checked);
    m_ui->listGroups->setEnabled(!checked);
    if (checked) {
        m_ui->stackedWidget_2->setCurrentWidget(m_ui->pageGetImage);
        // Entering live view fetches a frame at once.
        updateImage();
    } else {
        m_ui->stackedWidget_2->setCurrentWidget(m_ui->pageDefault);
    }
}

void TemplateManageDlg::updateImage()
{
    // Without an edit frame a toast shows and the method returns before any waiting overlay opens.
    IVisionEditFrameAccess *frame = visionEditFrameAccess();
    if (!frame || !frame->hasEditFrame()) {
        showToast(tplText("#IDS_GetImage_Failed"), 3000, 12);
        return;
    }
    showWaiting(tplText("#IDS_GetImage_ing"));
    QPointer<TemplateManageDlg> self(this);
    QByteArray image;
    QString type;
    const bool ok = frame->getRealTimeImage(image, type);
    // The frame is shown only if the fetch succeeded and the dialog still exists.
    if (ok && self)
        m_ui->labImageView->setImage(image, QRect());
    else
        showToast(tplText("#IDS_GetImage_Failed"), 3000, 12);
    if (self)
        closeWaiting();
}

void TemplateManageDlg::showWaiting(const QString &text)
{
    // One overlay is built and then reused; it covers the dialog and the image view.
    if (!m_waiting) {
        m_waiting = new WaittingWidget(QStringLiteral("TemplateManageDlg"), this);
        m_waiting->setCoverWidgets(this, m_ui->labImageView);
        // When the overlay closes by itself, the pointer is cleared so that the next call builds a
        // new one.
        connect(m_waiting, &WaittingWidget::closed, this, [this] { m_waiting.clear(); });
    }
    m_waiting->showWaiting(text, QString());
}

void TemplateManageDlg::closeWaiting()
{
    if (m_waiting) {
        // The raw pointer is kept, the guard is cleared and then the overlay is closed, so a
        // second closeWaiting finds nothing to do.
        WaittingWidget *waiting = m_waiting.data();
        m_waiting.clear();
        waiting->close();
    }
}

// ---------------------------------------------------------------------------------------------
// Events

bool TemplateManageDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (auto *row = qobject_cast<TemplateItem *>(watched)) {
        // A double-click on a tile in select mode records its group and template and accepts the
        // dialog; the event still goes on to the base filter.
        if (m_selectMode && event->type() == QEvent::MouseButtonDblClick) {
            m_selectedGroupId = row->groupId();
            m_selectedTemplate = row->info();
            accept();
        }
    } else if (event->type() == QEvent::MouseButtonPress
               && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && m_ui->btnNew->isEnabled()) {
        // Any other watched object counts only on a left press while btnNew is enabled, which is
        // not the case during live view, and only if its parent is a group row, as the delete
        // button's parent is.
        if (auto *row = qobject_cast<TemplateGroupItem *>(watched->parent())) {
            // After the press has been delivered: the deletion runs a modal box and removes the
            // row whose button is being pressed.
            const QString name = watched->objectName();
            // The guard drops the call if the row was deleted before the timer fired, for example
            // by a refresh.
            QPointer<TemplateGroupItem> guard(row);
            QTimer::singleShot(0, this, [this, name, guard] {
                if (guard)
                    deleteGroup(name, guard.data());
            });
        }
    }
    // The press is never consumed here, so the button still receives it.
    return NDialogEx::eventFilter(watched, event);
}
