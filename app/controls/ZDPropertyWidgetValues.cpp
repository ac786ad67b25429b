// The property panel's second half: control events, visibility, "Ref" links and the value
// interface.
#include "controls/ZDPropertyWidget.h"

#include <QPointer>

#include "controls/ZDControlBase.h"
#include "controls/ZDControlEvents.h"
#include "controls/ZDPropertyWidgetPrivate.h"
#include "controls/ZDControlHooks.h"
#include "controls/IImageView.h"

#include <QDebug>
#include <QScrollArea>
#include <QTabWidget>

// Routes the posted or sent control events by comparing the event's type with each event class's
// registered type, so any other type does nothing here. An extend event reaches the hook's handler
// only when it has a sender and a handler is set; the handler gets the "ControlID" entry of the
// event's data map and this panel.
void ZDPropertyWidget::customEvent(QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == ZDValueChangedEvent::eventType()) {
        valueChangedEvent(static_cast<ZDValueChangedEvent *>(event));
    } else if (type == ZDCustomChangedEvent::eventType()) {
        customChangedEvent(static_cast<ZDCustomChangedEvent *>(event));
    } else if (type == ZDROIChangedEvent::eventType()) {
        roiChangedEvent(static_cast<ZDROIChangedEvent *>(event));
    } else if (type == ZDExtendEvent::eventType()) {
        auto *extend = static_cast<ZDExtendEvent *>(event);
        if (extend->sender && extendRuleHandler())
            extendRuleHandler()(extend->data.toMap().value(QStringLiteral("ControlID")).toString(), this);
    }
}

void ZDPropertyWidget::valueChangedEvent(ZDValueChangedEvent *event)
{
    ZDControlBase *sender = event->sender;
    if (!sender)
        return;
    // Id and value are read before the signal goes out because the panel owns its controls: once a
    // handler has deleted the panel, the sender must not be touched.
    const QString senderId = sender->id();
    const QVariant senderValue = sender->value();
    // A value shown (not edited) moves the bounds it sets as shown too.
    const bool shown = sender->isShowingValue();
    qDebug() << "ZDPropertyWidget::valueChangedEvent" << sender << sender->controlType() << senderId;
    // A handler may delete the panel (an editor that closes while a prompt it opened is up).
    QPointer<ZDPropertyWidget> self(this);
    emit valueChanged(event->controlId);
    if (!self)
        return;
    // Only the page shown in the tab is checked for triggers that name the sender.
    const _tagZDPropertyPage *page = findPage(currentPageId());
    if (!page)
        return;
    // Laying the page out again asks every group and item on it for its visibility anew, so items
    // whose triggers name the sender appear or vanish.
    if (page->hasTriggerLink(senderId))
        buildPageLayout(page);
    applyRefLinks(senderId, senderValue, false, shown);
}

// A "Ref" attribute reads "Target:SourceId" with an optional third part, and sets the control's
// attribute Target from the source's value. At setProperty time every link is applied, taking the
// source through the virtual value() and skipping sources that give an invalid value. After an
// edit, only links whose SourceId equals sourceId are applied, and they use sourceValue.
void ZDPropertyWidget::applyRefLinks(const QString &sourceId, const QVariant &sourceValue, bool atSetProperty,
                                     bool shown)
{
    const QList<ZDControlBase *> linked = controlsWithAttribute(QStringLiteral("Ref"));
    for (ZDControlBase *control : linked) {
        const QStringList parts = control->attribute(QStringLiteral("Ref")).toString().split(QLatin1Char(':'));
        // With fewer than two parts there is no source, so the link is skipped. For example,
        // "Maximum:Low:Unequal" splits into Maximum, Low and Unequal.
        if (parts.size() < 2)
            continue;
        QVariant v;
        if (atSetProperty) {
            v = value(parts[1]);
            if (!v.isValid())
                continue;
        } else {
            if (parts[1] != sourceId)
                continue;
            v = sourceValue;
        }
        // With "Unequal" the bound is kept one step away from the source. A source of 10 gives
        // Maximum 9 or Minimum 11, and a non-numeric source converts to 0. Any other Target keeps
        // the source value unchanged.
        if (parts.size() >= 3 && textEquals(parts[2], QStringLiteral("Unequal"), true)) {
            const int n = v.toInt();
            if (textEquals(parts[0], QStringLiteral("Maximum"), true))
                v = n - 1;
            else if (textEquals(parts[0], QStringLiteral("Minimum"), true))
                v = n + 1;
        }
        // A bound that moves a value (a spin box keeps its value inside its range) is an edit
        // only when the user's edit of the source moved it.
        ZDControlBase::ShowingValue showing((atSetProperty || shown) ? control : nullptr);
        control->setAttribute(parts[0], v);
    }
}

