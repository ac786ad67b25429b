/*
 * A collapsible group of the device list: a title above a column of rows, indented 15 px per
 * nesting level. Its height is 40 plus, while it is expanded, the summed height of its matched
 * rows. m_rows holds the rows in display order, with parallel address keys, a row-to-key map and
 * an id index. Rows are placed by hand under the title from the first unplaced index onward, in
 * response to a posted LayoutRequest. Only rows inside the visible part of the enclosing scroll
 * area build their content. Matched counts are kept up to date incrementally and pushed to every
 * ancestor title.
 */
#include "devicelist/NDeviceGroupItem.h"

#include "base/ValueHelpers.h"
#include "device/ZDDeviceConfigs.h"
#include "devicelist/NBoxDeviceListItem.h"
#include "devicelist/NDeviceGroupTitle.h"
#include "devicelist/NDeviceListItem.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Order key of an address: a valid IPv4 address by its value, anything else after all of them
// (the rule of compareIpv4: the same four decimal octets of at most three digits, each <= 255).
constexpr quint64 kNoAddress = quint64(1) << 32;

quint64 addressKey(const QString &text)
{
    quint64 value = 0;
    int octets = 0;
    int digits = 0;
    uint octet = 0;
    for (const QChar c : text) {
        if (c == QLatin1Char('.')) {
            // An empty octet or a fourth dot ends the parse.
            if (digits == 0 || ++octets > 3)
                return kNoAddress;
            value = (value << 8) | octet;
            digits = 0;
            octet = 0;
        } else if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            if (++digits > 3)
                return kNoAddress;
            octet = octet * 10 + uint(c.unicode() - '0');
            if (octet > 255)
                return kNoAddress;
        } else {
            return kNoAddress;
        }
    }
    // The text must have exactly three dots and a last octet with digits; the last octet is
    // shifted in after the loop.
    if (octets != 3 || digits == 0)
        return kNoAddress;
    return (value << 8) | octet;
}

quint64 addressKeyOf(const NBaseDeviceListItem *row)
{
    return addressKey(row->deviceInfo().value(QStringLiteral("Ip Address")));
}

} // namespace

NDeviceGroupItem::NDeviceGroupItem(const QString &groupId, const QString &title, NDeviceGroupItem *parentGroup,
                                   QWidget *parent)
    : QLabel(parent), m_parentGroup(parentGroup)
{
    setObjectName(groupId);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < level(); ++i)
        layout->addItem(new QSpacerItem(15, 10, QSizePolicy::Fixed, QSizePolicy::Expanding));
    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setAlignment(Qt::AlignTop);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    layout->addLayout(m_rowsLayout);
    m_title = new NDeviceGroupTitle(title, this);
    m_title->installEventFilter(this);
    m_rowsLayout->insertWidget(0, m_title);
    m_title->setCount(0);
    recalculateHeight();
}

int NDeviceGroupItem::level() const
{
    return m_parentGroup ? m_parentGroup->level() + 1 : 0;
}

// The index is keyed by each row's object name at insertion. A later row with the same name
// replaces the earlier one.
NBaseDeviceListItem *NDeviceGroupItem::findByIndex(const QString &deviceId) const
{
    return m_index.value(deviceId, nullptr);
}

NBaseDeviceListItem *NDeviceGroupItem::findItem(const QString &deviceId, bool deep) const
{
    // Rows in order, as the rows answer: a cordless base also answers for its handheld's id.
    if (NBaseDeviceListItem *row = findByIndex(deviceId)) {
        if (NBaseDeviceListItem *found = row->findItem(deviceId, deep))
            return found;
    }
    // m_boxes holds only cordless rows, so only these can answer for an id other than the one they
    // are indexed by.
    for (NBaseDeviceListItem *box : m_boxes) {
        if (NBaseDeviceListItem *found = box->findItem(deviceId, deep))
            return found;
    }
    return nullptr;
}

