/*
 * Lists the camera's vision solutions and lets the user create, delete, apply, refresh and re-sort
 * them; the Import and Save buttons are hidden and the name field is read-only. exec attaches the
 * dialog to the connector's solution object, whose list, current-solution and info signals each
 * rebuild the rows, and schedules initialLoad to record the current solution and request the list.
 * Each row is a SolutionManageItem set into a QListWidget item, and presses on its delete button
 * reach the dialog's event filter, which defers them to handleItemAction. Every command on the
 * solution object may let the dialog or that object go away, so each result is applied only after
 * QPointer checks.
 */
#include "vision/SolutionManageDlg.h"

#include "vision/ManagerForms.h"

#include "base/ZDI18nUtil.h"
#include "device/DeviceHooks.h"
#include "device/ZDDeviceConnector.h"
#include "device/ZDDeviceResource.h"
#include "vision/ZDVisionTools.h"
#include "widgets/ButtonsEx.h"
#include "widgets/GuiHelpers.h"
#include "widgets/NInputDialog.h"
#include "widgets/NMessageBox.h"
#include "widgets/StyleConstants.h"
#include "widgets/ToastLabel.h"

#include <QDateTime>
#include <QDebug>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSvgRenderer>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// The timer fires from the event loop that NDialogEx::exec enters below, so the first commands run
// only after exec has started.
constexpr int kInitialLoadDelayMs = 300;
// Width passed to every message box in this file.
constexpr int kSolBoxWidth = 350;

// Translated text for a "#IDS_..." key.
QString solText(const char *key)
{
    return translateText(QLatin1String(key));
}

// Shows the translated key as a toast over the given widget; used to report failed commands.
void toast(QWidget *on, const char *key)
{
    showToastTip(on, solText(key));
}

} // namespace

// The dialog's widgets, built in code in the shape of its form.
struct Ui_SolutionManageDlg
{
    QWidget *widgetTitle = nullptr;
    QLabel *labIcon = nullptr;
    QLabel *labTitle = nullptr;
    QWidget *widgetMain = nullptr;
    QWidget *widgetLeft = nullptr;
    QWidget *widgetTools = nullptr;
    PushButtonEx *btnNew = nullptr;
    ToolButtonEx *btnImport = nullptr;
    QPushButton *btnRefresh = nullptr;
    QPushButton *btnSort = nullptr;
    QListWidget *listSolutions = nullptr;
    QWidget *widgetRight = nullptr;
    QLabel *labSolutionImage = nullptr;
    QWidget *widgetEdit = nullptr;
    QLabel *labName = nullptr;
    QLineEdit *lnedName = nullptr;
    QLabel *labModifyTime = nullptr;
    QLabel *labBirthTime = nullptr;
    QPushButton *btnSave = nullptr;
    QPushButton *btnApply = nullptr;