// Forwards the event as customChanged with the data map's "Type" text (empty when absent) and its
// "Params" entry (an invalid QVariant when absent).
void ZDPropertyWidget::customChangedEvent(ZDCustomChangedEvent *event)
{
    ZDControlBase *sender = event->sender;
    if (!sender)
        return;
    qDebug() << "ZDPropertyWidget::customChangedEvent" << sender << sender->controlType() << sender->id();
    const QVariantMap data = event->data.toMap();
    const QString type = data.value(QStringLiteral("Type")).toString();
    const QVariant params = data.contains(QStringLiteral("Params")) ? data.value(QStringLiteral("Params")) : QVariant();
    emit customChanged(event->controlId, type, params);
}

void ZDPropertyWidget::roiChangedEvent(ZDROIChangedEvent *event)
{
    // The event was posted: its control may have gone with a page rebuilt before delivery, so
    // the sender is used only when it is still one of this panel's controls.
    ZDControlBase *sender = event->sender;
    if (!sender)
        return;
    bool current = false;
    // Compares pointers across the controls of all pages. The sender is dereferenced only after it
    // has been found among them.
    for (ZDControlBase *control : qAsConst(d->controls)) {
        if (control == sender) {
            current = true;
            break;
        }
    }
    if (!current) {
        qDebug() << "ZDPropertyWidget::roiChangedEvent: request of a control no longer shown, dropped" << event->controlId;
        return;
    }
    qDebug() << "ZDPropertyWidget::roiChangedEvent" << sender << sender->controlType() << sender->id();
    // Disables every other shown, stored ROI, SOI or TOI control, leaving only the sender enabled
    // among the region controls. Then it hands the event's data to the image view, when one is
    // set.
    static const QStringList regionTypes{QStringLiteral("ROI"), QStringLiteral("SOI"), QStringLiteral("TOI")};
    forEachShownItem(true, [sender](const _tagZDPropertyItem *item, ZDControlBase *control) {
        if (control != sender && regionTypes.contains(item->controlType))
            control->setAttribute(QStringLiteral("Enable"), false);
    });
    if (d->imageView)
        d->imageView->editROI(event->data);
}

// Visibility and storage are asked through the virtual calls, so editor overrides decide. Pages
// are not checked with isPageVisible, only their groups and items.
void ZDPropertyWidget::forEachShownItem(bool storedOnly,
                                        const std::function<void(const _tagZDPropertyItem *, ZDControlBase *)> &f)
{
    if (!d->propertyInfo)
        return;
    for (const _tagZDPropertyPage *page : qAsConst(d->propertyInfo->pages)) {
        for (const _tagZDPropertyGroup *group : page->groups) {
            if (!isGroupVisible(group))
                continue;
            for (const _tagZDPropertyItem *item : group->items) {
                if (!isItemVisible(item) || (storedOnly && !isItemStored(item)))
                    continue;
                // An item with no control of its own is skipped.
                if (ZDControlBase *control = controlOfItem(item))
                    f(item, control);
            }
        }
    }
}

// The triggers see only the linked controls that exist and are visible. A hidden or missing
// control is absent from the map, and evaluate decides what that absence means.
bool ZDPropertyWidget::triggerHolds(const _tagZDTriggerInfo &triggers)
{
    return triggers.evaluate(values(triggers.linkNames));
}

bool ZDPropertyWidget::isItemVisible(const _tagZDPropertyItem *item)
{
    if (!item || !item->visible)
        return false;
    // An item with no trigger groups is shown by its visible flag alone. Each trigger check can
    // ask the visibility of the controls it names in turn, through values().
    return item->triggers.groups.isEmpty() || triggerHolds(item->triggers);
}

bool ZDPropertyWidget::isGroupVisible(const _tagZDPropertyGroup *group)
{
    if (!group || !group->visible)
        return false;
    return group->triggers.groups.isEmpty() || triggerHolds(group->triggers);
}

bool ZDPropertyWidget::isPageVisible(const _tagZDPropertyPage *page)
{
    // A page counts as visible when at least one visible group holds a visible item, so a page
    // with no groups is hidden.
    if (!page)
        return false;
    for (const _tagZDPropertyGroup *group : page->groups) {
        if (!isGroupVisible(group))
            continue;
        for (const _tagZDPropertyItem *item : group->items) {
            if (isItemVisible(item))
                return true;
        }
    }
    return false;
}

