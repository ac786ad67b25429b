/*
 * Builds the CQDTPS grading page from a device command. CQDTPSWidget loads a page description and
 * parses the device's current, default and range grading values. It prunes the page to the items
 * the range covers and hands it to CQDTPSPropertyWidget. That widget inserts a
 * ZDCQDTPSSettingWidget into each standard-named panel and keeps one id-to-control map over the
 * page's controls and those of the inserted widgets. An edit goes from a control to CQDTPSWidget,
 * which recomposes the whole value and emits only when it differs from the last text. ZDCQDTPS
 * wraps this as a registered control whose value is that hex text.
 */
#include "settingcontrols/grading/ZDCQDTPS.h"

#include "base/ZDI18nUtil.h"
#include "controls/ZDControlsMnt.h"
#include "device/ZDDeviceCommand.h"
#include "devicelist/CurrentEditDevice.h"
#include "settingcontrols/grading/SettingItemFill.h"
#include "settingcontrols/grading/ZDCQDTPSSettingWidget.h"

#include <QDebug>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Panels with these ids get a standard grading widget; cutting the ".xml" suffix names the
// standard, so "ISO15415.xml" loads "ISO15415".
const QStringList &cqStandardPanels()
{
    static const QStringList ids{QStringLiteral("ISO15415.xml"), QStringLiteral("ISO15416.xml"),
                                 QStringLiteral("ISO29158.xml")};
    return ids;
}

} // namespace

// ---- CQDTPSPropertyWidget

CQDTPSPropertyWidget::CQDTPSPropertyWidget(QPointer<ZDDeviceCommand> command, QWidget *parent)
    : ZDPropertyWidget(parent), m_command(std::move(command))
{
}

void CQDTPSPropertyWidget::showGrading(_tagZDPropertyInfo *info, const ZDParamTree &params,
                                       const GradingValueTree &current, const GradingValueTree &defaults,
                                       const GradingValueTree &range)
{
    // The map is cleared first so that ids from a previous page do not linger. It is then filled
    // from the page's own controls, followed by each panel widget's controls, and a later id
    // replaces an earlier one.
    m_controls.clear();
    setProperty(info, params);
    m_controls = controlMap();
    for (ZDControlBase *panel : controlsOfType(QStringLiteral("Panel"))) {
        const QString id = panel->id();
        if (!cqStandardPanels().contains(id) || !panel->widget())
            continue;
        QWidget *host = panel->widget();
        auto *layout = qobject_cast<QVBoxLayout *>(host->layout());
        // A panel whose layout is not a QVBoxLayout has that layout deleted and replaced, since a
        // widget holds only one layout.
        if (!layout) {
            delete host->layout();
            layout = new QVBoxLayout(host);
        }
        layout->setContentsMargins(0, 0, 0, 0);
        auto *standard = new ZDCQDTPSSettingWidget(host);
        standard->load(id.left(id.size() - 4), current, defaults, range);
        layout->addWidget(standard);
        connect(standard, &ZDCQDTPSSettingWidget::valueChanged, this, &CQDTPSPropertyWidget::OnPropertyValueChanged);
        connect(standard, &ZDCQDTPSSettingWidget::heightChanged, this, &CQDTPSPropertyWidget::fitHeight);
        const QMap<QString, ZDControlBase *> controls = standard->controlMap();
        for (auto it = controls.cbegin(); it != controls.cend(); ++it)
            m_controls.insert(it.key(), it.value());
    }
}

QMap<QString, QString> CQDTPSPropertyWidget::collectValues() const
{
    QMap<QString, QString> values;
    // Each control's value() text is keyed by the parameter id that the grading value uses.
    for (auto it = m_controls.cbegin(); it != m_controls.cend(); ++it)
        values.insert(it.key(), it.value()->value().toString());
    return values;
}

void CQDTPSPropertyWidget::applyValues(const GradingValueTree &tree, bool accept)
{
    for (auto it = m_controls.cbegin(); it != m_controls.cend(); ++it) {
        const auto value = tree.values.constFind(it.key());
        if (value == tree.values.cend())
            continue;
        ZDControlBase *control = it.value();
        // The text is normalised by the item's return type first, so "2.0" reaches an int control
        // as "2".
        const QString text = control->item() ? gradingItemText(control->item()->returnType, *value) : *value;
        // Accepting makes the text the control's stored value and restores it; otherwise it is
        // only shown, with the control silenced so no change is reported.
        if (accept) {
            control->setStoredValue(text);
            control->restoreValue(true);
        } else {
            control->setSilent(true);
            control->setWidgetValue(text);
            control->setSilent(false);
        }
    }
}