    // Builds the title bar, a left column (tool row above the solution list, fixed at 300 wide)
    // and a right panel (picture, name and time grid, Save/Apply row). The object names matter:
    // connectSlotsByName in the dialog's constructor binds on_btnNew_clicked,
    // on_btnRefresh_clicked and the rest by them, so renaming a button silently drops its slot.
    void setupUi(QDialog *dialog)
    {
        // Keeps a name the dialog already has.
        if (dialog->objectName().isEmpty())
            dialog->setObjectName(QStringLiteral("SolutionManageDlg"));
        dialog->resize(1109, 600);
        auto *root = new QVBoxLayout(dialog);
        root->setContentsMargins(0, 0, 0, 0);
        root->setSpacing(0);

        widgetTitle = new QWidget(dialog);
        widgetTitle->setObjectName(QStringLiteral("widgetTitle"));
        widgetTitle->setMinimumHeight(40);
        widgetTitle->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        auto *titleRow = managerforms::hBox(widgetTitle, 9, 0, 9, 0, 12);
        labIcon = new QLabel(widgetTitle);
        labIcon->setObjectName(QStringLiteral("labIcon"));
        labIcon->setFixedSize(30, 30);
        labIcon->setScaledContents(true);
        labIcon->setAlignment(Qt::AlignCenter);
        labTitle = new QLabel(widgetTitle);
        labTitle->setObjectName(QStringLiteral("labTitle"));
        labTitle->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto *widgetMenu = new QWidget(widgetTitle);
        widgetMenu->setObjectName(QStringLiteral("widgetMenu"));
        auto *menuGrid = new QGridLayout(widgetMenu);
        menuGrid->setContentsMargins(0, 0, 0, 0);
        menuGrid->setHorizontalSpacing(12);
        menuGrid->setVerticalSpacing(0);
        const char *menuButtons[] = {"btnMenu_Min", "btnMenu_Max", "btnMenu_Close"};
        // The three buttons fill grid columns 1 to 3; column 0 is left empty.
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
        root->addWidget(widgetTitle);

        widgetMain = new QWidget(dialog);
        widgetMain->setObjectName(QStringLiteral("widgetMain"));
        auto *mainRow = managerforms::hBox(widgetMain, 16, 24, 24, 24, 16);
        root->addWidget(widgetMain);

        widgetLeft = new QWidget(widgetMain);
        widgetLeft->setObjectName(QStringLiteral("widgetLeft"));
        widgetLeft->setFixedWidth(300);
        auto *leftColumn = new QVBoxLayout(widgetLeft);
        leftColumn->setContentsMargins(0, 0, 0, 0);
        leftColumn->setSpacing(6);
        widgetTools = new QWidget(widgetLeft);
        widgetTools->setObjectName(QStringLiteral("widgetTools"));
        widgetTools->setFixedHeight(32);
        auto *toolsRow = managerforms::hBox(widgetTools, 8, 0, 8, 0, 6);
        btnNew = new PushButtonEx(widgetTools);
        btnNew->setObjectName(QStringLiteral("btnNew"));
        btnNew->setMinimumWidth(100);
        btnImport = new ToolButtonEx(widgetTools);
        btnImport->setObjectName(QStringLiteral("btnImport"));
        btnRefresh = new QPushButton(widgetTools);
        btnRefresh->setObjectName(QStringLiteral("btnRefresh"));
        btnRefresh->setFixedSize(32, 32);
        btnSort = new QPushButton(widgetTools);
        btnSort->setObjectName(QStringLiteral("btnSort"));
        btnSort->setFixedSize(32, 32);
        // The sort direction is not a checked state but the "ascending" dynamic property set in
        // initUi and flipped in on_btnSort_clicked.
        btnSort->setCheckable(false);
        toolsRow->addWidget(btnNew);
        toolsRow->addWidget(btnImport);
        toolsRow->addStretch();
        toolsRow->addWidget(btnRefresh);
        toolsRow->addWidget(btnSort);
        listSolutions = new QListWidget(widgetLeft);
        listSolutions->setObjectName(QStringLiteral("listSolutions"));
        leftColumn->addWidget(widgetTools);
        leftColumn->addWidget(listSolutions);
        mainRow->addWidget(widgetLeft);

        widgetRight = new QWidget(widgetMain);
        widgetRight->setObjectName(QStringLiteral("widgetRight"));
        widgetRight->setStyleSheet(PanelStyle);
        auto *rightColumn = new QVBoxLayout(widgetRight);
        mainRow->addWidget(widgetRight);

        auto *widget2 = new QWidget(widgetRight);
        widget2->setObjectName(QStringLiteral("widget_2"));
        auto *imageRow = managerforms::hBox(widget2, 50, 50, 0, 0, 50);
        labSolutionImage = new QLabel(widget2);
        labSolutionImage->setObjectName(QStringLiteral("labSolutionImage"));
        labSolutionImage->setFixedSize(230, 230);
        labSolutionImage->setStyleSheet(QStringLiteral(
            "background-image:url(:/res/images/sol_defaultimage.svg); background-position:center; "
            "background-repeat:no-repeat;"));
        widgetEdit = new QWidget(widget2);
        widgetEdit->setObjectName(QStringLiteral("widgetEdit"));
        widgetEdit->setFixedHeight(100);
        widgetEdit->setStyleSheet(QStringLiteral("font-size:16px;"));
        auto *grid = new QGridLayout(widgetEdit);
        grid->setSpacing(15);
        labName = new QLabel(widgetEdit);
        labName->setObjectName(QStringLiteral("labName"));
        lnedName = new QLineEdit(widgetEdit);
        lnedName->setObjectName(QStringLiteral("lnedName"));
        lnedName->setMinimumHeight(30);
        labModifyTime = new QLabel(widgetEdit);
        labModifyTime->setObjectName(QStringLiteral("labModifyTime"));
        // OnSolutionSelectChanged writes the selected solution's modifyTime into labBirthTime.
        labBirthTime = new QLabel(widgetEdit);
        labBirthTime->setObjectName(QStringLiteral("labBirthTime"));
        // Grid row 0 holds the name label in column 1 and the name field across columns 3 and 4;
        // row 1 holds the two time labels.
        grid->addWidget(labName, 0, 1);
        grid->addWidget(lnedName, 0, 3, 1, 2);
        grid->addWidget(labModifyTime, 1, 1);
        grid->addWidget(labBirthTime, 1, 3);
        imageRow->addWidget(labSolutionImage, 0, Qt::AlignTop);
        imageRow->addWidget(widgetEdit, 0, Qt::AlignTop);
        rightColumn->addWidget(widget2);

        auto *widget4 = new QWidget(widgetRight);
        widget4->setObjectName(QStringLiteral("widget_4"));
        widget4->setFixedHeight(60);
        auto *buttonRow = new QHBoxLayout(widget4);
        QFont buttonFont;
        buttonFont.setPointSize(12);
        btnSave = new QPushButton(widget4);
        btnSave->setObjectName(QStringLiteral("btnSave"));
        btnApply = new QPushButton(widget4);
        btnApply->setObjectName(QStringLiteral("btnApply"));
        for (QPushButton *button : {btnSave, btnApply}) {
            button->setFixedSize(110, 32);
            button->setFont(buttonFont);
            buttonRow->addWidget(button);
        }
        rightColumn->addWidget(widget4);
        rightColumn->addSpacing(60);
        retranslateUi();
    }

