/*
 * Implements what every control shares. init stores the item, then builds the label, then the
 * widget, then runs initFinished, and stops at the first failure. Values go from the item into the
 * widget through setWidgetValue and come back through value(); acceptValue and restoreValue move
 * them between widget and item. Value and custom reports go to the QObject parent as events and
 * are held back while silent, while there is no label, or (for edits) while a ShowingValue guard
 * keeps m_showing above zero. Value reports refresh the label's changed mark first, even when they
 * are then held back.
 */
#include "controls/ZDControlBase.h"

#include "controls/ZDControlEvents.h"
#include "controls/ZDPropertyWidget.h"

#include <QCoreApplication>
#include <QLabel>
#include <QWidget>

ZDControlBase::ZDControlBase(QObject *parent) : QObject(parent)
{
    // m_owner stays null when the parent is not a property panel; event delivery uses parent()
    // regardless.
    m_owner = qobject_cast<ZDPropertyWidget *>(parent);
}

QWidget *ZDControlBase::label()
{
    return m_label;
}

void ZDControlBase::setLabelWidth(int width)
{
    // Labels with "AutoFit" keep the width their text gives them.
    if (m_label && m_item && !m_item->attributes.contains(QStringLiteral("AutoFit")))
        m_label->setMinimumWidth(width);
}

void ZDControlBase::setValue(const QVariant &v, bool fromRule)
{
    Q_UNUSED(fromRule)
    if (v == value())
        return;
    // A rule changes this control for the user's edit of another: one report, as an edit.
    showValue(v);
    // The ShowingValue guard of showValue has ended by now, so this report goes out unless an
    // outer guard or silent mode holds it.
    notifyValueChanged(true);
}

void ZDControlBase::setWidgetValue(const QVariant &v)
{
    updateChangedMark(v);
}

QVariant ZDControlBase::saveValue()
{
    return value();
}

bool ZDControlBase::isChanged()
{
    return isChanged(value());
}

void ZDControlBase::acceptValue()
{
    if (!m_item || !isChanged())
        return;
    m_item->value = value();
    // The item now equals the value, so this clears the red mark.
    updateChangedMark(m_item->value);
}

void ZDControlBase::restoreValue(bool notify)
{
    if (!m_item)
        return;
    // When the value already matches the stored one, only the mark is refreshed and nothing is
    // reported.
    if (!isChanged()) {
        updateChangedMark(value());
        return;
    }
    // The stored value goes back in: shown, not edited.
    ShowingValue showing(this);
    if (notify) {
        setWidgetValue(m_item->value);
        // This reports once, synchronously, as a value shown rather than an edit.
        notifyValueShown();
    } else {
        // leaves silent false afterwards, whatever it was before
        m_silent = true;
        setWidgetValue(m_item->value);
        m_silent = false;
    }
}

void ZDControlBase::restoreAsShown(bool notify, const std::function<void()> &putStored)
{
    // This is measured before putStored, since afterwards the value equals the stored one.
    const bool differs = isChanged();
    // putStored may delete this control; self turns null then, and nothing is reported.
    QPointer<ZDControlBase> self(this);
    {
        ShowingValue showing(this);
        putStored();
    }
    if (notify && differs && self)
        notifyValueShown();
}

void ZDControlBase::setEnabled(bool enabled)
{
    Q_UNUSED(enabled)
}

void ZDControlBase::reserved()
{
}

void ZDControlBase::refreshState()
{
}

void ZDControlBase::setAttribute(const QString &name, const QVariant &value)
{
    Q_UNUSED(name)
    Q_UNUSED(value)
}

QVariant ZDControlBase::attribute(const QString &name)
{
    return m_item ? m_item->attribute(name) : QVariant();
}

// The base accepts any items and does nothing with them, so controls without a list report
// success.
bool ZDControlBase::setItems(const QVariant &items)
{
    Q_UNUSED(items)
    return true;
}

bool ZDControlBase::createLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    // For a displayName "Gain", the label reads "Gain:".
    label->setText(QStringLiteral("%1:").arg(m_item->displayName));
    // The object name is the item id; every event later carries it as controlId.
    label->setObjectName(m_item->id);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    if (!m_item->toolTip.isEmpty())
        label->setToolTip(m_item->toolTip);
    label->setWordWrap(!m_item->attributes.contains(QStringLiteral("AutoFit")));
    if (m_item->attributes.contains(QStringLiteral("HideDisplayName")))
        label->hide();
    m_label = label;
    return true;
}

// This runs after the subclass has built its widget, and a null widget() makes init fail. Text
// that is no number gives 0. "Enable" enables only for "1"; any other text disables the widget.
bool ZDControlBase::createWidget(QWidget *parent)
{
    Q_UNUSED(parent)
    QWidget *w = widget();
    if (!w)
        return false;
    for (auto it = m_item->attributes.constBegin(); it != m_item->attributes.constEnd(); ++it) {
        const QString &name = it.key();
        const QString text = it.value().toString();
        if (textEquals(name, QStringLiteral("MinWidth"), true))
            w->setMinimumWidth(text.toInt());
        else if (textEquals(name, QStringLiteral("MaxWidth"), true))
            w->setMaximumWidth(text.toInt());
        else if (textEquals(name, QStringLiteral("MinHeight"), true))
            w->setMinimumHeight(text.toInt());
        else if (textEquals(name, QStringLiteral("MaxHeight"), true))
            w->setMaximumHeight(text.toInt());
        else if (textEquals(name, QStringLiteral("Enable"), true))
            w->setEnabled(text == QLatin1String("1"));
    }
    return true;
}