void CQDTPSPropertyWidget::collectReturnTypes(QMap<QString, QString> &types) const
{
    for (auto it = m_controls.cbegin(); it != m_controls.cend(); ++it) {
        const _tagZDPropertyItem *item = it.value()->item();
        if (item && !item->returnType.isEmpty())
            types.insert(it.key(), item->returnType);
    }
}

void CQDTPSPropertyWidget::onPageCreated(const QString &pageId)
{
    ZDPropertyWidget::onPageCreated(pageId);
    fitHeight();
}

void CQDTPSPropertyWidget::onGroupExpandChanged()
{
    ZDPropertyWidget::onGroupExpandChanged();
    fitHeight();
}

void CQDTPSPropertyWidget::showEvent(QShowEvent *event)
{
    ZDPropertyWidget::showEvent(event);
    fitHeight();
}

QSize CQDTPSPropertyWidget::minimumSizeHint() const
{
    QSize size = ZDPropertyWidget::minimumSizeHint();
    // The width hint grows to the current page layout's least width plus the scroll area's frame
    // on both sides, so the fixed-height page is not clipped sideways.
    auto *tabs = findChild<QTabWidget *>(QStringLiteral("tabWidgetPages"), Qt::FindDirectChildrenOnly);
    auto *area = tabs ? qobject_cast<QScrollArea *>(tabs->currentWidget()) : nullptr;
    QLayout *pageLayout = area && area->widget() ? area->widget()->layout() : nullptr;
    if (pageLayout)
        size.setWidth(qMax(size.width(), pageLayout->minimumSize().width() + 2 * area->frameWidth()));
    return size;
}

void CQDTPSPropertyWidget::fitHeight()
{
    // The whole page shows inside the outer page, which does the scrolling.
    setFixedHeight(pageHeight(currentPageId()));
    updateGeometry(); // the least width may have changed with the page
}

void CQDTPSPropertyWidget::OnPropertyValueChanged(const QString &changedId)
{
    emit valueChanged(changedId);
}

// ---- CQDTPSWidget

CQDTPSWidget::CQDTPSWidget(QWidget *parent) : QWidget(parent) {}

bool CQDTPSWidget::fillGradingPage(_tagZDPropertyInfo *info, ZDParamTree &params, const GradingValueTree &range,
                                   const GradingValueTree &defaults, const GradingValueTree &current,
                                   QMap<QString, QString> &types)
{
    types.clear();
    if (!info)
        return false;
    // Pages, groups and items are walked backwards so that takeAt removes entries without shifting
    // those still to be visited.
    for (int p = info->pages.size() - 1; p >= 0; --p) {
        _tagZDPropertyPage *page = info->pages[p];
        for (int g = page->groups.size() - 1; g >= 0; --g) {
            _tagZDPropertyGroup *group = page->groups[g];
            for (int i = group->items.size() - 1; i >= 0; --i) {
                _tagZDPropertyItem *item = group->items[i];
                // Panels are kept; they host the standard widgets rather than holding a value.
                if (item->controlType == QLatin1String("Panel"))
                    continue;
                // An item the range tree does not name is deleted; a group left empty, and then a
                // page left with no groups, is deleted too.
                if (!range.values.contains(item->id)) {
                    delete group->items.takeAt(i);
                    continue;
                }
                item->toolTip = QStringLiteral("%1(%2)").arg(page->id, item->displayName);
                const QString r = range.values.value(item->id);
                QString d = item->defaultValue.toString();
                // The device's default and current values win over the page description's own, and
                // both are then normalised for the item's return type.
                if (defaults.values.contains(item->id))
                    d = defaults.values.value(item->id);
                QString c = item->value.toString();
                if (current.values.contains(item->id))
                    c = current.values.value(item->id);
                c = gradingItemText(item->returnType, c);
                d = gradingItemText(item->returnType, d);
                item->value = c;
                applyRangeAndDefault(item, r, d, fillKindOf(item->controlType));
                // The current value, return type and flags also go into params under the page,
                // group and item ids.
                params[page->id][group->id].insert(item->id, ZDParamValue{c, item->returnType, item->flags});
                if (!item->returnType.isEmpty())
                    types.insert(item->id, item->returnType);
            }
            if (group->items.isEmpty())
                delete page->groups.takeAt(g);
        }
        if (page->groups.isEmpty())
            delete info->pages.takeAt(p);
    }
    return true;
}