    // Only the time placeholder "-" is set here; every other text comes from initUi.
    void retranslateUi()
    {
        labBirthTime->setText(QStringLiteral("-"));
    }
};

// ---------------------------------------------------------------------------------------------
// SolutionManageItem

SolutionManageItem::SolutionManageItem(QWidget *parent) : QWidget(parent)
{
    // Lets the row's style sheet paint its background; the height of 80 matches the list item's
    // size hint.
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(80);
}

SolutionManageItem::~SolutionManageItem()
{
    qDebug() << "SolutionManageItem::~SolutionManageItem()...";
}

// Row layout: index label, a box with a left border holding icon and name, then the delete button
// named "ID_Delete", the name handleItemAction acts on.
void SolutionManageItem::setupUi()
{
    auto *layout = managerforms::hBox(this, 0, 0, 6, 0, 0);
    m_indexLabel = new QLabel(this);
    m_indexLabel->setObjectName(QStringLiteral("labIndex"));
    m_indexLabel->setFixedWidth(36);
    m_indexLabel->setAlignment(Qt::AlignCenter);
    auto *box = new QWidget(this);
    box->setStyleSheet(QStringLiteral(".QWidget{border:0px solid #d5d5d5; border-left-width:1px;}"));
    auto *boxRow = managerforms::hBox(box, 12, 0, 6, 0, 12);
    m_iconLabel = new QLabel(box);
    m_iconLabel->setObjectName(QStringLiteral("labIcon"));
    m_iconLabel->setFixedSize(40, 40);
    m_nameLabel = new QLabel(box);
    m_nameLabel->setObjectName(QStringLiteral("labName"));
    m_nameLabel->setMinimumWidth(180);
    m_nameLabel->setMouseTracking(true);
    boxRow->addWidget(m_iconLabel);
    boxRow->addWidget(m_nameLabel);
    m_deleteButton = new QPushButton(this);
    m_deleteButton->setObjectName(QStringLiteral("ID_Delete"));
    m_deleteButton->setFixedSize(32, 32);
    layout->addWidget(m_indexLabel);
    layout->addWidget(box);
    layout->addWidget(m_deleteButton);
    // The dialog's filter goes on the delete button only. parentWidget is still the dialog here
    // because updateSolutionList calls setupUi before setItemWidget reparents the row into the
    // list; calling it afterwards would install another widget's filter.
    if (QWidget *dialog = parentWidget())
        m_deleteButton->installEventFilter(dialog);
}

void SolutionManageItem::setSolutionInfo(const SolutionInfo &info)
{
    m_solId = info.solId;
    m_solName = info.solName;
    m_createTime = info.createTime;
    m_modifyTime = info.modifyTime;
    m_flag = info.flag;
}