// Adds a row or updates the existing one, and returns false only when the configs refuse the
// product. Match state, height and visibility are noted before the update so only the change is
// applied to the counts and placement.
bool NDeviceGroupItem::addDevice(const QString &deviceId, const QMap<QString, QString> &info)
{
    if (!ZDDeviceConfigs::instance()->isDeviceAllowed(info.value(QStringLiteral("Product Name")),
                                                      info.value(QStringLiteral("VXI SUPPORT"))))
        return false;
    NBaseDeviceListItem *row = findItem(deviceId, false);
    if (row) {
        const bool matched = row->isMatched();
        const int height = row->itemHeight();
        const bool hidden = row->isHidden();
        const int shownHeight = row->height();
        row->setDeviceInfo(info);
        // A cordless base re-applies its search on every report and shows itself when it
        // matches: inside a folded group it must stay hidden.
        if (!isExpanded())
            row->hide();
        // Example: keys [1, 5, 9] with the middle row changing to 10, which is above 9. The flag
        // then stays false until the group empties, and insertPosition switches to a linear scan.
        if (ordersByAddress()) {
            // A changed address leaves the row where it is; the order may be broken from now on.
            const quint64 key = addressKeyOf(row);
            auto known = m_keyOf.find(row);
            if (known != m_keyOf.end() && *known != key) {
                *known = key;
                const int at = m_rows.indexOf(row);
                m_keys[at] = key;
                if ((at > 0 && m_keys.at(at - 1) > key) || (at + 1 < m_keys.size() && key > m_keys.at(at + 1)))
                    m_keysOrdered = false;
            }
        }
        // A row that appeared, disappeared or changed height moves every row after it.
        if (row->isHidden() != hidden || row->height() != shownHeight)
            schedulePlacement(std::max(int(m_rows.indexOf(row)), 0));
        // Nothing counted changed, so the group height and title counts are left as they are.
        if (row->isMatched() == matched && row->itemHeight() == height)
            return true;
        // Example: a matched 56-high box gains an unfolded handheld, so the match count is
        // unchanged and the height rises by 112 - 56 = 56.
        m_matchedRows += int(row->isMatched()) - int(matched);
        m_matchedHeight += (row->isMatched() ? row->itemHeight() : 0) - (matched ? height : 0);
    } else {
        // The row kind is chosen only at creation. A later report with a different "Base Som"
        // updates the existing row as it is.
        if (info.value(QStringLiteral("Base Som")) == QLatin1String("1")) {
            auto *box = new NBoxDeviceListItem(this);
            row = box;
            connect(box, &NBoxDeviceListItem::editAlias, this, &NDeviceGroupItem::editAlias);
            connect(box, &NBoxDeviceListItem::deviceClicked, this, &NDeviceGroupItem::deviceClicked);
            connect(box, &NBoxDeviceListItem::recalculateHeight, this, &NDeviceGroupItem::recalculateHeight);
            connect(box, &NBoxDeviceListItem::deviceBlink, this, &NDeviceGroupItem::deviceBlink);
            connect(box, &NBoxDeviceListItem::addDevToNetGroup, this, &NDeviceGroupItem::addDevToNetGroup);
        } else {
            // A single row's clicks come through this group's event filter; a box installs the
            // group as the filter of its own rows.
            auto *single = new NDeviceListItem(this);
            row = single;
            single->installEventFilter(this);
            connect(single, &NDeviceListItem::addDevToNetGroup, this, &NDeviceGroupItem::addDevToNetGroup);
            connect(single, &NDeviceListItem::editAlias, this, &NDeviceGroupItem::editAlias);
            connect(single, &NDeviceListItem::deviceBlink, this, &NDeviceGroupItem::deviceBlink);
        }
        // Mode, group id and object name are set before the first report because a box copies them
        // into its rows then.
        row->setMode(m_mode);
        row->setGroupId(objectName());
        row->setVisible(isExpanded());
        row->setObjectName(deviceId);
        row->setDeviceInfo(info);
        // A box's filter may have shown it, so a folded group hides it again.
        if (!isExpanded())
            row->hide();
        insertItem(row);
        if (row->isMatched()) {
            ++m_matchedRows;
            m_matchedHeight += row->itemHeight();
        }
    }
    applyHeight();
    updateCounts();
    return true;
}

bool NDeviceGroupItem::ordersByAddress() const
{
    const QString id = objectName();
    return id == QLatin1String("ID_DEVGROUP_NETWORK") || id == QLatin1String("ID_DEVICEGROUP_UNGROUP");
}

