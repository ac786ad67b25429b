/*
 * Builds a cordless base's row as a vertical stack of NDeviceListItem rows. The base row is made
 * on the first report. A handheld row is added, from the same report's prefixed keys, when the
 * report flags a handheld. Later reports update both rows in place, and the handheld row is
 * deleted when a report no longer describes one. Selection, lookup, filtering and content building
 * are passed down to the two rows. The box's height is 56 when folded or without a handheld and
 * 112 when unfolded; the base row's expand button toggles between them.
 */
#include "devicelist/NBoxDeviceListItem.h"

#include "devicelist/NDeviceListItem.h"

#include <QPushButton>
#include <QVBoxLayout>

NBoxDeviceListItem::NBoxDeviceListItem(QWidget *parent)
    : NBaseDeviceListItem(parent)
{
    setFixedHeight(56);
    m_boxLayout = new QVBoxLayout(this);
    m_boxLayout->setContentsMargins(0, 0, 0, 0);
    m_boxLayout->addSpacing(0);
}

// Copies each base key's value under the handheld's own key name. A key the base lacks gives an
// empty value, so the result always has all 17 keys. "sub_DEVICEID" keeps its name and becomes the
// handheld row's object name.
QMap<QString, QString> NBoxDeviceListItem::handheldInfo(const QMap<QString, QString> &base)
{
    static const QList<QPair<QString, QString>> keys = {
        {QStringLiteral("Product Name"), QStringLiteral("Gun Product Name")},
        {QStringLiteral("Serial Number"), QStringLiteral("Gun Serial Number")},
        {QStringLiteral("Bluetooth Module Firmware Version"), QStringLiteral("Gun Bt Version")},
        {QStringLiteral("Firmware Version"), QStringLiteral("Gun Firmware Version")},
        {QStringLiteral("Hardware Version"), QStringLiteral("Gun Hardware Version")},
        {QStringLiteral("Decoder Version"), QStringLiteral("Gun Decoder Version")},
        {QStringLiteral("OEM Serial Number"), QStringLiteral("Gun OEM Serial Number")},
        {QStringLiteral("Kernel Version"), QStringLiteral("Gun kernel Version")},
        {QStringLiteral("Use DHCP"), QStringLiteral("Base Use DHCP")},
        {QStringLiteral("MAC Address"), QStringLiteral("Base MAC Address")},
        {QStringLiteral("Ip Address"), QStringLiteral("Base Ip Address")},
        {QStringLiteral("SubNetmask"), QStringLiteral("Base SubNetmask")},
        {QStringLiteral("Gateway Address"), QStringLiteral("Base Gateway Address")},
        {QStringLiteral("Tcp Port Number"), QStringLiteral("Gun Tcp Port Number")},
        {QStringLiteral("Log Port"), QStringLiteral("Gun Log Port")},
        {QStringLiteral("sub_DEVICEID"), QStringLiteral("sub_DEVICEID")},
        {QStringLiteral("TranCode"), QStringLiteral("TranCode")},
    };
    QMap<QString, QString> handheld;
    for (const auto &key : keys)
        handheld.insert(key.first, base.value(key.second));
    return handheld;
}

void NBoxDeviceListItem::setDeviceInfo(const QMap<QString, QString> &info)
{
    // The base row copies the box's mode, group id and object name only once, here. The caller
    // must set them before the first report, as the group does. The event filter goes to the
    // parent, the group, so clicks on the base row reach the group's eventFilter.
    if (!m_baseRow) {
        m_baseRow = new NDeviceListItem(this);
        m_baseRow->setMode(m_mode);
        m_baseRow->setGroupId(m_groupId);
        m_baseRow->setObjectName(objectName());
        if (parentWidget())
            m_baseRow->installEventFilter(parentWidget());
        m_baseRow->setDeviceInfo(info);
        m_boxLayout->addWidget(m_baseRow);
        connect(m_baseRow, &NDeviceListItem::editAlias, this, &NBoxDeviceListItem::editAlias);
        connect(m_baseRow, &NDeviceListItem::expandClicked, this, &NBoxDeviceListItem::onExpandClicked);
        connect(m_baseRow, &NDeviceListItem::deviceBlink, this, &NBoxDeviceListItem::deviceBlink);
        connect(m_baseRow, &NDeviceListItem::addDevToNetGroup, this, &NBoxDeviceListItem::addDevToNetGroup);
    } else {
        m_baseRow->setDeviceInfo(info);
    }
    // The button is shown on every report and hidden again by removeHandheld when there is no
    // handheld, so it always follows the latest report.
    m_baseRow->showExpandButton();

    // Example: "Base Som" is "1" but "Gun Product Name" is empty; the handheld row is then removed
    // and the expand button hidden.
    const bool hasHandheld = info.value(QStringLiteral("Base Som")) == QLatin1String("1")
                             && !info.value(QStringLiteral("Gun Product Name")).isEmpty();
    if (!hasHandheld) {
        removeHandheld();
        return;
    }
    const QMap<QString, QString> handheld = handheldInfo(info);
    if (m_handheldRow) {
        m_handheldRow->setDeviceInfo(handheld);
        m_handheldRow->makeHandheldRow();
    } else {
        auto *row = new NDeviceListItem(this);
        row->setMode(m_mode);
        row->setGroupId(m_groupId);
        // A new handheld row takes the current fold state, so a folded box does not show it.
        row->setVisible(m_expanded);
        row->setObjectName(handheld.value(QStringLiteral("sub_DEVICEID")));
        if (parentWidget())
            row->installEventFilter(parentWidget());
        row->setDeviceInfo(handheld);
        row->makeHandheldRow();
        m_boxLayout->addWidget(row);
        m_handheldRow = row;
    }
    // 112 is the two 56-high rows stacked.
    setFixedHeight(m_expanded ? 112 : 56);
    // Re-runs the stored search against the new data, which may show or hide the whole box.
    applyFilter(m_filterText);
    update();
}