// Rebuilds a SolutionInfo from the five stored fields; any other member of SolutionInfo comes back
// default-constructed.
SolutionInfo SolutionManageItem::solutionInfo() const
{
    SolutionInfo info;
    info.solId = m_solId;
    info.solName = m_solName;
    info.createTime = m_createTime;
    info.modifyTime = m_modifyTime;
    info.flag = m_flag;
    return info;
}

// The current solution loses its delete button and gains the mark drawn in paintEvent;
// handleItemAction refuses it as well.
void SolutionManageItem::setCurrent(bool current)
{
    m_current = current;
    if (m_deleteButton)
        m_deleteButton->setVisible(!current);
    update();
}

void SolutionManageItem::setIndex(int number)
{
    if (m_indexLabel)
        m_indexLabel->setText(QString::number(number));
}

// Restyles from the list item's selection state: white text and white hover icons on a selected
// row, whose dark background comes from the list's style sheet, dark text otherwise. It does
// nothing before setListItem and setupUi have run. OnSolutionSelectChanged calls it for every row
// on each selection change.
void SolutionManageItem::updateStyle()
{
    if (!m_item || !m_indexLabel)
        return;
    const bool selected = m_item->isSelected();
    m_indexLabel->setStyleSheet(selected ? QStringLiteral("QLabel{color:#ffffff; font-size:20px; font-weight:bold;}")
                                         : QStringLiteral("QLabel{color:#0c3484; font-size:20px; font-weight:bold;}"));
    m_iconLabel->setStyleSheet(
        QStringLiteral("QLabel{background-image:url(:/res/images/%1); background-repeat:no-repeat; "
                       "background-position:center;}")
            .arg(selected ? QStringLiteral("sol_item_hover.svg") : QStringLiteral("sol_item.svg")));
    m_nameLabel->setStyleSheet(selected ? QStringLiteral("QLabel{color:#ffffff; font-size:14px; font-weight:bold;}")
                                        : QStringLiteral("QLabel{color:#000000; font-size:14px; font-weight:bold;}"));
    setButtonImages(m_deleteButton, IconStateButtonStyle, QStringLiteral(":/res/images/delete.svg"),
                    selected ? QStringLiteral(":/res/images/delete_hover_white.svg")
                             : QStringLiteral(":/res/images/delete_hover.svg"),
                    solText("#IDS_Delete"));
    update();
}

void SolutionManageItem::paintEvent(QPaintEvent *event)
{
    // The mark is loaded from resources on each paint and drawn 24 by 24 in the top-right corner;
    // an invalid image draws nothing.
    if (m_current) {
        QSvgRenderer mark(QStringLiteral(":/res/images/sol_using_icon.svg"));
        if (mark.isValid()) {
            QPainter painter(this);
            painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
            mark.render(&painter, QRectF(width() - 24, 0, 24, 24));
        }
    }
    QWidget::paintEvent(event);
}

// ---------------------------------------------------------------------------------------------
// SolutionManageDlg

SolutionManageDlg::SolutionManageDlg(QWidget *parent) : NDialogEx(parent), m_ui(new Ui_SolutionManageDlg)
{
    // The named child widgets must exist before connectSlotsByName, or the on_*_clicked slots stay
    // unconnected. Row delete buttons are created later, so they are never matched.
    m_ui->setupUi(this);
    QMetaObject::connectSlotsByName(this);
    initUi();
}

SolutionManageDlg::~SolutionManageDlg()
{
    qDebug() << "SolutionManageDlg::~SolutionManageDlg()...";
    delete m_ui;
    m_ui = nullptr;
    m_solution.clear();
}

