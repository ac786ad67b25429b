/*
 * Implements the "1D2DEdit" control: a grid of tiles, one for each code type of a device page,
 * each with an enable box and, when clickable, a popup that edits that code's parameters.
 * ZDCodeSettingWidget reads the page once in setPage and keeps the tiles as pending data until
 * they are shown or asked for. items(), updateSelectAll, saveAsJson and loadFromJson work on the
 * pending data or on the built tiles, whichever exists. Each tile holds its code's parameter tree,
 * and a popup writes its values back into the tile when it is destroyed. The control's value is
 * the JSON of all those trees.
 */
#include "ZD1D2DEdit.h"

#include "base/ZDI18nUtil.h"
#include "controls/ZDControlsMnt.h"
#include "controls/ZDPropertyWidget.h"
#include "device/ZDDeviceCommand.h"
#include "device/ZDDeviceConnector.h"
#include "visioneditor/frame/VisionEditFrame.h"
#include "widgets/GuiHelpers.h"

#include <QCheckBox>
#include <QCursor>
#include <QDebug>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <memory>

namespace {

const QString kSymCodeName = QStringLiteral("ID_CodeName");
const char *const kSymCheckable = "Checkable";
constexpr int kSymTileWidth = 120;
constexpr int kSymTileHeight = 60;
constexpr int kSymRowHeight = 68;

// True once any group is visible; a page with no groups gives false and gets no tile.
bool symHasVisibleGroup(const _tagZDPropertyPage *page)
{
    for (const _tagZDPropertyGroup *g : page->groups)
        if (g->visible)
            return true;
    return false;
}

} // namespace

// ---- ZDCodeSettingWidget

ZDCodeSettingWidget::ZDCodeSettingWidget(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 5, 0, 0);
    layout->setSpacing(10);
    m_selectAll = new QCheckBox(translateText(QStringLiteral("#IDS_SelectAll")), this);
    connect(m_selectAll, &QCheckBox::clicked, this, &ZDCodeSettingWidget::OnSelectAllClicked);
    layout->addWidget(m_selectAll);
    m_list = new QListWidget(this);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setContentsMargins(0, 2, 0, 2);
    m_list->setViewMode(QListView::IconMode);
    m_list->setSpacing(7);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setMovement(QListView::Static);
    m_list->setFrameShape(QFrame::Box);
    m_list->setStyleSheet(QStringLiteral("QListWidget{border-style:none;background:transparent;}"));
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Room for three tiles a row, as the list's height assumes.
    m_list->setMinimumWidth(3 * (kSymTileWidth + 2 * 7));
    // Stays hidden until setPage finds at least one tile.
    m_list->hide();
    layout->addWidget(m_list);
}

ZDCodeSettingWidget::~ZDCodeSettingWidget()
{
    qDebug() << "ZDCodeSettingWidget::~ZDCodeSettingWidget";
}

QList<ZDCodeItem *> ZDCodeSettingWidget::items() const
{
    // Asking for tiles builds any pending ones first, even from a const method, so the list
    // returned covers every tile.
    const_cast<ZDCodeSettingWidget *>(this)->buildTiles();
    QList<ZDCodeItem *> out;
    for (int i = 0; i < m_list->count(); ++i)
        if (auto *tile = qobject_cast<ZDCodeItem *>(m_list->itemWidget(m_list->item(i))))
            out << tile;
    return out;
}

void ZDCodeSettingWidget::setPage(QPointer<ZDDeviceCommand> command, const QString &page, bool clickable)
{
    setObjectName(page);
    if (!command)
        return;
    ZDParamTree all;
    // loadPage fills `all` for the whole file; the page info is owned here and freed once the
    // tiles' data is taken.
    std::unique_ptr<_tagZDPropertyInfo> info(command->loadPage(page, &all, QString()));
    if (!info)
        return;
    m_command = command;
    m_page = page;
    m_clickable = clickable;
    for (const _tagZDPropertyPage *p : info->pages) {
        if (!symHasVisibleGroup(p))
            continue;
        PendingTile tile;
        tile.id = p->id;
        tile.name = p->displayName;
        // An unsupported code gets a tile without an enable box.
        tile.checkable = command->isCmdSupported(p->id);
        if (tile.checkable)
            tile.checked = command->currentValue(p->id) != "0";
        // The whole file was filled from the device once: the tile's tree is that page's part of
        // it, as loading the file again for this page alone would give.
        if (all.contains(p->id))
            tile.tree.insert(p->id, all.value(p->id));
        m_pending << tile;
    }
    info.reset();
    const int n = m_pending.size();
    // Rows of three, rounded up: 4 tiles give (4 + 2) / 3 = 2 rows, so 2 × 68 + 10 = 146 pixels.
    m_list->setFixedHeight((n + 2) / 3 * kSymRowHeight + 10);
    m_list->setVisible(n > 0);
    updateSelectAll();
}

