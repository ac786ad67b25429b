/*
 * Shows a property description as a tab widget with one scroll-area page per description page.
 * setProperty takes ownership of the description, creates a control for every item through the
 * control factory and shows stored values silently (createPageControls). It then lays each page
 * out (buildPageLayout) and lists the visible pages as tabs (refreshPages). Controls are kept in
 * the private data by item id and survive layout rebuilds: buildPageLayout detaches their widgets
 * from the old group containers before deleting those containers, then places them again.
 * removeAll, run for each new description and on destruction, deletes the description, the
 * controls, their unplaced widgets, and then the page areas with everything still inside them.
 */
#include "controls/ZDPropertyWidget.h"

#include "controls/ZDControlBase.h"
#include "controls/ZDControlsMnt.h"
#include "controls/ZDPropertyWidgetPrivate.h"
#include "controls/IImageView.h"
#include "widgets/ZDIconHelper.h"

#include <QDebug>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QSpacerItem>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Dynamic property that marks the per-group containers buildPageLayout creates, so its teardown
// knows which page widgets hold control widgets that must be detached before deletion.
const char *const kIsGroupContent = "isGroupContentWidget";
// Dynamic property holding a GroupContextValue with the group's title and, once the group is
// placed, its separator line; null entries mean none.
const char *const kGroupContext = "groupContextValue";

// appendTabStyle compares the tab bar's sheet against this exact text to tell whether the default
// is still in place.
const QString kDefaultTabStyle = QStringLiteral(
    "QTabBar::tab {background:none; color:#000000; border:none; padding:8px 6px 8px 6px; margin:1px; "
    "min-width:60px; min-height:30px;}QTabBar::tab:hover {background:#f2f2f2; color:#000000;}"
    "QTabBar::tab:selected {background:#f0f0f0; color:#000000; font-weight:bold;}");
// The tail starts by closing the QTabBar::tab rule that kUnderlineHead leaves open, so
// useUnderlineTabStyleLarge can insert one more declaration into that rule between the two.
const QString kUnderlineTail = QStringLiteral(
    "}QTabBar::tab:hover {border-bottom-width:2px; font-weight:bold; color:#0c3484;}"
    "QTabBar::tab:selected {border-bottom-width:2px; font-weight:bold; color:#0c3484;}");
const QString kUnderlineHead = QStringLiteral(
    "QTabBar::tab {background-color:transparent; color:#000000; border:0px solid #0c3484; border-radius:0px; "
    "padding-left:2px; padding-right:2px; margin-right:4px; min-width:60px; min-height:30px;");
const QString kPaneBorder =
    QStringLiteral("QTabWidget:pane {border:1px solid rgba(12, 52, 132, 50); border-width:1px 0px 0px 0px;}");
const QString kPaneNone = QStringLiteral("QTabWidget:pane {border:none;}");

// Glyph codes passed to ZDIconHelper::setIcon for the button of an expanded group and of a
// collapsed group.
constexpr int kGlyphExpanded = 0xF0D7;
constexpr int kGlyphCollapsed = 0xF0DA;

void registerGroupContextType()
{
    // The function-local static registers GroupContextValue under its name once, on the first
    // widget constructed, before any is stored in the kGroupContext property.
    static const int id = qRegisterMetaType<GroupContextValue>("GroupContextValue");
    Q_UNUSED(id)
}

} // namespace

QString ZDPropertyWidget::baseTabStyleSheet()
{
    // The constructor sets this sheet alone, and refreshPages sets it again with one pane rule
    // appended.
    return QStringLiteral("QTabWidget:pane {background:#f0f0f0; margin:0px 0px 0px 0px;}QTabBar {font-size:14px;}");
}