bool ZDPropertyWidget::isItemStored(const _tagZDPropertyItem *item)
{
    // Items flagged "Unstore", and those of the Panel, DEFCMD and WLSCLP types, are never written
    // by toParams and never counted as changed.
    if (!item || textEquals(item->flags, QStringLiteral("Unstore"), true))
        return false;
    static const QStringList notStored{QStringLiteral("Panel"), QStringLiteral("DEFCMD"), QStringLiteral("WLSCLP")};
    return !notStored.contains(item->controlType);
}

ZDControlBase *ZDPropertyWidget::control(const QString &controlId) const
{
    // When several controls share an Id, this returns the newest one.
    return d->controls.value(controlId, nullptr);
}

ZDControlBase *ZDPropertyWidget::controlOfItem(const _tagZDPropertyItem *item) const
{
    if (!item)
        return nullptr;
    // Equal keys are adjacent in the multimap. The walk picks the control built for this very item
    // pointer, so two items that share an Id each find their own control.
    for (auto it = d->controls.constFind(item->id); it != d->controls.cend() && it.key() == item->id; ++it) {
        if (it.value()->item() == item)
            return it.value();
    }
    return nullptr;
}

bool ZDPropertyWidget::readValue(const QString &controlId, QVariant &out) const
{
    // Unlike value(), this tells a missing control (false) apart from an invalid value. It is not
    // virtual, so editor overrides of value() do not apply here.
    ZDControlBase *c = control(controlId);
    if (!c)
        return false;
    out = c->value();
    return true;
}

QVariant ZDPropertyWidget::value(const QString &controlId)
{
    ZDControlBase *c = control(controlId);
    return c ? c->value() : QVariant();
}

QMap<QString, QVariant> ZDPropertyWidget::values(const QStringList &ids)
{
    QMap<QString, QVariant> result;
    // Example: A's trigger names B, and B's names A. values({B}) marks B and asks B's visibility,
    // which calls values({A}). That marks A and asks A's visibility, which calls values({B}),
    // where B is skipped as hidden. Each mark is removed after its ask, so the set ends empty.
    for (const QString &id : ids) {
        // an Id whose visibility is being asked already counts as hidden here: this is what
        // ends triggers that name each other (or themselves)
        if (d->askingVisibility.contains(id))
            continue;
        ZDControlBase *c = control(id);
        if (!c)
            continue;
        d->askingVisibility.insert(id);
        const bool visible = isItemVisible(c->item());
        d->askingVisibility.remove(id);
        if (visible)
            result.insert(id, c->value());
    }
    return result;
}

bool ZDPropertyWidget::setValue(const QString &controlId, const QVariant &value, bool silent)
{
    ZDControlBase *c = control(controlId);
    if (!c)
        return false;
    // Silence is switched on only around showValue. The control is set not silent afterwards,
    // whatever it was before.
    if (silent)
        c->setSilent(true);
    c->showValue(value);
    if (silent)
        c->setSilent(false);
    return true;
}

QList<ZDControlBase *> ZDPropertyWidget::controlsOfType(const QString &controlType) const
{
    QList<ZDControlBase *> found;
    for (ZDControlBase *c : qAsConst(d->controls)) {
        // Needs an exact match of the item's controlType; a control without an item never matches.
        if (c->item() && c->item()->controlType == controlType)
            found.append(c);
    }
    return found;
}

QList<ZDControlBase *> ZDPropertyWidget::controlsWithAttribute(const QString &name, const QVariant &value) const
{
    QList<ZDControlBase *> found;
    for (ZDControlBase *c : qAsConst(d->controls)) {
        const QVariant v = c->attribute(name);
        // An invalid `value` matches any control that has the attribute at all. Otherwise the
        // attribute must be QVariant-equal to it.
        if (v.isValid() && (!value.isValid() || v == value))
            found.append(c);
    }
    return found;
}

QMap<QString, ZDControlBase *> ZDPropertyWidget::controlMap() const
{
    QMap<QString, ZDControlBase *> map;
    // newest first under one Id, so the oldest is written last and stays
    for (auto it = d->controls.cbegin(); it != d->controls.cend(); ++it)
        map.insert(it.value()->item() ? it.value()->item()->id : QString(), it.value());
    return map;
}

QList<ZDControlBase *> ZDPropertyWidget::changedControls()
{
    QList<ZDControlBase *> changed;
    // Only items that are shown and stored are counted.
    forEachShownItem(true, [&changed](const _tagZDPropertyItem *, ZDControlBase *control) {
        if (control->isChanged())
            changed.append(control);
    });
    return changed;
}