// Sets texts, icons and styles once. Import and Save are hidden and the name field is read-only,
// so the right panel only shows the selection.
void SolutionManageDlg::initUi()
{
    initTitleBar();
    setTitle(solText("#IDS_SolutionManage"));
    setFixedSize(1021, 694);

    initToolButton(m_ui->btnNew, GrayOutlineButtonStyle, solText("#IDS_NewSolution"), QStringLiteral(":/res/images/add.svg"),
                   QStringLiteral(":/res/images/add_hover.svg"), QStringLiteral(":/res/images/add.svg"));
    m_ui->btnNew->checkedIcon = QStringLiteral(":/res/images/add_hover.svg");
    setButtonImages(m_ui->btnRefresh, GrayIconButtonStyle, QStringLiteral(":/res/images/refresh.svg"),
                    QStringLiteral(":/res/images/refresh_hover.svg"), solText("#IDS_Refresh"));

    m_ui->btnImport->setText(solText("#IDS_ImportSolution"));
    m_ui->btnSave->setText(solText("#IDS_Save"));
    m_ui->labName->setText(solText("#IDS_SolutionName"));
    m_ui->labModifyTime->setText(solText("#IDS_ModifyTime"));
    m_ui->btnApply->setText(solText("#IDS_Apply"));
    m_ui->btnApply->setStyleSheet(PrimaryButtonStyle);
    m_ui->btnImport->hide();

    m_ui->btnSort->setMouseTracking(true);
    // The list starts in descending order.
    m_ui->btnSort->setProperty("ascending", false);
    setButtonImages(m_ui->btnSort, GrayIconButtonStyle, QStringLiteral(":/res/images/sort.svg"),
                    QStringLiteral(":/res/images/sort_hover.svg"), solText("#IDS_SortByTime_Tips"));

    QListWidget *list = m_ui->listSolutions;
    // With single selection, selectedItem's rule of exactly one selected row matches any real
    // selection.
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(8);
    list->setResizeMode(QListView::Adjust);
    list->setMovement(QListView::Static);
    list->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setStyleSheet(QStringLiteral(
        "QListWidget{border:none; color:#000000; background:transparent;}QListWidget::Item{border:1px solid #d5d5d5; "
        "border-radius:8px; background:#ffffff;}QListWidget::Item:hover{border:2px solid #497EE9;}"
        "QListWidget::Item:selected{border:2px solid #0c3484; background:#0c3484;}"));
    // Each selection change restyles all rows and refills the right panel.
    connect(list, &QListWidget::itemSelectionChanged, this, &SolutionManageDlg::OnSolutionSelectChanged);

    m_ui->widgetMain->setStyleSheet(QStringLiteral("QWidget#widgetMain{background-color:#f9f9f9;}"));
    m_ui->lnedName->setReadOnly(true);
    m_ui->lnedName->setStyleSheet(QStringLiteral(
        "border:none; background-color:transparent; color:#545454; font-size:14px; font-weight:bold;"));
    m_ui->labBirthTime->setStyleSheet(QStringLiteral("color:#545454; font-size:14px; font-weight:bold;"));
    m_ui->labName->setStyleSheet(QStringLiteral("font-size:14px; font-weight:bold;"));
    m_ui->labModifyTime->setStyleSheet(QStringLiteral("font-size:14px; font-weight:bold;"));
    m_ui->btnSave->hide();
}

void SolutionManageDlg::exec(QPointer<ZDDeviceConnector> connector)
{
    // Without a connector or its solution object the dialog is not shown at all.
    if (!connector || !connector->visionSolution())
        return;
    // A second exec would otherwise leave the earlier object's signals connected, and rebuilds
    // would run twice per change.
    if (m_solution)
        disconnect(m_solution, nullptr, this, nullptr);
    m_solution = connector->visionSolution();
    connect(m_solution, &ZDVisionSolution::solutionListChanged, this, &SolutionManageDlg::updateSolutionList);
    connect(m_solution, &ZDVisionSolution::currentSolutionChanged, this, &SolutionManageDlg::updateSolutionList);
    // The lambda takes no arguments, so whatever the signal passes is ignored.
    connect(m_solution, &ZDVisionSolution::solutionInfoChanged, this, [this] { updateSolutionList(); });
    // What the camera is known to use now, without asking it: closing before the initial load
    // must not look like a change.
    m_rememberedId = m_solution->cachedCurrentSolutionId();
    m_rememberedName = m_solution->cachedCurrentSolutionName();
    // The timer belongs to the dialog and is dropped if the dialog is destroyed first.
    QTimer::singleShot(kInitialLoadDelayMs, this, &SolutionManageDlg::initialLoad);
    NDialogEx::exec();
}

// Replaces the cached id and name with the camera's answers, then asks the solution object to
// refresh its list. Each call may wait, so after each one it checks that the dialog and the
// solution object still exist before storing anything.
void SolutionManageDlg::initialLoad()
{
    if (!m_solution)
        return;
    // self becomes null if the dialog is deleted while a call waits.
    QPointer<SolutionManageDlg> self(this);
    const QString id = m_solution->currentSolutionId();
    if (!self || !m_solution)
        return;
    m_rememberedId = id;
    const QString name = m_solution->currentSolutionName();
    if (!self || !m_solution)
        return;
    m_rememberedName = name;
    const bool ok = m_solution->updateSolutionList();
    if (!self)
        return;
    // After onClose has set m_closed, a failed list request is not reported.
    if (!m_closed && !ok)
        NMessageBox::showMessage(solText("#IDS_Tips"), solText("#IDS_GetSolutionList_Failed"), solText("#IDS_MessageBox_OK"),
                                 kSolBoxWidth, nullptr);
    qDebug() << "SolutionManageDlg::exec...singleShot...end...";
}