ZDPropertyWidget::ZDPropertyWidget(QWidget *parent) : QWidget(parent), d(new ZDPropertyWidgetPrivate)
{
    registerGroupContextType();
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_StyledBackground);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    d->tabWidget = new QTabWidget(this);
    d->tabWidget->setTabBarAutoHide(true);
    d->tabWidget->setObjectName(QStringLiteral("tabWidgetPages"));
    layout->addWidget(d->tabWidget);
    d->tabWidget->setStyleSheet(baseTabStyleSheet());
    d->tabWidget->tabBar()->setStyleSheet(kDefaultTabStyle);
    // clear() and removing the last tab report index -1, which is ignored. The page id is the
    // content widget's objectName, which createPageScrollArea sets to the page Id.
    connect(d->tabWidget, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == -1)
            return;
        auto *area = qobject_cast<QScrollArea *>(d->tabWidget->currentWidget());
        if (area && area->widget())
            emit currentPageChanged(area->widget()->objectName());
    });
}

ZDPropertyWidget::~ZDPropertyWidget()
{
    qDebug() << "ZDPropertyWidget::~ZDPropertyWidget...";
    // removeAll reads d, so it must run before d is deleted. The image view is only detached here
    // after its ROI edit and marks are cleared; it is not deleted.
    removeAll();
    if (d->imageView) {
        d->imageView->cancelROIEdit();
        d->imageView->clearMarks();
        d->imageView = nullptr;
    }
    delete d;
}

QSize ZDPropertyWidget::sizeHint() const
{
    return QSize(300, 200);
}

QSize ZDPropertyWidget::minimumSizeHint() const
{
    return QSize(50, 50);
}

void ZDPropertyWidget::onPageCreated(const QString &pageId)
{
    emit pageCreated(pageId);
}

void ZDPropertyWidget::onGroupExpandChanged()
{
}

void ZDPropertyWidget::setProperty(_tagZDPropertyInfo *info, const ZDParamTree &values)
{
    qDebug() << "ZDPropertyWidget::setProperty..." << static_cast<void *>(info);
    qDebug() << "ZDPropertyWidget::removeAll..." << static_cast<void *>(d->propertyInfo);
    // The previous description and its controls go even when info is null, so a null info leaves
    // the widget empty.
    removeAll();
    d->tabWidget->clear();
    if (!info)
        return;
    qDebug() << "ZDPropertyWidget::setProperty..." << static_cast<void *>(info) << info->method;
    // From here the widget owns info, and the next removeAll deletes it.
    d->propertyInfo = info;
    for (const _tagZDPropertyPage *page : qAsConst(info->pages)) {
        QScrollArea *area = createPageScrollArea(page);
        if (!area)
            continue;
        // The area is recorded before the layout is built, because buildPageLayout finds the area
        // by page id.
        d->pageAreas.insert(page->id, area);
        createPageControls(page, values);
        buildPageLayout(page);
    }
    // Runs only after every page's controls exist, and refreshPages then lists the pages as tabs.
    applyRefLinks(QString(), QVariant(), true);
    refreshPages();
    if (d->imageView)
        d->imageView->setNode(objectName());
}

void ZDPropertyWidget::removeAll()
{
    delete d->propertyInfo;
    d->propertyInfo = nullptr;
    for (ZDControlBase *control : qAsConst(d->controls)) {
        // Widgets not placed in a page at this moment have no parent and would outlive the
        // control; placed ones die with their page's scroll area below.
        QWidget *label = control->label();
        QWidget *widget = control->widget();
        if (label && !label->parentWidget())
            delete label;
        // The widget != label check avoids deleting one object twice when a control uses the same
        // widget for both.
        if (widget && widget != label && !widget->parentWidget())
            delete widget;
        delete control;
    }
    d->controls.clear();
    // Areas go last: they own the page contents, including every control widget placed at this
    // moment, which is why only unparented widgets were deleted above.
    for (QScrollArea *area : qAsConst(d->pageAreas))
        delete area;
    d->pageAreas.clear();
}

_tagZDPropertyInfo *ZDPropertyWidget::propertyInfo() const
{
    return d->propertyInfo;
}

_tagZDPropertyPage *ZDPropertyWidget::findPage(const QString &pageId) const
{
    if (!d->propertyInfo)
        return nullptr;
    // This is a linear search, and the first page with the Id wins.
    for (_tagZDPropertyPage *page : qAsConst(d->propertyInfo->pages)) {
        if (page->id == pageId)
            return page;
    }
    return nullptr;
}