// Builds page Id to group Id to item Id to value. With visibleOnly, hidden groups and items are
// left out, and a taken group whose items are all unstored still adds an empty entry. A page
// enters the tree only if at least one of its groups was taken, so without visibleOnly every page
// with a group appears.
ZDParamTree ZDPropertyWidget::toParams(bool visibleOnly)
{
    ZDParamTree tree;
    if (!d->propertyInfo)
        return tree;
    for (const _tagZDPropertyPage *page : qAsConst(d->propertyInfo->pages)) {
        ZDParamGroups groups;
        bool tookGroup = false;
        for (const _tagZDPropertyGroup *group : page->groups) {
            if (visibleOnly && !isGroupVisible(group))
                continue;
            tookGroup = true;
            ZDParamMap &params = groups[group->id];
            for (const _tagZDPropertyItem *item : group->items) {
                if (!isItemStored(item))
                    continue;
                ZDControlBase *c = controlOfItem(item);
                if (!c || (visibleOnly && !isItemVisible(item)))
                    continue;
                params.insert(item->id, ZDParamValue{c->value(), item->returnType, item->flags, false});
            }
        }
        if (tookGroup)
            tree.insert(page->id, groups);
    }
    return tree;
}

void ZDPropertyWidget::setShowLevel(int level)
{
    // Setting the current level again does nothing. Only controls of shown items are updated, so
    // hidden ones keep their earlier state until the level changes again.
    if (level == d->showLevel)
        return;
    d->showLevel = level;
    forEachShownItem(false, [this, level](const _tagZDPropertyItem *, ZDControlBase *control) {
        showAtLevel(control, level);
    });
}

int ZDPropertyWidget::showLevel() const
{
    return d->showLevel;
}

void ZDPropertyWidget::setControlsEnabled(bool enabled)
{
    if (d->imageView)
        d->imageView->setROIEnabled(enabled);
    // Covers the controls of every page, not only the current one. Each control's refreshState is
    // called after its widget is switched.
    for (ZDControlBase *c : qAsConst(d->controls)) {
        if (QWidget *w = c->widget())
            w->setEnabled(enabled);
        c->refreshState();
    }
}

void ZDPropertyWidget::setImageView(IImageView *view)
{
    if (view == d->imageView)
        return;
    // The old view is disconnected, its edit cancelled and its marks cleared before the switch.
    // Passing null only detaches, and passing the view already set does nothing.
    if (d->imageView) {
        disconnect(d->imageView, nullptr, this, nullptr);
        d->imageView->cancelROIEdit();
        d->imageView->clearMarks();
        d->imageView = nullptr;
    }
    if (!view)
        return;
    d->imageView = view;
    connect(view, &IImageView::roiChanged, this, &ZDPropertyWidget::OnROIChanged);
    connect(view, &IImageView::closed, this, &ZDPropertyWidget::OnImageViewClosed);
    connect(view, &IImageView::mouseClickEvent, this, &ZDPropertyWidget::OnImageViewMouseClick);
    connect(view, &IImageView::mouseDClickEvent, this, &ZDPropertyWidget::OnImageViewMouseDClick);
}

IImageView *ZDPropertyWidget::imageView() const
{
    return d->imageView;
}

void ZDPropertyWidget::focusControl(const QString &pageId, const QString &controlId)
{
    QScrollArea *area = d->pageAreas.value(pageId);
    if (!area)
        return;
    // The tab switches only when the page's scroll area is in the tab widget. The control is then
    // looked up by Id across all pages, not only `pageId`.
    const int index = d->tabWidget->indexOf(area);
    if (index >= 0)
        d->tabWidget->setCurrentIndex(index);
    ZDControlBase *c = control(controlId);
    if (c && c->widget())
        c->widget()->setFocus(Qt::OtherFocusReason);
}

void ZDPropertyWidget::OnROIChanged(const QString &groupId, const QString &changedId)
{
    // Only logs; the panel takes no other action on a region change.
    qDebug() << "ZDPropertyWidget::OnROIChanged" << groupId << changedId;
}

void ZDPropertyWidget::OnImageViewClosed()
{
    // The view is being destroyed: forget it without calling back into it (cancelling its edit
    // would reach widgets around it that are already gone).
    if (sender() && sender() == d->imageView) {
        // Only a close signal from the view set now clears it.
        disconnect(d->imageView, nullptr, this, nullptr);
        d->imageView = nullptr;
    }
}

void ZDPropertyWidget::OnImageViewMouseClick(const QPointF &pt)
{
    // Click and double-click on the view are only logged.
    qDebug() << "ZDPropertyWidget::OnImageViewMouseClick..." << pt;
}

void ZDPropertyWidget::OnImageViewMouseDClick(const QPointF &pt)
{
    qDebug() << "ZDPropertyWidget::OnImageViewMouseDClick..." << pt;
}