int NDeviceGroupItem::insertPosition(NBaseDeviceListItem *row, quint64 key) const
{
    if (ordersByAddress()) {
        // Before the first row without a valid address, or with a greater one when the new row
        // has one: with the keys in order that is the end of the run of smaller or equal keys.
        if (m_keysOrdered) {
            const auto at = key == kNoAddress ? std::lower_bound(m_keys.cbegin(), m_keys.cend(), kNoAddress)
                                              : std::upper_bound(m_keys.cbegin(), m_keys.cend(), key);
            return int(at - m_keys.cbegin());
        }
        const QString ip = row->deviceInfo().value(QStringLiteral("Ip Address"));
        for (int i = 0; i < m_rows.size(); ++i) {
            if (compareIpv4(m_rows.at(i)->deviceInfo().value(QStringLiteral("Ip Address")), ip))
                return i;
        }
    } else if (row->deviceInfo().value(QStringLiteral("Gr En")) == QLatin1String("1")) {
        // Example: "Gr ID" values [1, 3, 3, 7] and a new 3 give index 3. Text that is not a number
        // counts as 0.
        const int number = row->deviceInfo().value(QStringLiteral("Gr ID")).toInt();
        for (int i = 0; i < m_rows.size(); ++i) {
            if (m_rows.at(i)->deviceInfo().value(QStringLiteral("Gr ID")).toInt() > number)
                return i;
        }
    }
    // Groups that order by nothing, or rows without "Gr En" = "1", are appended.
    return m_rows.size();
}

void NDeviceGroupItem::insertItem(NBaseDeviceListItem *row)
{
    // Rows of groups not ordered by address all carry kNoAddress.
    const quint64 key = ordersByAddress() ? addressKeyOf(row) : kNoAddress;
    const int at = insertPosition(row, key);
    m_rows.insert(at, row);
    m_keys.insert(at, key);
    m_keyOf.insert(row, key);
    m_index.insert(row->objectName(), row);
    if (qobject_cast<NBoxDeviceListItem *>(row))
        m_boxes.append(row);
    // The rows behind it move down by its height. Appended in turn, a row is placed at once.
    if (m_unplacedFrom >= at) {
        placeRows(at, at + 1);
        m_unplacedFrom = m_unplacedFrom == INT_MAX ? INT_MAX : m_unplacedFrom + 1;
        if (at + 1 < m_rows.size())
            schedulePlacement(at + 1);
    } else {
        // An earlier row is still waiting, so this row waits with it.
        schedulePlacement(at);
    }
}

// Rows are stacked from the title's bottom edge at the title's x and width. A hidden row still
// gets a place but takes no height. Rows before the requested start must already be placed,
// because the first placed row starts from its predecessor's bottom.
void NDeviceGroupItem::placeRows(int from, int to)
{
    const QRect title = m_title->geometry();
    if (title != m_placedTitle) {
        // Wider, narrower or not yet laid out before: every row follows the title.
        from = 0;
        to = INT_MAX;
        m_placedTitle = title;
    }
    to = std::min(to, int(m_rows.size()));
    if (from >= to)
        return;
    int y = title.y() + title.height();
    if (from > 0) {
        const NBaseDeviceListItem *previous = m_rows.at(from - 1);
        y = previous->y() + (previous->isHidden() ? 0 : previous->height());
    }
    for (int i = from; i < to; ++i) {
        NBaseDeviceListItem *row = m_rows.at(i);
        const QRect place(title.x(), y, title.width(), row->height());
        if (row->geometry() != place)
            row->setGeometry(place);
        if (!row->isHidden())
            y += row->height();
    }
    // Rows just placed that lie in view build their content now.
    buildRowsIn(from, to, viewRect());
}

// Returns the part of this group that its ancestors up to the window leave visible, in the group's
// coordinates, or an empty rect when it is not shown. Example: a group at (0, -100) in a 400x200
// parent gives a view from y 100 to y 299.
QRect NDeviceGroupItem::viewRect() const
{
    if (!isVisible())
        return QRect();
    QRect view = rect();
    QPoint offset;
    for (const QWidget *widget = this; !widget->isWindow();) {
        offset += widget->pos();
        const QWidget *parent = widget->parentWidget();
        if (!parent)
            break;
        view &= QRect(-offset, parent->size());
        widget = parent;
    }
    return view;
}