QString ZDPropertyWidget::currentPageId() const
{
    auto *area = qobject_cast<QScrollArea *>(d->tabWidget->currentWidget());
    return area && area->widget() ? area->widget()->objectName() : QString();
}

QSize ZDPropertyWidget::currentPageContentSize() const
{
    auto *area = qobject_cast<QScrollArea *>(d->tabWidget->currentWidget());
    return area && area->widget() ? area->widget()->size() : QSize(0, 0);
}

QScrollArea *ZDPropertyWidget::createPageScrollArea(const _tagZDPropertyPage *page)
{
    if (!page)
        return nullptr;
    // Pages that share an Id share one area, and setProperty then builds the later page's layout
    // into that same area.
    if (QScrollArea *existing = d->pageAreas.value(page->id))
        return existing;
    auto *area = new QScrollArea;
    area->setStyleSheet(QStringLiteral(".QScrollArea{background:transparent;}"));
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setObjectName(QStringLiteral("pageScrollArea"));
    area->setWidgetResizable(true);
    auto *content = new QWidget;
    content->setObjectName(page->id);
    // With an Ignored horizontal policy the content takes the scroll area's width instead of its
    // own hint, which suits the area's horizontal scroll bar being off by default.
    content->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    area->setWidget(content);
    bool ok = false;
    // An absent MaxWidth gives -1 and an unreadable one gives 0. The larger of it and pageMaxWidth
    // wins, so MaxWidth 400 with setPageMaxWidth(600) gives 600; only when the result is -1 is no
    // maximum set.
    int maxWidth = page->attributes.value(QStringLiteral("MaxWidth")).toString().toInt(&ok);
    if (!page->attributes.contains(QStringLiteral("MaxWidth")))
        maxWidth = -1;
    maxWidth = qMax(maxWidth, d->pageMaxWidth);
    if (maxWidth != -1) {
        content->setMaximumWidth(maxWidth);
        area->setAlignment(Qt::AlignHCenter);
    }
    auto *layout = new QVBoxLayout(content);
    layout->setSpacing(10);
    // Margins are chosen in order: noIndent first, then compactMargins, then the default.
    if (d->noIndent)
        layout->setContentsMargins(10, 2, 0, 2);
    else if (d->compactMargins)
        layout->setContentsMargins(0, 2, 0, 2);
    else
        layout->setContentsMargins(10, 12, 6, 6);
    return area;
}

bool ZDPropertyWidget::createPageControls(const _tagZDPropertyPage *page, const ZDParamTree &values)
{
    for (const _tagZDPropertyGroup *group : page->groups) {
        for (_tagZDPropertyItem *item : group->items) {
            // The factory returns null for a control type it cannot make, and such an item is left
            // without a control.
            ZDControlBase *control = ZDControlsMnt::instance()->create(item->controlType, this);
            if (!control)
                continue;
            // Dynamic properties naming this widget (its objectName), the page and the group that
            // the control belongs to.
            control->QObject::setProperty("ID", objectName());
            control->QObject::setProperty("PID", page->id);
            control->QObject::setProperty("GID", group->id);
            if (!control->init(item)) {
                // not shown; what init made so far goes with it
                QWidget *label = control->label();
                QWidget *widget = control->widget();
                delete control;
                if (widget != label)
                    delete widget;
                delete label;
                continue;
            }
            control->setChangedTipsMode(d->changedTips);
            // Only controls whose init succeeded are kept, so controlOfItem finds nothing for the
            // others and every layout step skips them.
            d->controls.insert(item->id, control);
        }
    }
    // Stored values are looked up by page id, then group id, then item id. A missing level yields
    // an empty container, so its items keep the values init gave them.
    const ZDParamGroups pageValues = values.value(page->id);
    for (const _tagZDPropertyGroup *group : page->groups) {
        const ZDParamMap groupValues = pageValues.value(group->id);
        for (const _tagZDPropertyItem *item : group->items) {
            ZDControlBase *control = controlOfItem(item);
            const auto found = groupValues.constFind(item->id); // the entry inserted last
            if (!control || found == groupValues.cend())
                continue;
            // The silent flag is set only around showValue, so stored values are shown in silent
            // mode and later changes are not.
            control->setSilent(true);
            control->showValue(found->value);
            control->setSilent(false);
        }
    }
    // Always returns true, even when no control was created.
    return true;
}