// True when the camera's current solution differs from the id or name remembered in exec and
// initialLoad, and then currentId receives the new id. Example: remembered "A" and "Line1", camera
// now on "B" gives true with currentId "B"; a rename of A also gives true. It returns false on an
// empty id or a lost solution object. Rebuilds never update the remembered pair.
bool SolutionManageDlg::checkCurrentSolutionChanged(QString &currentId)
{
    if (!m_solution)
        return false;
    const QString id = m_solution->currentSolutionId();
    if (id.isEmpty() || !m_solution)
        return false;
    const QString name = m_solution->currentSolutionName();
    if (id != m_rememberedId || name != m_rememberedName) {
        currentId = id;
        return true;
    }
    return false;
}

SolutionManageItem *SolutionManageDlg::selectedItem() const
{
    // Zero or several selected rows give null; so does a widget that is not a SolutionManageItem.
    const QList<QListWidgetItem *> items = m_ui->listSolutions->selectedItems();
    if (items.size() != 1)
        return nullptr;
    return qobject_cast<SolutionManageItem *>(m_ui->listSolutions->itemWidget(items.first()));
}

// Rebuilds every row from the solution object's map, which is iterated in ascending key order:
// ascending appends each row, descending inserts it at the top, reversing the list. Then it
// refreshes the right panel and the New button's limit. It runs on each solution signal, on sort
// and on the initial load.
void SolutionManageDlg::updateSolutionList()
{
    QListWidget *list = m_ui->listSolutions;
    // Rows go later, not now: a rebuild may run inside a command that a row's press started.
    for (int i = 0; i < list->count(); ++i) {
        if (QWidget *row = list->itemWidget(list->item(i))) {
            // Hiding removes the row from view at once, since deletion waits for the event loop.
            row->hide();
            row->deleteLater();
        }
    }
    {
        // Without the blocker, clearing could emit itemSelectionChanged and run
        // OnSolutionSelectChanged on half-removed rows; it runs once at the end instead.
        const QSignalBlocker blocker(list);
        list->clear();
    }
    // With the solution object gone, the list stays empty.
    if (!m_solution)
        return;
    const bool descending = !m_ui->btnSort->property("ascending").toBool();
    // Without a known current id this asks the camera and waits: the dialog may go meanwhile, or
    // another rebuild run, which then has the last word.
    const int generation = ++m_rebuildGeneration;
    QPointer<SolutionManageDlg> self(this);
    const QString currentId = m_solution->currentSolutionId();
    // A newer rebuild that started during the wait has cleared and filled the list itself, so this
    // one stops.
    if (!self || !m_solution || generation != m_rebuildGeneration)
        return;
    const QMultiMap<quint32, SolutionInfo> solutions = m_solution->solutions();
    // Example: a viewport 300 wide with spacing 8 gives 284; a viewport 250 wide gives the floor
    // of 280.
    const int rowWidth = qMax(280, list->viewport()->width() - 2 * list->spacing());
    for (auto it = solutions.cbegin(); it != solutions.cend(); ++it) {
        const SolutionInfo &info = it.value();
        const bool current = info.solId == currentId;
        auto *item = new QListWidgetItem;
        item->setSizeHint(QSize(280, 80));
        auto *row = new SolutionManageItem(this);
        row->setupUi();
        // The row's object name is the solution id.
        row->setObjectName(info.solId);
        row->setFixedHeight(80);
        // Numbering counts rows already inserted, so in descending order three solutions are
        // numbered 1, 2, 3 as inserted and read 3, 2, 1 from the top.
        row->setIndex(list->count() + 1);
        row->setSolutionInfo(info);
        row->setCurrent(current);
        row->setListItem(item);
        // The label's width once laid out in the row, so that a long name is elided to it.
        row->resize(rowWidth, 80);
        row->layout()->activate();
        QLabel *name = row->nameLabel();
        name->setText(info.solName);
        // When elideLabel returns true, the full name goes to the tooltip.
        if (elideLabel(name, name->width() - 10, false))
            name->setToolTip(info.solName);
        row->updateStyle();
        // Blocks the list's signals for this row's insertion and selection, so the current row is
        // selected without running OnSolutionSelectChanged; that is why its style is refreshed by
        // hand below.
        const QSignalBlocker blocker(list);
        if (descending)
            list->insertItem(0, item);
        else
            list->addItem(item);
        list->setItemWidget(item, row);
        if (current) {
            item->setSelected(true);
            row->updateStyle();
        }
    }
    // Restyles all rows and fills the right panel from the current row. With no current row, the
    // panel keeps its earlier text.
    OnSolutionSelectChanged();
    applySolutionLimit(list->count());
}