void NDeviceGroupItem::buildRowsIn(int from, int to, const QRect &view)
{
    to = std::min(to, int(m_rows.size()));
    if (view.isEmpty() || from >= to)
        return;
    // The rows stand top to bottom; none is taller than a cordless base with its handheld.
    constexpr int kTallest = 112;
    // Relies on rows standing in rising y order. A row is skipped only when even a 112-high row at
    // its y would end above the view, so no row that reaches the view is skipped.
    const auto first = std::partition_point(m_rows.cbegin() + from, m_rows.cbegin() + to,
                                            [&view](const NBaseDeviceListItem *row) {
                                                return row->y() + kTallest <= view.top();
                                            });
    for (auto it = first; it != m_rows.cbegin() + to && (*it)->y() <= view.bottom(); ++it) {
        NBaseDeviceListItem *row = *it;
        if (!row->isHidden() && row->geometry().intersects(view))
            row->buildContent();
    }
}

void NDeviceGroupItem::buildRowsInView()
{
    // Rows from the first unplaced index onward still have stale places and are left for the
    // posted placement.
    buildRowsIn(0, std::min(m_unplacedFrom, int(m_rows.size())), viewRect());
}

void NDeviceGroupItem::followScrollArea()
{
    QAbstractScrollArea *area = nullptr;
    // The nearest scroll area among the ancestors is followed, and the connections move when the
    // group is reparented under a different one.
    for (QWidget *parent = parentWidget(); parent && !area; parent = parent->parentWidget())
        area = qobject_cast<QAbstractScrollArea *>(parent);
    if (area == m_scrollArea)
        return;
    if (m_scrollArea) {
        disconnect(m_scrollArea->verticalScrollBar(), nullptr, this, nullptr);
        disconnect(m_scrollArea->horizontalScrollBar(), nullptr, this, nullptr);
        m_scrollArea->viewport()->removeEventFilter(this);
    }
    m_scrollArea = area;
    if (!area)
        return;
    // The area moves its content on the same signal, before this connection runs.
    connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, &NDeviceGroupItem::buildRowsInView);
    connect(area->horizontalScrollBar(), &QScrollBar::valueChanged, this, &NDeviceGroupItem::buildRowsInView);
    area->viewport()->installEventFilter(this);
}

void NDeviceGroupItem::schedulePlacement(int from)
{
    m_unplacedFrom = std::min(m_unplacedFrom, from);
    if (m_placementPosted)
        return;
    m_placementPosted = true;
    QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
}

bool NDeviceGroupItem::event(QEvent *event)
{
    // The base class handles the event first, so the layout has set the title's place before the
    // rows are placed under it.
    const bool handled = QLabel::event(event);
    const QEvent::Type type = event->type();
    if (type == QEvent::LayoutRequest) {
        // The group's own layout has just run: the title is where the rows go under.
        m_placementPosted = false;
        const int from = std::min(m_unplacedFrom, int(m_rows.size()));
        m_unplacedFrom = INT_MAX;
        placeRows(from, m_rows.size());
    } else if (type == QEvent::Resize && m_unplacedFrom == INT_MAX) {
        // A new width reaches the rows here when the layout has already placed the title.
        placeRows(m_rows.size(), m_rows.size());
    } else if (type == QEvent::Show) {
        // Being shown may follow a reparent, so the scroll area is looked up again.
        followScrollArea();
        buildRowsInView();
    } else if (type == QEvent::Move) {
        buildRowsInView();
    }
    return handled;
}

