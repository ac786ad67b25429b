/*
 * Builds one grading standard's sub-panel. load turns the standard name into a description path,
 * and loadFile reads its property pages and keeps only those whose key the current tree holds.
 * Each kept page is filtered and filled through fillStandardPage and fillStandardItem, then laid
 * out as a fixed-size item of an icon-mode list. All pages' controls are merged into one map by
 * Id, which OnPropertyValueChanged uses to follow an item's "ref" attribute before passing the
 * change on. On each resize, fitRows sets the list's height for one or two pages per row and emits
 * heightChanged when that height changes.
 */
#include "settingcontrols/grading/ZDCQDTPSSettingWidget.h"

#include "base/ZDConfig.h"
#include "base/ZDI18nUtil.h"
#include "controls/ZDControlBase.h"
#include "controls/ZDPropertyReader.h"
#include "controls/ZDPropertyWidget.h"
#include "settingcontrols/grading/SettingItemFill.h"

#include <QDebug>
#include <QListWidget>
#include <QVBoxLayout>

namespace {

// One standard page of the list and the room it takes.
constexpr int kPageWidth = 290;
constexpr int kPageHeight = 240;
// The height one list row takes, used with the row count (plus 10) to fix the list's height.
constexpr int kRowHeight = 248;

// A group or item carrying a "Fixed" attribute, whatever its value, stays on the page even when no
// tree supplies its Id.
bool standardIsFixed(const ZDValueMap &attributes)
{
    return attributes.contains(QStringLiteral("Fixed"));
}

} // namespace

ZDCQDTPSSettingWidget::ZDCQDTPSSettingWidget(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 5, 0, 0);
    layout->setSpacing(10);
    m_list = new QListWidget(this);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setContentsMargins(0, 2, 0, 2);
    // Icon mode with static movement and Adjust resizing makes the list wrap its fixed-size page
    // items into rows and lay them out again on resize; with both scroll bars off, the list needs
    // the full height that loadFile and fitRows give it.
    m_list->setViewMode(QListView::IconMode);
    m_list->setSpacing(7);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setMovement(QListView::Static);
    m_list->setFrameStyle(1);
    m_list->setStyleSheet(QStringLiteral("QListWidget{border-style:none;background:transparent;}"));
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Stays hidden until loadFile has added at least one page.
    m_list->hide();
    layout->addWidget(m_list);
}

ZDCQDTPSSettingWidget::~ZDCQDTPSSettingWidget()
{
    qDebug() << "ZDCQDTPSSettingWidget::~ZDCQDTPSSettingWidget";
}

bool ZDCQDTPSSettingWidget::load(const QString &standard, const GradingValueTree &current,
                                 const GradingValueTree &defaults, const GradingValueTree &range)
{
    // For example, standard ISO15415 reads <barcode settings path>/pages/ISO15415.xml.
    const QString file = QStringLiteral("%1/pages/%2.xml").arg(ZDConfig::instance()->barcodeSettingPath(), standard);
    return loadFile(file, standard, current, defaults, range);
}

bool ZDCQDTPSSettingWidget::loadFile(const QString &file, const QString &standard, const GradingValueTree &current,
                                     const GradingValueTree &defaults, const GradingValueTree &range)
{
    setObjectName(standard);
    m_controls.clear();
    hide();
    const QList<QPair<QString, _tagZDPropertyInfo *>> pages = loadPropertyPages(file);
    for (const auto &page : pages) {
        // A page whose key the current tree lacks is dropped, and its description is freed here
        // because nothing else takes it.
        if (!current.values.contains(page.first)) {
            delete page.second;
            continue;
        }
        auto *property = new ZDPropertyWidget(m_list);
        property->setChangedTips(true);
        property->setCompactMargins(true);
        // The labels leave the fields their least width inside the page's width.
        property->setLabelWidth(110);
        property->setStyleSheet(QStringLiteral("border-radius:0px;"));
        ZDParamTree params;
        // fillStandardPage may delete items, groups and pages from the description before
        // setProperty builds controls from what remains.
        fillStandardPage(page.second, current, defaults, range, params);
        property->setProperty(page.second, params);
        connect(property, &ZDPropertyWidget::valueChanged, this, &ZDCQDTPSSettingWidget::OnPropertyValueChanged);
        const QMap<QString, ZDControlBase *> controls = property->controlMap();
        // The map is keyed by Id across all pages, so for a duplicate Id the control from the
        // later page replaces the earlier one.
        for (auto it = controls.cbegin(); it != controls.cend(); ++it)
            m_controls.insert(it.key(), it.value());
        auto *item = new QListWidgetItem(m_list);
        item->setSizeHint(QSize(kPageWidth, kPageHeight));
        m_list->setItemWidget(item, property);
    }
    // Two pages to a row, rounded up: 3 pages make 2 rows, so the list is 2 * 248 + 10 = 506
    // pixels high.
    const int rows = (m_list->count() + 1) / 2;
    m_list->setFixedHeight(rows * kRowHeight + 10);
    // Never narrower than one page; a narrower row than two pages takes one (resizeEvent).
    m_list->setMinimumWidth(m_list->count() > 0 ? kPageWidth + 2 * m_list->spacing() + 2 * m_list->frameWidth() : 0);
    m_list->setVisible(m_list->count() > 0);
    show();
    return true;
}

void ZDCQDTPSSettingWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitRows();
}

void ZDCQDTPSSettingWidget::fitRows()
{
    // Two pages to a row, or one when the list cannot hold two side by side.
    const int cell = kPageWidth + m_list->spacing();
    // With spacing 7, two columns need room of at least 2 * 297 = 594; at a width of 600 and frame
    // width 1, room is 600 - 7 - 2 = 591, so the list shows one column.
    const int room = width() - m_list->spacing() - 2 * m_list->frameWidth();
    const int columns = room < 2 * cell ? 1 : 2;
    const int rows = (m_list->count() + columns - 1) / columns;
    const int height = rows * kRowHeight + 10;
    // Only a real change of height resizes the list and emits heightChanged, so repeated resizes
    // at the same column count send no signal.
    if (m_list->minimumHeight() == height && m_list->maximumHeight() == height)
        return;
    m_list->setFixedHeight(height);
    emit heightChanged();
}

bool ZDCQDTPSSettingWidget::fillStandardItem(_tagZDPropertyItem *item, const GradingValueTree &current,
                                             const GradingValueTree &defaults, const GradingValueTree &range,
                                             ZDParamValue &out)
{
    // All three trees must hold the Id; otherwise the caller decides whether the item stays.
    if (!item || !current.values.contains(item->id) || !defaults.values.contains(item->id)
        || !range.values.contains(item->id))
        return false;
    const FillKind kind = fillKindOf(item->controlType, true);
    // The current and default values are rendered as text according to the item's return type, and
    // applyRangeAndDefault sets the item's range and default by its control kind.
    const QString value = gradingItemText(item->returnType, current.values.value(item->id));
    item->value = value;
    item->toolTip = item->id;
    applyRangeAndDefault(item, range.values.value(item->id),
                         gradingItemText(item->returnType, defaults.values.value(item->id)), kind);
    out.value = value;
    out.type = item->returnType;
    out.flags = item->flags;
    return true;
}

void ZDCQDTPSSettingWidget::fillStandardPage(_tagZDPropertyInfo *info, const GradingValueTree &current,
                                             const GradingValueTree &defaults, const GradingValueTree &range,
                                             ZDParamTree &out)
{
    if (!info)
        return;
    // Walking each list backwards lets takeAt remove an entry without skipping the next one; names
    // are translated even for entries that are removed later.
    for (int p = info->pages.size() - 1; p >= 0; --p) {
        _tagZDPropertyPage *page = info->pages[p];
        page->displayName = translateText(page->displayName);
        for (int g = page->groups.size() - 1; g >= 0; --g) {
            _tagZDPropertyGroup *group = page->groups[g];
            group->displayName = translateText(group->displayName);
            for (int i = group->items.size() - 1; i >= 0; --i) {
                _tagZDPropertyItem *item = group->items[i];
                item->displayName = translateText(item->displayName);
                item->stringList = translateText(item->stringList);
                ZDParamValue value;
                if (fillStandardItem(item, current, defaults, range, value)) {
                    out[page->id][group->id].insert(item->id, value);
                    continue;
                }
                // An item no tree fills survives only inside a Fixed group, as a Panel item, or
                // when it is itself Fixed.
                if (standardIsFixed(group->attributes) || item->controlType == QLatin1String("Panel") || standardIsFixed(item->attributes))
                    continue;
                delete group->items.takeAt(i);
            }
            // A group left with no items is deleted, even a Fixed one, and then any page left with
            // no groups.
            if (group->items.isEmpty())
                delete page->groups.takeAt(g);
        }
        if (page->groups.isEmpty())
            delete info->pages.takeAt(p);
    }
}

void ZDCQDTPSSettingWidget::OnPropertyValueChanged(const QString &changedId)
{
    ZDControlBase *changed = control(changedId);
    if (!changed)
        return;
    const QVariant ref = changed->attribute(QStringLiteral("ref"));
    if (ref.isValid()) {
        // "name:target" sets attribute name on control target to this control's value, and
        // "a:x:b:y" does so for both pairs; any other number of parts is ignored, and a target Id
        // missing from the map is skipped.
        const QStringList parts = ref.toString().split(QLatin1Char(':'), Qt::KeepEmptyParts);
        if (parts.size() == 2 || parts.size() == 4) {
            for (int i = 0; i + 1 < parts.size(); i += 2) {
                if (ZDControlBase *target = control(parts[i + 1]))
                    target->setAttribute(parts[i], changed->value());
            }
        }
    }
    // The change is passed on whether or not a ref was present or usable.
    emit valueChanged(changedId);
}