void NBoxDeviceListItem::setAlias(const QString &alias)
{
    if (m_baseRow)
        m_baseRow->setAlias(alias);
}

const QMap<QString, QString> &NBoxDeviceListItem::deviceInfo() const
{
    // Before the first report there is no base row, and the box's own empty map is returned.
    return m_baseRow ? m_baseRow->deviceInfo() : m_info;
}

void NBoxDeviceListItem::setSelected(bool selected, const QString &deviceId)
{
    // The flag is ignored: each row is selected only when the id is its own. A call with any other
    // id deselects both rows.
    Q_UNUSED(selected)
    if (m_baseRow)
        m_baseRow->setSelected(m_baseRow->isDevice(deviceId), deviceId);
    if (m_handheldRow)
        m_handheldRow->setSelected(m_handheldRow->isDevice(deviceId), deviceId);
}

bool NBoxDeviceListItem::isSelected() const
{
    return (m_baseRow && m_baseRow->isSelected()) || (m_handheldRow && m_handheldRow->isSelected());
}

bool NBoxDeviceListItem::isDevice(const QString &deviceId) const
{
    return (m_baseRow && m_baseRow->isDevice(deviceId)) || (m_handheldRow && m_handheldRow->isDevice(deviceId));
}

NBaseDeviceListItem *NBoxDeviceListItem::findItem(const QString &deviceId, bool deep)
{
    // A shallow search answers with the box for either id; a deep search answers with the exact
    // inner row.
    if (!deep)
        return isDevice(deviceId) ? this : nullptr;
    if (m_baseRow && m_baseRow->isDevice(deviceId))
        return m_baseRow;
    if (m_handheldRow && m_handheldRow->isDevice(deviceId))
        return m_handheldRow;
    return nullptr;
}

int NBoxDeviceListItem::itemHeight() const
{
    // The box is tall only when it is unfolded and a handheld row exists.
    return m_expanded && m_handheldRow ? 112 : 56;
}

bool NBoxDeviceListItem::applyFilter(const QString &text)
{
    m_filterText = text;
    if (m_baseRow) {
        // The handheld row is filtered only when the base row fails. When the base matches, the
        // handheld keeps the match state and visibility from its last filter.
        m_matched = m_baseRow->applyFilter(text);
        if (!m_matched && m_handheldRow)
            m_matched = m_handheldRow->applyFilter(text);
    } else {
        // Before the base row exists, only an empty search matches.
        m_matched = text.isEmpty();
    }
    setVisible(m_matched);
    return m_matched;
}

void NBoxDeviceListItem::buildContent()
{
    if (m_baseRow)
        m_baseRow->buildContent();
    // A folded handheld row builds nothing until it is shown.
    if (m_handheldRow && !m_handheldRow->isHidden())
        m_handheldRow->buildContent();
}

void NBoxDeviceListItem::removeHandheld()
{
    if (m_baseRow)
        m_baseRow->hideExpandButton();
    // The handheld row is hidden at once, but its deletion is deferred because it may still be
    // inside one of its own events. The QPointer member clears itself when the row is deleted.
    if (m_handheldRow) {
        m_boxLayout->removeWidget(m_handheldRow);
        m_handheldRow->hide();
        m_handheldRow->deleteLater();
        m_handheldRow = nullptr;
        setFixedHeight(56);
        update();
    }
}

// Folding while the handheld is selected moves the selection to the base row and reports a click
// on the base's id. The guard stops here if a slot on that signal deleted the box. The group then
// re-places its rows through recalculateHeight.
void NBoxDeviceListItem::onExpandClicked()
{
    if (!m_baseRow)
        return;
    m_expanded = !m_expanded;
    int height = 56;
    if (!m_expanded) {
        m_baseRow->setExpandArrowUp(true);
        if (m_handheldRow) {
            m_handheldRow->hide();
            if (m_handheldRow->isSelected()) {
                m_baseRow->setSelected(true, QString());
                m_handheldRow->setSelected(false, QString());
                QPointer<NBoxDeviceListItem> self(this);
                emit deviceClicked(m_groupId, m_baseRow->objectName());
                if (!self)
                    return;
            }
        }
    } else {
        m_baseRow->setExpandArrowUp(false);
        if (m_handheldRow) {
            m_handheldRow->show();
            height = 112;
        }
    }
    setFixedHeight(height);
    emit recalculateHeight();
}