void NDeviceGroupItem::takeRow(NBaseDeviceListItem *row)
{
    // The indices after the removed row shift down by one, so the pending start follows them and
    // the rows behind it move up.
    const int at = m_rows.indexOf(row);
    if (at >= 0) {
        m_rows.removeAt(at);
        m_keys.removeAt(at);
        m_keyOf.remove(row);
        if (at < m_unplacedFrom && m_unplacedFrom != INT_MAX)
            --m_unplacedFrom;
        if (at < m_rows.size())
            schedulePlacement(at);
    }
    if (m_rows.isEmpty())
        m_keysOrdered = true;
    if (row->isMatched()) {
        --m_matchedRows;
        m_matchedHeight -= row->itemHeight();
    }
    m_boxes.removeOne(row);
    // The index entry is dropped only while it still maps to this row; another row with the same
    // name may have replaced it.
    if (m_index.value(row->objectName()) == row)
        m_index.remove(row->objectName());
    row->hide();
    // The deletion is deferred because the row may be inside one of its own events.
    row->deleteLater();
}

bool NDeviceGroupItem::removeDevice(const QString &deviceId)
{
    NBaseDeviceListItem *found = nullptr;
    // The indexed row must also answer for the id. Otherwise a handheld's id removes the whole
    // cordless row that holds it.
    if (NBaseDeviceListItem *row = findByIndex(deviceId); row && row->isDevice(deviceId))
        found = row;
    // Otherwise the first row in order that answers: only a cordless base answers for an id
    // other than its own (its handheld's).
    int foundAt = INT_MAX;
    for (NBaseDeviceListItem *box : qAsConst(m_boxes)) {
        if (found || !box->isDevice(deviceId))
            continue;
        const int at = m_rows.indexOf(box);
        if (at >= 0 && at < foundAt) {
            foundAt = at;
            found = box;
        }
    }
    if (!found)
        return false;
    takeRow(found);
    applyHeight();
    updateCounts();
    return true;
}

void NDeviceGroupItem::clear()
{
    // A copy is iterated because takeRow edits m_rows. Resetting the pending start afterwards
    // drops placement requests that takeRow made for rows now gone.
    const QList<NBaseDeviceListItem *> rows = m_rows;
    for (NBaseDeviceListItem *row : rows)
        takeRow(row);
    m_rows.clear();
    m_keys.clear();
    m_keyOf.clear();
    m_keysOrdered = true;
    m_unplacedFrom = INT_MAX;
    m_index.clear();
    m_boxes.clear();
    m_editRow = nullptr;
    recalculateHeight();
    updateCounts();
}

void NDeviceGroupItem::refreshMetrics()
{
    // Full recount, used where many rows may have changed at once.
    m_matchedRows = 0;
    m_matchedHeight = 0;
    for (NBaseDeviceListItem *row : qAsConst(m_rows)) {
        if (row->isMatched()) {
            ++m_matchedRows;
            m_matchedHeight += row->itemHeight();
        }
    }
}

int NDeviceGroupItem::deviceCount() const
{
    int count = m_matchedRows;
    // Deleted child groups are skipped through their QPointer.
    for (const QPointer<NDeviceGroupItem> &child : m_childGroups) {
        if (child)
            count += child->deviceCount();
    }
    return count;
}

void NDeviceGroupItem::updateCounts()
{
    // Every ancestor's title shows a count that includes its descendants, so each one is
    // refreshed.
    for (NDeviceGroupItem *group = this; group; group = group->m_parentGroup)
        group->m_title->setCount(group->deviceCount());
}

void NDeviceGroupItem::recalculateHeight()
{
    refreshMetrics();
    // A cordless base folded or unfolded: the rows under it move.
    schedulePlacement(0);
    applyHeight();
}

void NDeviceGroupItem::applyHeight()
{
    // A folded group keeps only its fixed 40.
    const int height = 40 + (isExpanded() ? m_matchedHeight : 0);
    if (height != this->height() || minimumHeight() != height) {
        setFixedHeight(height);
        update();
    }
}

void NDeviceGroupItem::setExpanded(bool expanded)
{
    m_title->setExpanded(expanded);
    for (NBaseDeviceListItem *row : qAsConst(m_rows)) {
        // Rows that fail the search stay hidden whatever the fold state is.
        if (row->isMatched())
            row->setVisible(expanded);
    }
    for (const QPointer<NDeviceGroupItem> &child : qAsConst(m_childGroups)) {
        if (child)
            child->setVisible(expanded);
    }
    schedulePlacement(0);
    applyHeight();
}

