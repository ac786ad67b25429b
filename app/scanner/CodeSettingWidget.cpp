/*
 * Builds a grid of on/off cells for the codes of one settings page, plus a select-all box, and
 * keeps them in step with a device command model and, when given, a configuration library. init
 * reads the page description, makes one CodeItem per listed code and records it by code. A cell's
 * click comes back through enableChanged; the list writes the library and hands a change record to
 * the model, whose outcome returns to the static onEnableResult. Model and library reports only
 * repaint cells through showValue and recompute the select-all box. init must run first, since it
 * makes the command connections and the lookup table.
 */
#include "scanner/CodeSettingWidget.h"

#include "base/ZDI18nUtil.h"
#include "controls/ZDPropertyInfo.h"
#include "device/ConfigLib.h"
#include "device/ZDDeviceCommand.h"
#include "scanner/BCodePropertyWidget.h"
#include "widgets/GuiHelpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCursor>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kCodeName = QStringLiteral("ID_CodeName");
const char *const kCheckable = "Checkable";
const char *const kEnableName = "enableName";
// Size hint of each grid entry; init sizes the grid's height for three cells per row, each row
// kRowHeight high.
constexpr int kCellWidth = 120;
constexpr int kCellHeight = 60;
constexpr int kRowHeight = 68;

// Registered at static initialisation so a QVariant can carry tagCodeSettingInfo inside a
// command's user data; the constructor names it only to keep it referenced.
const int kInfoTypeId = qRegisterMetaType<tagCodeSettingInfo>("tagCodeSettingInfo");

// A value read as bytes and an off value held as text are equal when their texts are.
bool differsFromOff(const QVariant &value, const QString &off)
{
    // Example: a value "1" against an off value "0" differs, so the cell shows checked; an empty
    // value also differs from "0" and shows checked.
    return value.toString() != off;
}

} // namespace

void CodeSettingWidget::offOnValues(const QString &defaults, QString &off, QString &on)
{
    // The result stays "0" and "1" unless the split yields at least two pieces: "2-3" gives off 2
    // and on 3, while "7" or an empty string yields one piece and keeps 0 and 1.
    off = QStringLiteral("0");
    on = QStringLiteral("1");
    if (defaults == QLatin1String("0-1"))
        return;
    QStringList pieces;
    for (const QString &part : defaults.split(QLatin1Char('|')))
        pieces << part.split(QLatin1Char('-'));
    // Middle pieces are dropped: "0-4|9" yields 0, 4 and 9, so off is 0 and on is 9.
    if (pieces.size() > 1) {
        off = pieces.first();
        on = pieces.last();
    }
}

// ---- BCodeSettingWidget

BCodeSettingWidget::BCodeSettingWidget(QWidget *parent)
    : QWidget(parent)
{
    Q_UNUSED(kInfoTypeId)
}

BCodeSettingWidget::~BCodeSettingWidget()
{
    qDebug() << "BCodeSettingWidget::~BCodeSettingWidget...";
}

// ---- CodeSettingWidget

CodeSettingWidget::CodeSettingWidget(QWidget *parent)
    : BCodeSettingWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 5, 0, 0);
    layout->setSpacing(10);

    m_selectAll = new QCheckBox(translateText(QStringLiteral("#IDS_SelectAll")), this);
    layout->addWidget(m_selectAll);

    m_grid = new QListWidget(this);
    // The grid only holds item widgets: no selection, a static icon layout that rewraps on resize
    // and no scroll bars, so the fixed height set in init must fit every row.
    m_grid->setSelectionMode(QAbstractItemView::NoSelection);
    m_grid->setContentsMargins(0, 2, 0, 2);
    m_grid->setViewMode(QListView::IconMode);
    m_grid->setSpacing(7);
    m_grid->setResizeMode(QListView::Adjust);
    m_grid->setMovement(QListView::Static);
    m_grid->setFrameStyle(1);
    m_grid->setStyleSheet(QStringLiteral("QListWidget{border-style:none;background:transparent;}"));
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The grid's height is fixed when it is filled; an expanding list would pull the page's
    // spare height into the list and spread the select-all box and the grid apart.
    m_grid->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Stays hidden until init adds at least one cell.
    m_grid->hide();
    layout->addWidget(m_grid);

    // clicked fires only on user clicks, so the setChecked in updateSelectAll never loops back
    // into a batch write.
    connect(m_selectAll, &QCheckBox::clicked, this, &CodeSettingWidget::OnSelectAllClicked);
}