void CQDTPSWidget::init(const QString &controlId)
{
    // Without an edit device and its command nothing is built and m_property stays null, so
    // composeValue and setValue return early.
    const QPointer<ZDDeviceConnector> device = currentEditDevice();
    const QPointer<ZDDeviceCommand> command = device ? device->deviceCommand() : nullptr;
    if (!device || !command)
        return;
    setObjectName(controlId);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    _tagZDPropertyInfo *info = command->loadPageRaw(QStringLiteral("CQDTPS"), controlId);
    if (!info)
        return;
    if (info->pages.isEmpty()) {
        delete info;
        return;
    }
    // The command model's defaultValue reads the value-range list, rangeValue the defaults.
    parseGradingValue(command->defaultValueString(controlId), m_range);
    parseGradingValue(command->currentValueString(controlId), m_current);
    parseGradingValue(command->rangeValueString(controlId), m_default);
    ZDParamTree params;
    // m_types starts from the filled items' return types; collectReturnTypes then adds those of
    // the panel widgets' controls once the page is shown.
    fillGradingPage(info, params, m_range, m_default, m_current, m_types);

    m_property = new CQDTPSPropertyWidget(command, this);
    m_property->setChangedTips(true);
    m_property->setNoIndent(true);
    m_property->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_property->showGrading(info, params, m_current, m_default, m_range);
    layout->addWidget(m_property);
    connect(m_property, &ZDPropertyWidget::valueChanged, this, &CQDTPSWidget::OnPropertyValueChanged);
    m_property->collectReturnTypes(m_types);
}

QString CQDTPSWidget::composeValue() const
{
    if (!m_property)
        return QString();
    // m_current.schema gives the shape, so a member the device did not report is never written,
    // even if a control holds it.
    return composeGradingValue(m_current.schema, m_property->collectValues(), m_types);
}

void CQDTPSWidget::setValue(const QVariant &value, bool accept)
{
    if (!m_property || !value.isValid() || value.toString().isEmpty())
        return;
    GradingValueTree tree;
    if (!parseGradingValue(value.toString(), tree))
        return;
    m_property->applyValues(tree, accept);
    // m_valueText is recomposed from the controls rather than copied from the input, so it
    // reflects what the controls hold.
    m_valueText = composeValue();
}

void CQDTPSWidget::OnPropertyValueChanged(const QString &changedId)
{
    // Any change recomposes the whole value, so the changed id is not needed.
    Q_UNUSED(changedId)
    if (!qobject_cast<CQDTPSPropertyWidget *>(sender()))
        return;
    const QString text = composeValue();
    // The comparison is by values map, so a recomposition that differs only in hex case or member
    // order does not emit.
    if (isSameGradingValue(text, m_valueText))
        return;
    m_valueText = text;
    emit valueChanged();
}

// ---- ZDCQDTPS

bool ZDCQDTPS::createWidget(QWidget *parent)
{
    m_widget = new QWidget(parent);
    auto *layout = new QVBoxLayout(m_widget);
    layout->setContentsMargins(0, 0, 0, 0);
    m_grading = new CQDTPSWidget(m_widget);
    m_grading->setAttribute(Qt::WA_StyledBackground);
    m_grading->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    layout->addWidget(m_grading);
    // init needs the control id to load the page and its device values.
    m_grading->init(id());
    // The base createWidget runs before valueChanged is connected, so any change emitted during it
    // is not forwarded.
    const bool made = ZDControlBase::createWidget(parent);
    connect(m_grading, &CQDTPSWidget::valueChanged, this, [this]() {
        qDebug() << "ZDCQDTPS::ValueChanged" << value().toString();
        notifyValueChanged(true);
    });
    return made;
}

void ZDCQDTPS::setWidgetValue(const QVariant &v)
{
    if (m_grading)
        m_grading->setValue(v, false);
    ZDControlBase::setWidgetValue(v);
}

QVariant ZDCQDTPS::value()
{
    // Returns the text cached at the last setValue or emitted change, not a fresh composition.
    return m_grading ? m_grading->valueText() : QString();
}

QVariant ZDCQDTPS::saveValue()
{
    return value();
}

void ZDCQDTPS::restoreValue(bool notify)
{
    if (!m_item || !m_grading)
        return;
    // The grading panel reports each field put back as a change: shown, not edited.
    restoreAsShown(notify, [this] {
        // Accept mode makes each field's value its stored one; the changed mark is then refreshed
        // from the recomposed text.
        m_grading->setValue(m_item->value, true);
        updateChangedMark(value());
    });
}

bool ZDCQDTPS::isChanged(const QVariant &v)
{
    if (!m_item)
        return false;
    const QString stored = m_item->value.toString();
    // Identical texts are unchanged at once; otherwise both are parsed and their values maps
    // compared, so a difference in hex case alone is no change.
    if (v.toString() == stored)
        return false;
    return !isSameGradingValue(v.toString(), stored);
}

ZD_REGISTER_CONTROL("CQDTPS", ZDCQDTPS, "");