bool NDeviceGroupItem::isExpanded() const
{
    return m_title->isExpanded();
}

void NDeviceGroupItem::clearSelection()
{
    for (NBaseDeviceListItem *row : qAsConst(m_rows))
        row->setSelected(false, QString());
}

// Selects the first matched row and deselects every other row. It returns the selected row's id,
// or an empty string when no row matches, and fills info only when a row is found.
QString NDeviceGroupItem::selectFirstVisible(QMap<QString, QString> *info)
{
    QString result;
    for (NBaseDeviceListItem *row : qAsConst(m_rows)) {
        if (!result.isEmpty() || !row->isMatched()) {
            row->setSelected(false, QString());
        } else {
            row->setSelected(true, QString());
            result = row->objectName();
            if (info)
                *info = row->deviceInfo();
        }
    }
    return result;
}

void NDeviceGroupItem::updateAlias(const QString &serialNumber, const QString &alias)
{
    for (NBaseDeviceListItem *row : qAsConst(m_rows)) {
        // Every row with that serial number gets the alias, not only the first.
        if (row->deviceInfo().value(QStringLiteral("Serial Number")) == serialNumber) {
            qInfo() << "NDeviceGroupItem::updateAlias" << serialNumber;
            row->setAlias(alias);
        }
    }
}

void NDeviceGroupItem::applyFilter(const QString &text)
{
    const bool expanded = isExpanded();
    for (NBaseDeviceListItem *row : qAsConst(m_rows)) {
        // Rows that match show themselves inside applyFilter, so a folded group hides them again.
        if (row->applyFilter(text) && !expanded)
            row->hide();
    }
    recalculateHeight();
    updateCounts();
}

// The one-row form of applyFilter: the counts change by the row's own difference instead of a
// recount.
void NDeviceGroupItem::applyFilterTo(const QString &deviceId, const QString &text)
{
    NBaseDeviceListItem *row = findItem(deviceId, false);
    if (!row)
        return;
    const bool matched = row->isMatched();
    const bool hidden = row->isHidden();
    if (row->applyFilter(text) && !isExpanded())
        row->hide();
    if (row->isHidden() != hidden)
        schedulePlacement(std::max(int(m_rows.indexOf(row)), 0));
    if (row->isMatched() != matched) {
        m_matchedRows += row->isMatched() ? 1 : -1;
        m_matchedHeight += row->isMatched() ? row->itemHeight() : -row->itemHeight();
        applyHeight();
        updateCounts();
    }
}

bool NDeviceGroupItem::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // A viewport resize changes what is in view. The event is not consumed, so the viewport still
    // handles it.
    if (type == QEvent::Resize && m_scrollArea && watched == m_scrollArea->viewport()) {
        buildRowsInView();
        return false;
    }
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick)
        return QLabel::eventFilter(watched, event);
    if (static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
        return QLabel::eventFilter(watched, event);

    // A slot on the signals below may run a nested event loop in which the row or this group
    // is deleted; Qt must then not deliver the event to the deleted row.
    QPointer<QObject> watchedGuard(watched);
    QPointer<NDeviceGroupItem> self(this);
    const QString groupId = objectName();
    if (watched->inherits("NDeviceListItem")) {
        const QString deviceId = watched->objectName();
        if (type == QEvent::MouseButtonPress) {
            // In mode 2 at most one row shows its add-group button, the last one pressed.
            if (m_mode == 2) {
                auto *row = static_cast<NDeviceListItem *>(watched);
                if (m_editRow && m_editRow != row)
                    m_editRow->addGroupButton()->hide();
                row->addGroupButton()->show();
                m_editRow = row;
            }
            emit deviceClicked(groupId, deviceId);
        } else {
            emit deviceDClicked(groupId, deviceId);
        }
    } else if (type == QEvent::MouseButtonPress && watched->inherits("NDeviceGroupTitle")) {
        emit titleClicked(groupId);
    } else {
        return QLabel::eventFilter(watched, event);
    }
    // The event is consumed when a slot deleted the row or the group, so it is not delivered
    // further.
    if (!self || !watchedGuard)
        return true;
    return QLabel::eventFilter(watched, event);
}