CodeSettingWidget::~CodeSettingWidget()
{
    qDebug() << "CodeSettingWidget::~CodeSettingWidget";
}

// Moves this list's configChanged connection to the new library; the same pointer ends up
// connected once, and null leaves the list unconnected.
void CodeSettingWidget::attachLib(ConfigLib *lib)
{
    // Only this list's own connection goes: the property panels connect to the same library.
    if (m_lib)
        disconnect(m_lib, &ConfigLib::configChanged, this, &CodeSettingWidget::slot_ConfigChanged);
    m_lib = lib;
    if (m_lib)
        connect(m_lib, &ConfigLib::configChanged, this, &CodeSettingWidget::slot_ConfigChanged);
}

bool CodeSettingWidget::init(QPointer<ZDDeviceCommand> command, const QString &page, bool editable, ConfigLib *lib)
{
    // A null command leaves the grid untouched and reports failure.
    if (!command)
        return false;
    // Re-initialising with the same model keeps its connections, so reports are not delivered
    // twice; a new model replaces every connection from the old one to this list.
    if (command != m_command) {
        if (m_command)
            disconnect(m_command, nullptr, this, nullptr);
        m_command = command;
        connect(m_command, &ZDDeviceCommand::cmdChanged, this, &CodeSettingWidget::OnCmdChanged);
        connect(m_command, &ZDDeviceCommand::cmdValueChanged, this, &CodeSettingWidget::OnCmdValueChanged);
    }
    // The page name becomes the list's object name and is handed to each cell, which passes it on
    // to its popup's property panel.
    setObjectName(page);
    attachLib(lib);

    // The returned description is owned here and deleted after the loop; a null one returns false
    // after the connections and library have already been updated.
    _tagZDPropertyInfo *info = m_command->loadPage(page, nullptr);
    if (!info)
        return false;
    for (const _tagZDPropertyPage *p : info->pages) {
        QVariant value;
        bool listed = false;
        // With a library, a code is listed only when the library holds a value for it, and that
        // value is shown; without one, a code is listed when any of its groups is visible, and the
        // model's current value is shown.
        if (m_lib) {
            listed = m_lib->value(p->id, value);
        } else {
            value = m_command->currentValue(p->id, false);
            for (const _tagZDPropertyGroup *group : p->groups)
                listed = listed || group->visible;
        }
        if (!listed)
            continue;
        // The switch's name is taken from the first item in the code's groups whose id is the code
        // itself; with none it stays empty and changeOf falls back to the label text.
        QString enableName;
        for (const _tagZDPropertyGroup *group : p->groups)
            for (const _tagZDPropertyItem *item : group->items)
                if (enableName.isEmpty() && item->id == p->id)
                    enableName = item->displayName;
        QString off, on;
        // Off and on texts come from the model's default-value string, so "2-3" gives off 2 and on
        // 3.
        offOnValues(m_command->defaultValueString(p->id, false), off, on);

        // Each cell is parented to the grid and set as the item widget of a 120 by 60 entry;
        // m_cells keeps grid order for select-all and refreshes.
        auto *item = new CodeItem(m_command, objectName(), editable, m_grid);
        item->setCode(p->id, p->displayName, enableName, off, on);
        item->showValue(value);
        connect(item, &CodeItem::enableChanged, this, &CodeSettingWidget::OnCodeItemEnableChanged);
        auto *entry = new QListWidgetItem(m_grid);
        entry->setSizeHint(QSize(kCellWidth, kCellHeight));
        m_grid->setItemWidget(entry, item);
        m_cells << item;
        if (!m_byCode.contains(p->id)) // the first cell of a code answers for it
            m_byCode.insert(p->id, item);
    }
    // Rounds up to whole rows of three: 7 cells give (7+2)/3 = 3 rows and a height of 3*68+10 =
    // 214 pixels; no cells give 10 pixels and a hidden grid.
    const int rows = (m_grid->count() + 2) / 3;
    m_grid->setFixedHeight(rows * kRowHeight + 10);
    m_grid->setVisible(m_grid->count() > 0);
    delete info;
    updateSelectAll();
    return true;
}