void ZDCodeSettingWidget::showEvent(QShowEvent *event)
{
    buildTiles();
    QWidget::showEvent(event);
}

void ZDCodeSettingWidget::buildTiles()
{
    if (m_pending.isEmpty())
        return;
    // Emptied before the loop, so later calls to items() and updateSelectAll use the built tiles.
    const QVector<PendingTile> pending = std::move(m_pending);
    m_pending.clear();
    // Filled hidden: on a shown list every new item widget would lay the list out again.
    const bool shown = !m_list->isHidden();
    m_list->hide();
    for (const PendingTile &p : pending) {
        // Made in the list's viewport, where the list puts it anyway: the move would resolve the
        // tile's style sheets a second time.
        auto *tile = new ZDCodeItem(m_command, m_page, m_clickable, m_list->viewport());
        tile->setObjectName(p.id);
        tile->nameLabel()->setText(p.name);
        tile->setToolTip(p.name);
        if (!p.checkable) {
            tile->enableBox()->hide();
            // The property makes isCheckable false; a box without it counts as checkable.
            tile->enableBox()->setProperty(kSymCheckable, false);
        }
        tile->tree() = p.tree;
        // setChecked emits no clicked, so the initial state is not written back into the tree; the
        // connection above only carries user changes.
        tile->enableBox()->setChecked(p.checked);
        connect(tile, &ZDCodeItem::enableChanged, this, &ZDCodeSettingWidget::OnCodeItemEnableChanged);
        auto *item = new QListWidgetItem(m_list);
        item->setSizeHint(QSize(kSymTileWidth, kSymTileHeight));
        m_list->setItemWidget(item, tile);
    }
    // Restores the earlier visibility, so a list hidden for having no tiles stays hidden.
    m_list->setVisible(shown);
}

void ZDCodeSettingWidget::OnSelectAllClicked(bool checked)
{
    for (ZDCodeItem *tile : items()) {
        // Codes without an enable box are left alone; the others get the box and the tree updated,
        // since setChecked alone does not reach OnItemEnableClicked.
        if (tile->enableBox()->isHidden())
            continue;
        tile->enableBox()->setChecked(checked);
        tile->OnItemEnableClicked(checked);
    }
}

void ZDCodeSettingWidget::OnCodeItemEnableChanged(bool enable)
{
    Q_UNUSED(enable)
    if (qobject_cast<ZDCodeItem *>(sender()))
        updateSelectAll();
}

void ZDCodeSettingWidget::updateSelectAll()
{
    bool all = true;
    // Codes without an enable box do not count; with nothing checkable the box ends checked.
    for (const PendingTile &p : qAsConst(m_pending))
        if (p.checkable && !p.checked) {
            all = false;
            break;
        }
    if (!m_pending.isEmpty()) {
        m_selectAll->setChecked(all);
        return;
    }
    for (ZDCodeItem *tile : items())
        if (tile->isCheckable() && !tile->enableBox()->isChecked()) {
            all = false;
            break;
        }
    m_selectAll->setChecked(all);
}

QString ZDCodeSettingWidget::saveAsJson() const
{
    QJsonObject json;
    for (const PendingTile &p : m_pending)
        if (!paramsToJson(p.tree, json))
            qDebug() << "ZDCodeSettingWidget::saveAsJson fail!" << p.id;
    if (m_pending.isEmpty())
        for (ZDCodeItem *tile : items())
            if (!paramsToJson(tile->values(), json))
                qDebug() << "ZDCodeSettingWidget::saveAsJson fail!" << tile->objectName();
    // Nothing to save gives an empty string rather than "{}".
    if (json.isEmpty())
        return QString();
    return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
}