// Reaches the vision tools through the connector and device resource, stopping silently at any
// missing link, and reads the toolkit setting "max_solutions". Without that setting the New button
// keeps its state.
void SolutionManageDlg::applySolutionLimit(int rows)
{
    if (!m_solution)
        return;
    QPointer<ZDDeviceConnector> connector = m_solution->connector();
    if (!connector)
        return;
    QPointer<ZDDeviceResource> package = connector->deviceResource();
    if (!package)
        return;
    QPointer<IVisionToolKit> kit = package->visionTools();
    auto *tools = qobject_cast<ZDVisionTools *>(kit.data());
    if (!tools)
        return;
    const QMap<QString, QString> settings = tools->toolkitSettings();
    qDebug() << "SolutionManageDlg::updateSolutionList..." << settings << rows;
    const auto limit = settings.constFind(QStringLiteral("max_solutions"));
    if (limit == settings.cend())
        return;
    // Text that is no number reads as 0, which disables New.
    m_ui->btnNew->setEnabled(rows < limit.value().toInt());
    m_ui->btnNew->refreshIcon();
}

void SolutionManageDlg::OnSolutionSelectChanged()
{
    QListWidget *list = m_ui->listSolutions;
    for (int i = 0; i < list->count(); ++i)
        if (auto *row = qobject_cast<SolutionManageItem *>(list->itemWidget(list->item(i))))
            row->updateStyle();
    SolutionManageItem *row = selectedItem();
    if (!row)
        return;
    // Only a single selected row updates the panel; otherwise the previous values stay.
    const SolutionInfo info = row->solutionInfo();
    m_ui->lnedName->setText(info.solName);
    // A long name shows from its start.
    m_ui->lnedName->setCursorPosition(0);
    // A modifyTime of 0 leaves the previous time text; other values are seconds since the epoch,
    // shown in local time.
    if (info.modifyTime != 0)
        m_ui->labBirthTime->setText(
            QDateTime::fromSecsSinceEpoch(info.modifyTime).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    // The solution in use cannot be applied again.
    m_ui->btnApply->setEnabled(!row->isCurrent());
}

bool SolutionManageDlg::eventFilter(QObject *watched, QEvent *event)
{
    // Only left presses count, and only on children whose parent is a SolutionManageItem, which
    // here is the delete button the row hooked up in setupUi.
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        auto *child = qobject_cast<QWidget *>(watched);
        auto *row = child ? qobject_cast<SolutionManageItem *>(child->parentWidget()) : nullptr;
        if (row) {
            // The action waits in boxes and commands, during which the rows may be rebuilt: it
            // starts after this press has been delivered.
            const QString name = watched->objectName();
            QPointer<SolutionManageItem> guard(row);
            QTimer::singleShot(0, this, [this, name, guard] {
                if (guard)
                    handleItemAction(name, guard);
            });
        }
    }
    // The press always goes on to the base filter, so the button still receives it.
    return NDialogEx::eventFilter(watched, event);
}

void SolutionManageDlg::handleItemAction(const QString &objectName, SolutionManageItem *row)
{
    // Only the delete button acts; presses on other row children arrive here too and are ignored.
    if (!m_solution || !row || objectName != QLatin1String("ID_Delete"))
        return;
    // The info is copied before any wait, because the row may be deleted by a rebuild while the
    // box is open.
    const SolutionInfo info = row->solutionInfo();
    if (row->isCurrent())
        return;
    // From here on only the copy is used.
    row = nullptr;
    QPointer<SolutionManageDlg> self(this);
    // The name is HTML-escaped so that markup in it shows as text in the rich-text question.
    const QString text = QStringLiteral("%1 <font color=red><b>{%2}</b></font>")
                             .arg(solText("#IDS_DeleteSolution_Question"), info.solName.toHtmlEscaped());
    // Only a result of 1 goes on to delete.
    if (NMessageBox::showMessage(solText("#IDS_Tips"), text, QString(), kSolBoxWidth, nullptr) != 1)
        return;
    // The box waits in an event loop, so the dialog or the solution object may be gone afterwards.
    if (!self || !m_solution)
        return;
    const bool ok = m_solution->deleteSolution(info.solId);
    if (self && !ok)
        toast(this, "#IDS_DeleteSolution_Failed");
}