QList<CodeItem *> CodeSettingWidget::cells() const
{
    return m_cells;
}

CodeItem *CodeSettingWidget::cell(const QString &cmd) const
{
    return m_byCode.value(cmd);
}

void CodeSettingWidget::updateSelectAll()
{
    // The box ends checked only when every checkable cell is checked; cells with a hidden box are
    // ignored, and a list with no checkable cell leaves it checked.
    bool on = true;
    for (CodeItem *item : qAsConst(m_cells))
        if (item->isCheckable() && !item->enableBox()->isChecked())
            on = false;
    m_selectAll->setChecked(on); // setChecked does not emit clicked
}

ChangedCmdInfo CodeSettingWidget::changeOf(const CodeItem *item, bool enable, const QString &shown) const
{
    // The command is the cell's object name, the code set by setCode; the value is the cell's on
    // or off text, so defaults "0-1|5" send "5" or "0"; oldValue carries the caller's shown text,
    // not a device value.
    ChangedCmdInfo info;
    info.cmd = item->objectName();
    info.name = !item->enableName().isEmpty() ? item->enableName() : item->nameLabel()->text();
    info.value = enable ? item->onValue() : item->offValue();
    info.oldValue = shown;
    info.flag = 0;
    return info;
}

void CodeSettingWidget::OnCodeItemEnableChanged(bool enable)
{
    auto *item = qobject_cast<CodeItem *>(sender());
    // Only a CodeItem's enableChanged is handled; any other sender, or a missing model, is
    // dropped.
    if (!item || !m_command)
        return;
    const ChangedCmdInfo info =
        changeOf(item, enable, translateText(enable ? QStringLiteral("#IDS_Toggle_On") : QStringLiteral("#IDS_Toggle_Off")));
    // The library takes the new value before the model is asked to write it.
    if (m_lib)
        m_lib->setValue(info.cmd, info.value, false);
    _struResultUserDatas ud;
    // The user data routes the result to onEnableResult with the requested state and a guarded
    // pointer to the cell; the list itself travels as a guarded receiver.
    ud.append(QPointer<QObject>(this), &CodeSettingWidget::onEnableResult,
              QVariant::fromValue(tagCodeSettingInfo{enable, item}), false);
    m_command->setCmdValue(info, ud, m_lib);
}

// Returns -1 when the receiver is gone, 0 when it is not a CodeSettingWidget or the cell is gone,
// and 1 once handled.
int CodeSettingWidget::onEnableResult(bool ok, const QByteArray &reply, QPointer<QObject> receiver,
                                      const QVariant &userData)
{
    Q_UNUSED(reply)
    if (!receiver)
        return -1;
    auto *list = qobject_cast<CodeSettingWidget *>(receiver.data());
    const tagCodeSettingInfo info = userData.value<tagCodeSettingInfo>();
    if (!list || !info.item)
        return 0;
    // A refused switch goes back unless the user has switched the code again since.
    if (!ok && !(list->m_command && list->m_command->newerWriteQueued(info.item->objectName()))) {
        // Blocked so putting back the old state raises no signal from the box.
        const QSignalBlocker block(info.item->enableBox());
        info.item->enableBox()->setChecked(!info.enable);
    }
    // Runs on success too, because one switch can complete or break the all-checked state.
    list->updateSelectAll();
    return 1;
}