void ZDCodeSettingWidget::loadFromJson(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    // Text that is not a JSON object, the empty string included, changes nothing.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return;
    ZDParamTree tree;
    if (!paramsFromJson(doc.object(), tree))
        return;
    if (!m_pending.isEmpty()) {
        // As ZDCodeItem::setValues does on a tile that exists.
        for (auto it = tree.cbegin(); it != tree.cend(); ++it) {
            for (PendingTile &p : m_pending) {
                if (p.id != it.key())
                    continue;
                p.tree.clear();
                p.tree.insert(it.key(), it.value());
                ZDParamValue param;
                if (findParam(p.tree, p.id, param))
                    p.checked = param.value.toString() != QLatin1String("0");
                break;
            }
        }
        updateSelectAll();
        return;
    }
    const QList<ZDCodeItem *> tiles = items();
    for (auto it = tree.cbegin(); it != tree.cend(); ++it) {
        for (ZDCodeItem *tile : tiles) {
            if (tile->objectName() != it.key())
                continue;
            ZDParamTree one;
            one.insert(it.key(), it.value());
            // setValues blocks the box's signals, so loading emits nothing; updateSelectAll below
            // catches up.
            tile->setValues(one);
            break;
        }
    }
    updateSelectAll();
}

// ---- ZDCodeItem

ZDCodeItem::ZDCodeItem(QPointer<ZDDeviceCommand> command, const QString &page, bool clickable, QWidget *parent)
    : QWidget(parent)
    , m_page(page)
    , m_command(std::move(command))
    , m_clickable(clickable)
{
    setAttribute(Qt::WA_Hover);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral(".ZDCodeItem{border:1px solid #B6B6B6;border-radius:3px;}"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 2, 0);
    layout->setSpacing(2);
    m_enable = new QCheckBox(this);
    m_enable->setFixedWidth(18);
    connect(m_enable, &QCheckBox::clicked, this, &ZDCodeItem::OnItemEnableClicked);
    layout->addWidget(m_enable);
    m_name = new QLabel(this);
    m_name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_name->setObjectName(kSymCodeName);
    m_name->setContentsMargins(2, 2, 2, 2);
    m_name->setWordWrap(true);
    m_name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_name->setStyleSheet(QStringLiteral("border:0; font-size:14px;"));
    layout->addWidget(m_name);
    if (m_clickable) {
        setCursor(Qt::PointingHandCursor);
        // Only the name label is watched, so the enable box keeps its own clicks.
        m_name->installEventFilter(this);
    }
}

ZDCodeItem::~ZDCodeItem()
{
    // The popup is our child and goes with us; it must not write into a tile being destroyed.
    if (m_popup)
        m_popup->forgetOwner();
    qDebug() << "ZDCodeItem::~ZDCodeItem..." << objectName();
}

bool ZDCodeItem::isCheckable() const
{
    const QVariant p = m_enable->property(kSymCheckable);
    // Only buildTiles sets the property, and only to false for unsupported codes.
    return !p.isValid() || p.toBool();
}

QString ZDCodeItem::enableValue(const QString &pageId, bool checked)
{
    if (!checked)
        return QStringLiteral("0");
    // Example: checking D12ENA or D14ENA writes "2", any other code "1"; unchecking writes "0".
    return pageId == QLatin1String("D12ENA") || pageId == QLatin1String("D14ENA") ? QStringLiteral("2")
                                                                                   : QStringLiteral("1");
}

void ZDCodeItem::OnItemEnableClicked(bool checked)
{
    qDebug() << "ZDCodeItem::OnItemEnableClicked..." << checked;
    emit enableChanged(checked);
    ZDParamValue param;
    // The tree changes only when it holds the code's own parameter; enableChanged fires
    // regardless.
    if (findParam(m_tree, objectName(), param)) {
        param.value = enableValue(objectName(), checked);
        setParam(m_tree, objectName(), param);
    }
}

void ZDCodeItem::setValues(const ZDParamTree &tree)
{
    m_tree = tree; // implicitly shared: no copy when it is the same data
    ZDParamValue param;
    if (findParam(m_tree, objectName(), param)) {
        const QSignalBlocker block(m_enable);
        // Blocked so taking the loaded state emits no toggled signal.
        m_enable->setChecked(param.value.toString() != QLatin1String("0"));
    }
}