bool ZDControlBase::initFinished()
{
    return true;
}

bool ZDControlBase::isChanged(const QVariant &v)
{
    return m_item && v != m_item->value;
}

bool ZDControlBase::wantsWholeRow() const
{
    return false;
}

bool ZDControlBase::init(_tagZDPropertyItem *item, QWidget *parent)
{
    if (!item)
        return false;
    m_item = item;
    // The calls short-circuit, so createWidget never runs after a failed createLabel. m_item stays
    // set even when a step fails.
    return createLabel(parent) && createWidget(parent) && initFinished();
}

QString ZDControlBase::id() const
{
    return m_item ? m_item->id : QString();
}

QString ZDControlBase::controlType() const
{
    return m_item ? m_item->controlType : QString();
}

void ZDControlBase::deliver(QEvent *event, bool sync)
{
    QObject *target = parent();
    if (!target) {
        delete event; // nobody to tell
        return;
    }
    if (sync) {
        // sendEvent does not take ownership, so the event is deleted here. postEvent below hands
        // ownership to Qt, which deletes the event after delivery.
        QCoreApplication::sendEvent(target, event);
        delete event;
    } else {
        QCoreApplication::postEvent(target, event, Qt::NormalEventPriority);
    }
}

// The QPointer lets the destructor skip a control that was deleted while the guard lived.
ZDControlBase::ShowingValue::ShowingValue(ZDControlBase *control)
    : m_control(control)
{
    if (m_control)
        ++m_control->m_showing;
}

ZDControlBase::ShowingValue::~ShowingValue()
{
    if (m_control)
        --m_control->m_showing;
}

void ZDControlBase::showValue(const QVariant &v)
{
    ShowingValue showing(this);
    setWidgetValue(v);
}

void ZDControlBase::showAndReport(const QVariant &v)
{
    const QVariant before = value();
    // The control may be deleted while its widget is set, so self is checked before value() is
    // read again.
    QPointer<ZDControlBase> self(this);
    showValue(v);
    if (self && value() != before)
        notifyValueShown();
}

void ZDControlBase::notifyValueShown()
{
    // The guard makes isShowingValue true for the listeners reached by the synchronous send.
    // m_showing is not checked here, so this still reports inside an outer guard.
    ShowingValue showing(this);
    updateChangedMark(value());
    if (m_silent || !m_label)
        return;
    deliver(new ZDValueChangedEvent(m_label->objectName(), this), true);
}

void ZDControlBase::notifyValueChanged(bool sync)
{
    updateChangedMark(value());
    // What the widget reports while the program puts a value in is no user's edit.
    if (m_silent || !m_label || m_showing > 0)
        return;
    deliver(new ZDValueChangedEvent(m_label->objectName(), this), sync);
}

void ZDControlBase::notifyCustomChanged(const QString &type, const QVariant &params, bool sync)
{
    // An empty type sends nothing. When params is invalid, data holds only "Type".
    if (m_silent || !m_label || type.isEmpty() || m_showing > 0)
        return;
    QVariantMap data{{QStringLiteral("Type"), type}};
    if (params.isValid())
        data.insert(QStringLiteral("Params"), params);
    auto *event = new ZDCustomChangedEvent(m_label->objectName(), this);
    event->data = data;
    deliver(event, sync);
}

void ZDControlBase::notifyExtend(const QString &controlId)
{
    // Extend events ignore silent mode and guards; only a missing label stops them.
    if (!m_label)
        return;
    auto *event = new ZDExtendEvent(m_label->objectName(), this);
    event->data = QVariantMap{{QStringLiteral("ControlID"), controlId}};
    deliver(event, true);
}

void ZDControlBase::setStoredValue(const QVariant &v)
{
    if (m_item)
        m_item->value = v;
}

void ZDControlBase::setChangedTipsMode(bool on)
{
    // An item with "ChangedTips" set to "0" keeps the mode unchanged, and so does a control
    // without an item.
    if (!m_item || m_item->attribute(QStringLiteral("ChangedTips")).toString() == QLatin1String("0"))
        return;
    m_changedTips = on;
}

void ZDControlBase::updateChangedMark(const QVariant &v)
{
    if (!m_changedTips || !m_label || !m_item)
        return;
    // A changed "Gain" reads "<font color=red>Gain:*</font>", an unchanged one "Gain:".
    if (isChanged(v))
        m_label->setText(QStringLiteral("<font color=red>%1:*</font>").arg(m_item->displayName));
    else
        m_label->setText(QStringLiteral("%1:").arg(m_item->displayName));
}

void applyWidthLimits(QWidget *widget, int minWidth, int maxWidth)
{
    if (!widget)
        return;
    widget->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    if (minWidth > 0)
        widget->setMinimumWidth(minWidth);
    // The maximum is applied only above the minimum: (100, -1) sets a minimum of 100 and leaves
    // the maximum alone.
    if (maxWidth > 0 && minWidth < maxWidth)
        widget->setMaximumWidth(maxWidth);
}

void applyHeightLimits(QWidget *widget, int minHeight, int maxHeight)
{
    if (!widget)
        return;
    QSizePolicy policy = widget->sizePolicy();
    // Only the vertical policy changes; the horizontal one set by applyWidthLimits stays. For
    // example, (-1, 28) sets just a maximum height of 28.
    policy.setVerticalPolicy(QSizePolicy::Minimum);
    widget->setSizePolicy(policy);
    if (minHeight > 0)
        widget->setMinimumHeight(minHeight);
    if (maxHeight > 0 && minHeight < maxHeight)
        widget->setMaximumHeight(maxHeight);
}