void CodeSettingWidget::OnSelectAllClicked(bool checked)
{
    if (!m_command)
        return;
    QVector<ChangedCmdInfo> changes;
    changes.reserve(m_cells.size());
    // Every record carries the same value text.
    const QString shown = translateText(checked ? QStringLiteral("#IDS_Toggle_On") : QStringLiteral("#IDS_Toggle_Off"));
    for (CodeItem *item : qAsConst(m_cells)) {
        // Unsupported codes are left out, the same test setCode uses to hide a cell's box.
        if (!m_command->isCmdSupported(item->objectName()))
            continue;
        changes << changeOf(item, checked, shown);
        // Each code goes into the library as it is collected, before the batch reaches the model.
        if (m_lib)
            m_lib->setValue(changes.last().cmd, changes.last().value, false);
    }
    // Guards against the list being deleted while setCmdValues runs.
    QPointer<CodeSettingWidget> self(this);
    _struResultUserDatas ud;
    // The batch carries empty user data, so no per-cell result puts a refused box back; the cells
    // move only with the model's value reports.
    m_command->setCmdValues(changes, ud, m_lib, true);
    // The cells follow the model's reports; a refused batch leaves them, so the box must too.
    if (self)
        updateSelectAll();
}

void CodeSettingWidget::OnCmdChanged(QStringList cmds, bool bEmitValueChanged)
{
    Q_UNUSED(bEmitValueChanged)
    qDebug() << "CodeSettingWidget::OnCmdChanged..." << objectName() << cmds;
    if (!m_command)
        return;
    for (const QString &cmd : cmds)
        if (CodeItem *item = m_byCode.value(cmd)) {
            // An empty current value is skipped: against an off value "0" it would differ and show
            // the cell checked.
            const QByteArray value = m_command->currentValue(cmd, false);
            if (!value.isEmpty())
                item->showValue(value);
        }
    updateSelectAll();
}

void CodeSettingWidget::OnCmdValueChanged(QVariantMap changed_cmds, bool bBlockSignals)
{
    Q_UNUSED(bBlockSignals)
    qDebug().noquote() << "CodeSettingWidget::OnCmdValueChanged..." << valuesLogText(changed_cmds);
    // Only the first cell of each code follows a report; a second cell for the same code keeps its
    // value.
    for (auto it = changed_cmds.cbegin(); it != changed_cmds.cend(); ++it)
        if (CodeItem *item = m_byCode.value(it.key()))
            item->showValue(it.value());
    updateSelectAll();
}

void CodeSettingWidget::slot_ConfigChanged(int id, QString cmd, QString value)
{
    // Reports about another library, told apart by its index, are ignored.
    if (!m_lib || m_lib->index() != id)
        return;
    CodeItem *item = cell(cmd);
    if (!item)
        return;
    item->showValue(value);
    updateSelectAll();
}

void CodeSettingWidget::setConfigLib(ConfigLib *lib)
{
    // The same library does nothing; any change rewires configChanged before the cells are
    // refreshed.
    if (lib == m_lib)
        return;
    attachLib(lib);
    if (m_lib) {
        refreshFromConfigLib();
        return;
    }
    // Without a library every cell drops its library pointer, so its popup opens without one, and
    // shows the model's value string.
    for (CodeItem *item : cells()) {
        item->setConfigLib(nullptr);
        if (m_command)
            item->showValue(m_command->cmdValueString(item->objectName()));
    }
    updateSelectAll();
}

void CodeSettingWidget::refreshFromConfigLib()
{
    if (!m_lib)
        return;
    for (CodeItem *item : cells()) {
        QVariant value;
        // A code the library does not hold keeps its previous value and library pointer.
        if (!m_lib->value(item->objectName(), value))
            continue;
        item->setConfigLib(m_lib);
        item->showValue(value);
    }
    updateSelectAll();
}

// ---- CodeItem

CodeItem::CodeItem(QPointer<ZDDeviceCommand> command, const QString &listName, bool editable, QWidget *parent)
    : QWidget(parent)
    , m_listName(listName)
    , m_command(command)
    , m_editable(editable)
{
    // WA_StyledBackground lets the .CodeItem border from the style sheet paint on this plain
    // QWidget subclass; WA_Hover turns on hover events.
    setAttribute(Qt::WA_Hover);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral(".CodeItem{border:1px solid #B6B6B6;border-radius:3px;}"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 2, 0);
    layout->setSpacing(2);

    m_enable = new QCheckBox(this);
    m_enable->setFixedWidth(18);
    layout->addWidget(m_enable);

    m_name = new QLabel(this);
    m_name->setObjectName(kCodeName);
    m_name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_name->setContentsMargins(2, 2, 2, 2);
    m_name->setWordWrap(true);
    m_name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_name->setStyleSheet(QStringLiteral("border:0; font-size:14px;"));
    layout->addWidget(m_name);

    // Only editable cells react to a click on the name; the label's event filter calls openPopup.
    if (m_editable) {
        m_name->setCursor(Qt::PointingHandCursor);
        m_name->installEventFilter(this);
    }
    connect(m_enable, &QCheckBox::clicked, this, &CodeItem::OnItemEnableClicked);
}