// Asks for a name, offering the names now in the list as existing ones with their own message, and
// creates the solution. Any answer but 1, or a vanished dialog or solution object, stops here;
// failure is only toasted.
void SolutionManageDlg::on_btnNew_clicked()
{
    if (!m_solution)
        return;
    QStringList names;
    QListWidget *list = m_ui->listSolutions;
    for (int i = 0; i < list->count(); ++i)
        if (auto *row = qobject_cast<SolutionManageItem *>(list->itemWidget(list->item(i))))
            names << row->solutionInfo().solName;
    QPointer<SolutionManageDlg> self(this);
    QString name;
    const int result = NInputDialog::getText(solText("#IDS_NewSolution"), &name, solText("#IDS_InputSolutionName_Tips"),
                                             solText("#IDS_SolutionName_Empty_Tips"), 20, names,
                                             solText("#IDS_SolutionName_Exist_Tips"), QSize(350, 160), nullptr);
    if (result != 1 || !self || !m_solution)
        return;
    const bool ok = m_solution->newSolution(name);
    if (self && !ok)
        toast(this, "#IDS_NewSolution_Failed");
}

void SolutionManageDlg::on_btnImport_clicked()
{
    if (!m_solution)
        return;
    // The read callback only logs the path and size; the Import button is hidden in initUi.
    readFileWithDialog(
        solText("#IDS_SolutionImport"), QStringLiteral("Taluvo Vision (*.vx)"),
        [](const QString &path, const QByteArray &content) {
            qDebug() << "SolutionManageDlg::on_btnImport_clicked..." << path << content.size();
        },
        this);
}

// Requests the list from the solution object; only a failure is toasted here.
void SolutionManageDlg::on_btnRefresh_clicked()
{
    if (!m_solution)
        return;
    QPointer<SolutionManageDlg> self(this);
    const bool ok = m_solution->updateSolutionList();
    if (self && !ok)
        toast(this, "#IDS_RefreshSolutionListFail_Tips");
}

// Flips the direction and rebuilds from the solutions already held, without asking the solution
// object for a new list.
void SolutionManageDlg::on_btnSort_clicked()
{
    m_ui->btnSort->setProperty("ascending", !m_ui->btnSort->property("ascending").toBool());
    updateSolutionList();
}

// Switches the camera to the selected solution; Apply is disabled while the current solution is
// selected.
void SolutionManageDlg::on_btnApply_clicked()
{
    if (!m_solution)
        return;
    SolutionManageItem *row = selectedItem();
    if (!row)
        return;
    const QString id = row->solutionInfo().solId;
    QPointer<SolutionManageDlg> self(this);
    const bool ok = m_solution->useSolution(id);
    if (self && !ok)
        toast(this, "#IDS_SetCurSolutionFail_Tips");
}

// An empty name is refused with a toast and an unchanged name does nothing; otherwise the selected
// solution is renamed.
void SolutionManageDlg::on_btnSave_clicked()
{
    if (!m_solution)
        return;
    SolutionManageItem *row = selectedItem();
    if (!row)
        return;
    const SolutionInfo info = row->solutionInfo();
    const QString text = m_ui->lnedName->text();
    if (text.isEmpty()) {
        toast(this, "#IDS_SolutionName_Empty_Tips");
        return;
    }
    if (text == info.solName)
        return;
    QPointer<SolutionManageDlg> self(this);
    const bool ok = m_solution->renameSolution(info.solId, text);
    if (self && !ok)
        showToastTip(this, solText("#IDS_RenameSolutionNameFail_Tips"));
}

// Marks the dialog closed so that initialLoad no longer reports a failed list request.
bool SolutionManageDlg::onClose()
{
    qDebug() << "SolutionManageDlg::onClose...";
    m_closed = true;
    return true;
}