bool ZDPropertyWidget::buildPageLayout(const _tagZDPropertyPage *page)
{
    if (!page)
        return false;
    QScrollArea *area = d->pageAreas.value(page->id);
    QWidget *content = area ? area->widget() : nullptr;
    auto *pageLayout = content ? qobject_cast<QVBoxLayout *>(content->layout()) : nullptr;
    if (!pageLayout)
        return false;

    // tear down the previous build; the controls' widgets are detached and placed again
    for (int i = pageLayout->count() - 1; i >= 0; --i) {
        // Items are taken from the end. Group containers first have their control widgets
        // unparented, so deleting the container (and each title and line) leaves those widgets
        // alive for placement below. Spacers have no widget, and deleting null is harmless.
        QLayoutItem *item = pageLayout->takeAt(i);
        QWidget *w = item->widget();
        if (w && w->property(kIsGroupContent).isValid())
            detachGroupWidgets(w);
        delete item;
        delete w;
    }

    // The separator added after the last placed group; it is removed after the loop so lines sit
    // only between groups.
    QWidget *lastLine = nullptr;
    // Once any placed control wants a whole row, the whole page switches to a sideways scroll bar
    // and a minimum-size layout.
    bool wholeRows = false;
    for (_tagZDPropertyGroup *group : page->groups) {
        if (!isGroupVisible(group))
            continue;
        // Base styles for labels and widgets; the group's StyleSheet may append to them below.
        QStringList labelStyle{QStringLiteral("font-size:14px; min-height:28px; color:#1f1f1f;")};
        QStringList widgetStyle{QStringLiteral("font-size:14px; color:#1f1f1f;")};

        QWidget *title = nullptr;
        if (!group->displayName.isEmpty()) {
            title = new QWidget;
            auto *row = new QHBoxLayout(title);
            row->setObjectName(group->id);
            row->setContentsMargins(d->noIndent ? 0 : 10, 0, 0, 0);
            row->setSpacing(10);
            row->setAlignment(Qt::AlignLeft);
            auto *marker = new QLabel(title);
            marker->setStyleSheet(
                QStringLiteral("max-width:4px;max-height:14px;min-height:14px;background-color:#0c3484;"));
            row->addWidget(marker);
            QStringList titleStyle{QStringLiteral("font-size:14px; font-weight:bold; color:#000000;")};
            // The group StyleSheet reads as "title|label|widget". For example,
            // "color:red;|font-size:12px;" styles the title and the labels and leaves widgets
            // alone. It is read only for a group with a display name, so an untitled group's sheet
            // has no effect.
            const QStringList parts = group->styleSheet.split(QLatin1Char('|'));
            titleStyle << parts.value(0);
            if (parts.size() >= 2)
                labelStyle << parts[1];
            if (parts.size() >= 3)
                widgetStyle << parts[2];
            auto *text = new QLabel(group->displayName, title);
            text->setStyleSheet(titleStyle.join(QString()));
            row->addWidget(text);
            // The expand button exists only when the Expand attribute was present. The captured
            // group pointer stays valid as long as the description, which removeAll deletes only
            // together with these pages.
            if (group->expandSet) {
                auto *button = new QToolButton(title);
                button->setToolButtonStyle(Qt::ToolButtonIconOnly);
                button->setStyleSheet(QStringLiteral("border:none;background:transparent;color:#000000;"));
                ZDIconHelper::setIcon(button, group->expand ? kGlyphExpanded : kGlyphCollapsed, 14);
                connect(button, &QToolButton::clicked, this,
                        [this, group, button]() { OnGroupExpandClicked(group, button); });
                row->addWidget(button);
            }
        }

        auto *groupContent = new QWidget;
        groupContent->setObjectName(group->id);
        groupContent->QObject::setProperty(kIsGroupContent, true);
        groupContent->QObject::setProperty(kGroupContext, QVariant::fromValue(GroupContextValue{title, nullptr}));
        QBoxLayout *boxLayout = nullptr;
        QFormLayout *formLayout = nullptr;
        QString layoutName;
        // "VLayout" stacks each label above its widget and "FLayout" builds a QFormLayout. Any
        // other value, including an empty Layout, is named "HLayout" but built as a QVBoxLayout
        // holding one row layout per item.
        if (group->layout == QLatin1String("VLayout")) {
            boxLayout = new QVBoxLayout(groupContent);
            boxLayout->setAlignment(Qt::AlignTop);
            layoutName = QStringLiteral("VLayout");
        } else if (group->layout == QLatin1String("FLayout")) {
            formLayout = new QFormLayout(groupContent);
            layoutName = QStringLiteral("FLayout");
        } else {
            boxLayout = new QVBoxLayout(groupContent);
            layoutName = QStringLiteral("HLayout");
        }
        QLayout *groupLayout = boxLayout ? static_cast<QLayout *>(boxLayout) : formLayout;
        // detachGroupWidgets reads this object name to know how to take widgets out again, so the
        // name and the layout kind must stay paired.
        groupLayout->setObjectName(layoutName);
        groupLayout->setSpacing(10);
        // A group marked SubPropertyWidget gets no margins. Otherwise the left margin is 10 when
        // compact or unindented, and 20 otherwise.
        if (group->subPropertyWidget)
            groupLayout->setContentsMargins(0, 0, 0, 0);
        else
            groupLayout->setContentsMargins(d->compactMargins || d->noIndent ? 10 : 20, 0, 10, 0);

        int placed = 0;
        for (const _tagZDPropertyItem *item : group->items) {
            ZDControlBase *control = controlOfItem(item);
            if (!control || !isItemVisible(item))
                continue;
            ++placed;
            wholeRows = wholeRows || control->wantsWholeRow();
            // Hides or shows the control's widgets by show level; the control is placed either
            // way.
            applyShowLevel(control);
            QStringList labelList = labelStyle;
            QStringList widgetList = widgetStyle;
            if (layoutName == QLatin1String("HLayout"))
                labelList << QStringLiteral("max-width:300px;");
            else if (layoutName == QLatin1String("FLayout"))
                labelList << QStringLiteral("width:150px;");
            // An item StyleSheet reads as "label|widget" and appends to the group's styles.
            if (item->attributes.contains(QStringLiteral("StyleSheet"))) {
                const QStringList parts = item->attributes.value(QStringLiteral("StyleSheet")).toString().split('|');
                labelList << parts.value(0);
                if (parts.size() >= 2)
                    widgetList << parts[1];
            }
            QWidget *label = control->label();
            QWidget *widget = control->widget();
            const QString joinedLabel = labelList.join(QString());
            // Outside VLayout the label sheet is wrapped in a .QLabel selector, which matches
            // plain QLabel objects only, not subclasses or child widgets.
            if (label)
                label->setStyleSheet(layoutName == QLatin1String("VLayout") ? joinedLabel
                                                                            : QStringLiteral(".QLabel{%1}").arg(joinedLabel));
            if (widget)
                widget->setStyleSheet(widgetList.join(QString()));
            const bool named = !item->displayName.isEmpty();
            if (layoutName == QLatin1String("VLayout")) {
                // An unnamed item's label is not placed and stays unparented, which is the case
                // removeAll deletes directly.
                if (named && label)
                    boxLayout->addWidget(label);
                if (widget)
                    boxLayout->addWidget(widget);
            } else if (layoutName == QLatin1String("FLayout")) {
                if (control->wantsWholeRow()) {
                    if (label)
                        formLayout->addRow(label);
                    if (widget)
                        formLayout->addRow(widget);
                } else {
                    formLayout->addRow(label, widget);
                }
            } else if (item->attributes.value(QStringLiteral("Layout")).toString() == QLatin1String("VLayout")
                       || control->wantsWholeRow()) {
                auto *row = new QVBoxLayout;
                row->setAlignment(Qt::AlignTop);
                row->setContentsMargins(0, 0, 0, 0);
                row->setSpacing(10);
                if (named && label)
                    row->addWidget(label);
                if (widget)
                    row->addWidget(widget);
                boxLayout->addLayout(row);
            } else {
                auto *row = new QHBoxLayout;
                row->setContentsMargins(0, 0, 0, 0);
                row->setSpacing(10);
                // A named item gets the configured label width and an expanding spacer that pushes
                // its widget to the right. detachGroupWidgets deletes that spacer, as it belongs
                // to no control.
                if (named) {
                    control->setLabelWidth(d->labelWidth);
                    if (label)
                        row->addWidget(label);
                    row->addItem(new QSpacerItem(5, 5, QSizePolicy::MinimumExpanding, QSizePolicy::Preferred));
                }
                if (widget)
                    row->addWidget(widget);
                boxLayout->addLayout(row);
            }
        }

        // A group with no placed control is dropped whole. deleteLater is enough because nothing
        // was added to the page layout yet.
        if (placed == 0) {
            if (title)
                title->deleteLater();
            groupContent->deleteLater();
            continue;
        }
        // A collapsed group keeps its title, and so its expand button, on the page while its
        // content stays hidden.
        if (!group->expand)
            groupContent->hide();
        if (title)
            pageLayout->addWidget(title);
        pageLayout->addWidget(groupContent);
        auto *line = new QWidget;
        line->setObjectName(QStringLiteral("_GroupLine_%1").arg(group->id));
        line->setFixedHeight(1);
        line->setStyleSheet(QStringLiteral(".QWidget{border:none; border-bottom:1px solid #d1d1d1; border-radius:0px;}"));
        pageLayout->addWidget(line);
        // Replaces the context set at creation, now that the separator line exists.
        groupContent->QObject::setProperty(kGroupContext, QVariant::fromValue(GroupContextValue{title, line}));
        lastLine = line;
    }
    if (lastLine) {
        pageLayout->removeWidget(lastLine);
        lastLine->setParent(nullptr);
        lastLine->deleteLater();
    }
    // A spacer that pushes the groups to the top of the page.
    pageLayout->addItem(new QSpacerItem(10, 10, QSizePolicy::Maximum, QSizePolicy::MinimumExpanding));
    // A form laid across a whole row keeps the width its layout needs: on a narrower panel the
    // page scrolls sideways instead of cutting off its lists and buttons. The content's least
    // size follows its layout (it also takes a page grown by a rebuild in at once).
    area->setHorizontalScrollBarPolicy(wholeRows ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    pageLayout->setSizeConstraint(wholeRows ? QLayout::SetMinimumSize : QLayout::SetDefaultConstraint);
    if (!wholeRows)
        content->setMinimumSize(0, 0);
    // pageCreated is emitted on every build, including rebuilds of a page that already exists.
    onPageCreated(page->id);
    return true;
}

bool ZDPropertyWidget::detachGroupWidgets(QWidget *groupContent)
{
    // Unparents every control widget in a group container according to the layout name
    // buildPageLayout gave it, so deleting the container afterwards leaves those widgets alive.
    // Returns false for a null container, a missing layout or an unknown name.
    QLayout *layout = groupContent ? groupContent->layout() : nullptr;
    if (!layout)
        return false;
    const QString name = layout->objectName();
    if (name == QLatin1String("VLayout")) {
        auto *box = qobject_cast<QVBoxLayout *>(layout);
        if (!box)
            return false;
        for (int i = box->count() - 1; i >= 0; --i) {
            if (QWidget *w = box->itemAt(i)->widget())
                w->setParent(nullptr);
        }
        return true;
    }
    if (name == QLatin1String("FLayout")) {
        auto *form = qobject_cast<QFormLayout *>(layout);
        if (!form)
            return false;
        for (int row = form->rowCount() - 1; row >= 0; --row) {
            // takeRow removes the row and hands over its items; each item is deleted once its
            // widget is unparented.
            const QFormLayout::TakeRowResult taken = form->takeRow(row);
            for (QLayoutItem *item : {taken.labelItem, taken.fieldItem}) {
                if (!item)
                    continue;
                if (QWidget *w = item->widget())
                    w->setParent(nullptr);
                delete item;
            }
        }
        return true;
    }
    if (name == QLatin1String("HLayout")) {
        auto *rows = qobject_cast<QVBoxLayout *>(layout);
        if (!rows)
            return false;
        for (int i = rows->count() - 1; i >= 0; --i) {
            // Each item of an HLayout group is a row layout. Widgets are unparented and spacers
            // are deleted, while the rows themselves go with the container.
            auto *row = qobject_cast<QBoxLayout *>(rows->itemAt(i)->layout());
            if (!row)
                continue;
            for (int j = row->count() - 1; j >= 0; --j) {
                QLayoutItem *item = row->itemAt(j);
                if (QWidget *w = item->widget()) {
                    w->setParent(nullptr);
                } else if (item->spacerItem()) {
                    delete row->takeAt(j);
                }
            }
        }
        return true;
    }
    return false;
}

void ZDPropertyWidget::OnGroupExpandClicked(_tagZDPropertyGroup *group, QToolButton *button)
{
    // The state is stored in the description, so a rebuild of the page and pageHeight both see it.
    group->expand = !group->expand;
    ZDIconHelper::setIcon(button, group->expand ? kGlyphExpanded : kGlyphCollapsed, 14);
    qDebug() << "ZDPropertyWidget::OnGroupExpandClicked" << group->id << group->expand;
    auto *area = qobject_cast<QScrollArea *>(d->tabWidget->currentWidget());
    QWidget *content = area ? area->widget() : nullptr;
    // The search is by objectName in the current tab only, and the first match wins. The title's
    // row layout carries the same name, but findChild<QWidget *> skips layouts.
    QWidget *groupContent = content ? content->findChild<QWidget *>(group->id) : nullptr;
    if (!groupContent)
        return;
    groupContent->setVisible(group->expand);
    // An empty hook, called after every toggle that found its group content.
    onGroupExpandChanged();
}

bool ZDPropertyWidget::rebuildPage(const QString &pageId)
{
    // Returns false when no page has the Id, and otherwise builds the page again with the current
    // controls and visibility.
    return buildPageLayout(findPage(pageId));
}

void ZDPropertyWidget::refreshPages()
{
    // The current page is remembered by id before clear(), so it stays selected if it is still
    // listed.
    const QString current = currentPageId();
    d->tabWidget->clear();
    QList<QPair<QScrollArea *, QString>> shown;
    if (d->propertyInfo) {
        for (const _tagZDPropertyPage *page : qAsConst(d->propertyInfo->pages)) {
            QScrollArea *area = d->pageAreas.value(page->id);
            // Pages that share an Id also share one area, so the area is listed only once, under
            // the first page's name.
            const bool listed = std::any_of(shown.cbegin(), shown.cend(),
                                            [area](const QPair<QScrollArea *, QString> &p) { return p.first == area; });
            if (!area || listed || !isPageVisible(page))
                continue;
            // Tab titles are padded with one space on each side.
            shown.append({area, QStringLiteral(" %1 ").arg(page->displayName)});
        }
    }
    const int count = shown.size();
    // With no visible page the tab widget stays empty and its sheet is left unchanged.
    if (count == 0)
        return;
    // One pane rule on top of the constructor's sheet, replacing the previous call's rule. The
    // sheet is set before the pages go in: setting it re-polishes every widget below the tab
    // widget (even when the text is the same), and a page added later is polished once anyway.
    const QString rule = count > 1 || !d->tabWidget->tabBarAutoHide() ? kPaneBorder : kPaneNone;
    const QString sheet = baseTabStyleSheet() + rule;
    if (d->tabWidget->styleSheet() != sheet)
        d->tabWidget->setStyleSheet(sheet);
    for (const auto &page : qAsConst(shown))
        d->tabWidget->addTab(page.first, page.second);
    QScrollArea *area = current.isEmpty() ? nullptr : d->pageAreas.value(current);
    const int index = area ? d->tabWidget->indexOf(area) : -1;
    // Falls back to the first tab when the previous page is gone or no page was current.
    d->tabWidget->setCurrentIndex(index >= 0 ? index : 0);
}

int ZDPropertyWidget::pageHeight(const QString &pageId)
{
    const _tagZDPropertyPage *page = findPage(pageId.isEmpty() ? currentPageId() : pageId);
    if (!page)
        return 0;
    // An estimate from size hints: 38 per titled group, each visible item's taller part, 10
    // between rows, and 20 more when indented. For example, one titled group with items of heights
    // 30 and 24 gives 38 + 30 + 24 + 10 × 2 + 20 = 132.
    int rows = 0;
    int height = 0;
    for (const _tagZDPropertyGroup *group : page->groups) {
        if (!isGroupVisible(group))
            continue;
        const bool titled = !group->displayName.isEmpty();
        if (titled) {
            ++rows;
            height += 38;
        }
        // A collapsed group adds only its title.
        if (!group->expand)
            continue;
        int itemRows = 0;
        for (const _tagZDPropertyItem *item : group->items) {
            ZDControlBase *control = controlOfItem(item);
            if (!control || !isItemVisible(item))
                continue;
            ++itemRows;
            const int labelHeight = control->label() ? control->label()->sizeHint().height() : 0;
            const int widgetHeight = control->widget() ? control->widget()->sizeHint().height() : 0;
            // a widget across the whole row stands under its label
            if (control->wantsWholeRow() && labelHeight > 0 && !item->displayName.isEmpty()
                && !item->attributes.contains(QStringLiteral("HideDisplayName")))
                height += labelHeight + 10 + widgetHeight;
            else
                height += qMax(labelHeight, widgetHeight);
        }
        rows += itemRows;
        // A titled group with no visible control is taken back out, as buildPageLayout drops such
        // groups.
        if (titled && itemRows == 0) {
            --rows;
            height -= 38;
        }
    }
    if (rows > 0)
        height += 10 * (rows - 1);
    if (!d->noIndent)
        height += 20;
    return height;
}

void ZDPropertyWidget::setTabBarAutoHide(bool on)
{
    d->tabWidget->setTabBarAutoHide(on);
}

void ZDPropertyWidget::appendTabStyle(const QString &style)
{
    // the default tab style is replaced, any other sheet kept in front
    QString sheet = d->tabWidget->tabBar()->styleSheet();
    // For example, calling useUnderlineTabStyle twice appends the underline sheet twice, because
    // only the default text is cleared.
    if (sheet == kDefaultTabStyle)
        sheet.clear();
    d->tabWidget->tabBar()->setStyleSheet(sheet + style);
}

void ZDPropertyWidget::useUnderlineTabStyle()
{
    appendTabStyle(kUnderlineHead + kUnderlineTail);
}

void ZDPropertyWidget::useUnderlineTabStyleLarge()
{
    appendTabStyle(kUnderlineHead + QStringLiteral(" font-size:14px;") + kUnderlineTail);
}

void ZDPropertyWidget::setNoIndent(bool on)
{
    // Read by createPageScrollArea, buildPageLayout and pageHeight, so already built pages change
    // only on setProperty or rebuildPage.
    d->noIndent = on;
}

void ZDPropertyWidget::setCompactMargins(bool on)
{
    d->compactMargins = on;
}

void ZDPropertyWidget::setChangedTips(bool on)
{
    // Applied to controls as createPageControls creates them; existing controls keep their mode.
    d->changedTips = on;
}

void ZDPropertyWidget::setLabelWidth(int width)
{
    // Applied to named items in the default layout on the next page build.
    d->labelWidth = width;
}

void ZDPropertyWidget::setPageMaxWidth(int width)
{
    // Used only when a page's scroll area is created, so existing areas keep their width.
    d->pageMaxWidth = width;
}

bool ZDPropertyWidget::applyShowLevel(ZDControlBase *control)
{
    // A control without an item counts as level 1. Returns whether the control is shown at the
    // widget's current level.
    const int itemLevel = control->item() ? control->item()->showLevel : 1;
    showAtLevel(control, d->showLevel);
    return d->showLevel >= itemLevel;
}

void ZDPropertyWidget::showAtLevel(ZDControlBase *control, int level)
{
    const int itemLevel = control->item() ? control->item()->showLevel : 1;
    for (QWidget *w : {control->label(), control->widget()}) {
        if (!w)
            continue;
        // A widget is shown only when it has a parent, so an unplaced control widget never appears
        // as a top-level window.
        if (level < itemLevel)
            w->hide();
        else if (w->parentWidget())
            w->show();
    }
}