CodeItem::~CodeItem()
{
    qDebug() << "CodeItem::~CodeItem...";
}

void CodeItem::setCode(const QString &codeId, const QString &codeName, const QString &enableName,
                       const QString &strOff, const QString &strOn)
{
    qDebug().noquote() << "CodeItem::setCode" << ",codeId=" + codeId << ",codeName=" + codeName
                       << ",enableName=" + enableName << ",strOff=" + strOff << ",strOn=" + strOn;
    // The code id becomes the object name; changeOf, the list's lookups and the popup all read the
    // code from it.
    setObjectName(codeId);
    m_off = strOff;
    m_on = strOn;
    const QString shown = translateText(codeName);
    m_name->setText(shown);
    m_name->setToolTip(shown);
    m_enableName = translateText(enableName);
    m_name->setProperty(kEnableName, m_enableName);
    // With no model every code counts as supported; an unsupported one hides its box, marks it
    // "Checkable" 0, and is skipped by select-all.
    m_checkable = !m_command || m_command->isCmdSupported(codeId);
    if (!m_checkable) {
        m_enable->hide();
        m_enable->setProperty(kCheckable, 0);
    }
}

bool CodeItem::isCheckable() const
{
    return m_checkable;
}

void CodeItem::showValue(const QVariant &value)
{
    // Blocked so a model or library report moving the box raises no toggled signal.
    const QSignalBlocker block(m_enable);
    m_enable->setChecked(differsFromOff(value, m_off));
}

void CodeItem::OnItemEnableClicked(bool checked)
{
    qDebug() << "CodeItem::OnItemEnableClicked..." << checked;
    // clicked comes only from the user, so enableChanged never echoes a value set by showValue.
    emit enableChanged(checked);
}

bool CodeItem::eventFilter(QObject *watched, QEvent *event)
{
    // A left press on the label opens the popup; the event still goes on to the default handling.
    if (m_editable && watched == m_name && event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
        openPopup();
    return QWidget::eventFilter(watched, event);
}

void CodeItem::openPopup()
{
    auto *popup = new CodePopupWidget(this);
    auto *layout = new QVBoxLayout(popup->content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    auto *panel = new CommandPropertyWidget(popup->content());
    panel->setStyleSheet(QStringLiteral(".CommandPropertyWidget{border-radius:0px;}"));
    layout->addWidget(panel);
    // The panel shows this code's part of the list's page, with the cell's library when one is
    // set.
    panel->showPage(m_command, m_listName, objectName(), m_lib);
    popup->popup(QCursor::pos());
    const QSize size = panel->currentPageContentSize();
    // The popup's fixed width keeps it at 380 whatever the panel asks; the height is the content
    // height plus 10, capped at 450.
    popup->resize(size.width(), size.height() + 10);
    // Runs last so the screen check sees the final size and position.
    keepOnScreen(popup);
}

void CodeItem::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.end();
    QWidget::paintEvent(event);
}

// ---- CodePopupWidget

CodePopupWidget::CodePopupWidget(QWidget *parent)
    : HoldOpenPopupWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground);
    setContentsMargins(1, 1, 1, 1);
    setStyleSheet(QStringLiteral(".CodePopupWidget{border:1px solid #B6B6B6;border-radius:2px;}"));
    // These bounds clamp the size openPopup asks for.
    setFixedWidth(380);
    setMaximumHeight(450);
    setTitleVisible(false);
}

CodePopupWidget::~CodePopupWidget()
{
    qDebug() << "CodePopupWidget::~CodePopupWidget";
}
