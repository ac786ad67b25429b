#include "devicelist/NDeviceGroupItem.h"

#include "base/ValueHelpers.h"
#include "device/ZDDeviceConfigs.h"
#include "devicelist/NBoxDeviceListItem.h"
#include "devicelist/NDeviceGroupTitle.h"
#include "devicelist/NDeviceListItem.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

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
    for (NBaseDeviceListItem *box : m_boxes) {
        if (NBaseDeviceListItem *found = box->findItem(deviceId, deep))
            return found;
    }
    return nullptr;
}

bool NDeviceGroupItem::addDevice(const QString &deviceId, const QMap<QString, QString> &info)
{
    if (!ZDDeviceConfigs::instance()->isDeviceAllowed(info.value(QStringLiteral("Product Name")),
                                                      info.value(QStringLiteral("VXI SUPPORT"))))
        return false;
    NBaseDeviceListItem *row = findItem(deviceId, false);
    if (row) {
        const bool matched = row->isMatched();
        const int height = row->itemHeight();
        row->setDeviceInfo(info);
        // A cordless base re-applies its search on every report and shows itself when it
        // matches: inside a folded group it must stay hidden.
        if (!isExpanded())
            row->hide();
        if (row->isMatched() == matched && row->itemHeight() == height)
            return true;
    } else {
        if (info.value(QStringLiteral("Base Som")) == QLatin1String("1")) {
            auto *box = new NBoxDeviceListItem(this);
            row = box;
            connect(box, &NBoxDeviceListItem::editAlias, this, &NDeviceGroupItem::editAlias);
            connect(box, &NBoxDeviceListItem::deviceClicked, this, &NDeviceGroupItem::deviceClicked);
            connect(box, &NBoxDeviceListItem::recalculateHeight, this, &NDeviceGroupItem::recalculateHeight);
            connect(box, &NBoxDeviceListItem::deviceBlink, this, &NDeviceGroupItem::deviceBlink);
            connect(box, &NBoxDeviceListItem::addDevToNetGroup, this, &NDeviceGroupItem::addDevToNetGroup);
        } else {
            auto *single = new NDeviceListItem(this);
            row = single;
            single->installEventFilter(this);
            connect(single, &NDeviceListItem::addDevToNetGroup, this, &NDeviceGroupItem::addDevToNetGroup);
            connect(single, &NDeviceListItem::editAlias, this, &NDeviceGroupItem::editAlias);
            connect(single, &NDeviceListItem::deviceBlink, this, &NDeviceGroupItem::deviceBlink);
        }
        row->setMode(m_mode);
        row->setGroupId(objectName());
        row->setVisible(isExpanded());
        row->setObjectName(deviceId);
        row->setDeviceInfo(info);
        if (!isExpanded())
            row->hide();
        insertItem(row);
    }
    recalculateHeight();
    updateCounts();
    return true;
}

void NDeviceGroupItem::insertItem(NBaseDeviceListItem *row)
{
    const QString id = objectName();
    int at = m_rows.size();
    if (id == QLatin1String("ID_DEVGROUP_NETWORK") || id == QLatin1String("ID_DEVICEGROUP_UNGROUP")) {
        const QString ip = row->deviceInfo().value(QStringLiteral("Ip Address"));
        for (int i = 0; i < m_rows.size(); ++i) {
            if (compareIpv4(m_rows.at(i)->deviceInfo().value(QStringLiteral("Ip Address")), ip)) {
                at = i;
                break;
            }
        }
    } else if (row->deviceInfo().value(QStringLiteral("Gr En")) == QLatin1String("1")) {
        const int number = row->deviceInfo().value(QStringLiteral("Gr ID")).toInt();
        for (int i = 0; i < m_rows.size(); ++i) {
            if (m_rows.at(i)->deviceInfo().value(QStringLiteral("Gr ID")).toInt() > number) {
                at = i;
                break;
            }
        }
    }
    m_rows.insert(at, row);
    m_rowsLayout->insertWidget(at + 1, row);
    m_index.insert(row->objectName(), row);
    if (qobject_cast<NBoxDeviceListItem *>(row))
        m_boxes.append(row);
}

void NDeviceGroupItem::takeRow(NBaseDeviceListItem *row)
{
    m_rows.removeOne(row);
    m_boxes.removeOne(row);
    if (m_index.value(row->objectName()) == row)
        m_index.remove(row->objectName());
    m_rowsLayout->removeWidget(row);
    row->hide();
    row->deleteLater();
}

bool NDeviceGroupItem::removeDevice(const QString &deviceId)
{
    NBaseDeviceListItem *found = nullptr;
    if (NBaseDeviceListItem *row = findByIndex(deviceId); row && row->isDevice(deviceId))
        found = row;
    for (int i = 0; !found && i < m_rows.size(); ++i) {
        // The first row in order that answers: a cordless base answers for its handheld too.
        if (m_rows.at(i)->isDevice(deviceId))
            found = m_rows.at(i);
    }
    if (!found)
        return false;
    takeRow(found);
    recalculateHeight();
    updateCounts();
    return true;
}

void NDeviceGroupItem::clear()
{
    const QList<NBaseDeviceListItem *> rows = m_rows;
    for (NBaseDeviceListItem *row : rows)
        takeRow(row);
    m_rows.clear();
    m_index.clear();
    m_boxes.clear();
    m_editRow = nullptr;
    recalculateHeight();
    updateCounts();
}

void NDeviceGroupItem::refreshMetrics()
{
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
    for (const QPointer<NDeviceGroupItem> &child : m_childGroups) {
        if (child)
            count += child->deviceCount();
    }
    return count;
}

void NDeviceGroupItem::updateCounts()
{
    for (NDeviceGroupItem *group = this; group; group = group->m_parentGroup)
        group->m_title->setCount(group->deviceCount());
}

void NDeviceGroupItem::recalculateHeight()
{
    refreshMetrics();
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
        if (row->isMatched())
            row->setVisible(expanded);
    }
    for (const QPointer<NDeviceGroupItem> &child : qAsConst(m_childGroups)) {
        if (child)
            child->setVisible(expanded);
    }
    recalculateHeight();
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
        if (row->applyFilter(text) && !expanded)
            row->hide();
    }
    recalculateHeight();
    updateCounts();
}

void NDeviceGroupItem::applyFilterTo(const QString &deviceId, const QString &text)
{
    NBaseDeviceListItem *row = findItem(deviceId, false);
    if (!row)
        return;
    const bool matched = row->isMatched();
    if (row->applyFilter(text) && !isExpanded())
        row->hide();
    if (row->isMatched() != matched) {
        recalculateHeight();
        updateCounts();
    }
}

bool NDeviceGroupItem::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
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
    if (!self || !watchedGuard)
        return true;
    return QLabel::eventFilter(watched, event);
}