bool ZDCodeItem::eventFilter(QObject *watched, QEvent *event)
{
    if (m_clickable && watched == m_name && m_name->objectName() == kSymCodeName
        && event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
        openPopup();
    return QWidget::eventFilter(watched, event);
}

void ZDCodeItem::openPopup()
{
    // Each click makes a new popup parented to the tile; m_popup points at the latest one.
    auto *popup = new ZDCodePopupWidget(this);
    m_popup = popup;
    popup->setOwner(this);
    if (m_command) {
        ZDParamTree scratch;
        _tagZDPropertyInfo *info = m_command->loadPage(m_page, &scratch, objectName());
        if (info) {
            info->removeItems(QStringList(), QStringList{QStringLiteral("DEFCMD")});
            // The popup shows the tile's own tree, not the scratch values loadPage filled
            // alongside.
            popup->propertyWidget()->setProperty(info, m_tree);
        }
    }
    popup->popup(QCursor::pos());
    // The size is read after popup(), and keepOnScreen runs last so it works with the final size.
    const QSize size = popup->propertyWidget()->currentPageContentSize();
    popup->resize(size.width(), size.height() + 10);
    keepOnScreen(popup);
}

// ---- ZDCodePopupWidget

ZDCodePopupWidget::ZDCodePopupWidget(QWidget *parent)
    : HoldOpenPopupWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground);
    setContentsMargins(1, 1, 1, 1);
    setStyleSheet(QStringLiteral(".ZDCodePopupWidget{border:1px solid #B6B6B6;border-radius:2px;}"));
    setFixedWidth(380);
    setMaximumHeight(450);
    setTitleVisible(false);
    auto *layout = new QVBoxLayout(content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    m_property = new ZDPropertyWidget(content());
    m_property->setStyleSheet(QStringLiteral("border-radius:0px;"));
    layout->addWidget(m_property);
    connect(m_property, &ZDPropertyWidget::valueChanged, this, &ZDCodePopupWidget::OnPropertyValueChanged);
}

ZDCodePopupWidget::~ZDCodePopupWidget()
{
    qDebug() << "ZDCodePopupWidget::~ZDCodePopupWidget";
    if (m_owner)
        m_owner->setValues(m_property->toParams(false));
}

void ZDCodePopupWidget::OnPropertyValueChanged(QString changedId)
{
    ZDControlBase *control = m_property->control(changedId);
    if (!control || !m_owner)
        return;
    // Only the code's own enable parameter mirrors into the box; other parameters reach the tile
    // only through the write-back on close.
    if (control->id() != m_owner->objectName())
        return;
    const bool state = control->value().toString() != QLatin1String("0");
    if (!m_owner->enableBox()->isHidden())
        m_owner->enableBox()->setChecked(state);
    // Emitted even when the box is hidden, so the select-all box is refreshed.
    emit m_owner->enableChanged(state);
}

// ---- ZD1D2DEdit

bool ZD1D2DEdit::createWidget(QWidget *parent)
{
    m_widget = new QWidget(parent);
    auto *layout = new QVBoxLayout(m_widget);
    layout->setContentsMargins(0, 0, 0, 0);
    m_codes = new ZDCodeSettingWidget(m_widget);
    layout->addWidget(m_codes);

    QString page;
    // The page name comes from the attribute whose key is "Xml" in any letter case; without one it
    // stays empty.
    for (auto it = m_item->attributes.cbegin(); it != m_item->attributes.cend(); ++it)
        if (it.key().compare(QLatin1String("Xml"), Qt::CaseInsensitive) == 0) {
            page = it.value().toString();
            break;
        }
    // The camera is the one open in the vision edit frame, whichever editor shows this page.
    VisionEditFrame *frame = VisionEditFrame::instance();
    const QPointer<ZDDeviceConnector> connector = frame ? frame->connector() : nullptr;
    // Without an open camera the list stays empty and hidden, but the control is still built.
    if (connector)
        m_codes->setPage(connector->deviceCommand(), page, true);

    const bool ok = ZDControlBase::createWidget(parent);
    // The stored JSON is applied after the base setup, to the pending tiles when the list has not
    // been shown yet.
    setWidgetValue(m_item->value);
    return ok;
}

void ZD1D2DEdit::setWidgetValue(const QVariant &v)
{
    ZDControlBase::setWidgetValue(v);
    // An invalid value leaves the tiles as read from the device.
    if (v.isValid() && m_codes)
        m_codes->loadFromJson(v.toString());
}

QVariant ZD1D2DEdit::value()
{
    if (!m_codes)
        return QVariant();
    // Rebuilt from the tiles on each call; an empty string when there is nothing to save.
    return m_codes->saveAsJson();
}

ZD_REGISTER_CONTROL("1D2DEdit", ZD1D2DEdit, "1D2DJSON");
