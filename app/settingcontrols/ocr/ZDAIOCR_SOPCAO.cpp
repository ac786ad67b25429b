/*
 * Embeds a property page of a device's OCR parameters in one setting control and keeps its value
 * as a Base64 JSON text. OCRWidget reads the type descriptions from "SOPQAO", the item's current
 * value and its defaults from the item's range. It prunes the page to the described parameters and
 * links each to its type through the type selector. Every edit rebuilds the value text from the
 * page, and ZDAIOCR_SOPCAO forwards it to its page. OCRPropertyWidget sizes itself to its content
 * and moves values in and out as Id-to-text maps.
 */
#include "settingcontrols/ocr/ZDAIOCR_SOPCAO.h"

#include "base/ZDI18nUtil.h"
#include "controls/ZDControlsMnt.h"
#include "device/ZDDeviceCommand.h"
#include "devicelist/CurrentEditDevice.h"
#include "settingcontrols/grading/SettingItemFill.h"

#include <QDebug>
#include <QVBoxLayout>

// ---- OCRPropertyWidget

QMap<QString, QString> OCRPropertyWidget::valueMap()
{
    QMap<QString, QString> values;
    // The tree is flattened into one Id-to-text map across pages and groups. It includes the type
    // selector under typeKey when the page shows it.
    const ZDParamTree tree = toParams(true);
    for (const ZDParamGroups &groups : tree)
        for (const ZDParamMap &params : groups)
            for (auto it = params.cbegin(); it != params.cend(); ++it)
                values.insert(it.key(), it.value().value.toString());
    return values;
}

void OCRPropertyWidget::applyValues(const QMap<QString, QString> &values)
{
    const _tagZDPropertyInfo *info = propertyInfo();
    if (!info)
        return;
    // Every item with a control is reset. Ids missing from `values` fall back to the item's
    // default, so the whole page ends up matching the map.
    for (const _tagZDPropertyPage *page : info->pages) {
        for (const _tagZDPropertyGroup *group : page->groups) {
            for (_tagZDPropertyItem *item : group->items) {
                ZDControlBase *control = controlOfItem(item);
                if (!control)
                    continue;
                const auto value = values.constFind(item->id);
                control->setStoredValue(value != values.cend() ? *value : item->defaultValue.toString());
                control->restoreValue(true);
            }
        }
    }
}

void OCRPropertyWidget::onPageCreated(const QString &pageId)
{
    ZDPropertyWidget::onPageCreated(pageId);
    // Page creation and group expansion change the content height, so the fixed height is
    // recomputed after each.
    fitHeight();
}

void OCRPropertyWidget::onGroupExpandChanged()
{
    ZDPropertyWidget::onGroupExpandChanged();
    fitHeight();
}

void OCRPropertyWidget::showEvent(QShowEvent *event)
{
    ZDPropertyWidget::showEvent(event);
    qDebug() << "OCRPropertyWidget::showEvent";
    fitHeight();
}

void OCRPropertyWidget::fitHeight()
{
    // The embedded page never scrolls inside the outer one.
    setFixedHeight(pageHeight(currentPageId()));
}

// ---- OCRWidget

OCRWidget::OCRWidget(QWidget *parent) : QWidget(parent) {}

void OCRWidget::init(const QString &itemId)
{
    const QPointer<ZDDeviceConnector> device = currentEditDevice();
    const QPointer<ZDDeviceCommand> command = device ? device->deviceCommand() : nullptr;
    // Without a command the widget stays empty, m_property stays null, and the value text stays
    // empty.
    if (!command)
        return;
    // The command model's defaultValue reads the value-range list, rangeValue the defaults.
    m_description.parseOcrTypes(command->defaultValueString(QStringLiteral("SOPQAO")));
    setObjectName(itemId);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    _tagZDPropertyInfo *info = command->loadPageRaw(QStringLiteral("AIOCR"), itemId);
    if (!info)
        return;
    m_current.fromValueText(command->currentValueString(itemId));
    m_defaults.parseOcrTypes(command->rangeValueString(itemId));
    QMap<QString, QString> pageValues = m_current.values;
    // The selector's value is the number of the current type, so a current type "date" selects
    // "1".
    pageValues.insert(m_description.typeKey, m_description.ocrTypeNumber(m_current.name));
    ZDParamTree params;
    preparePage(info, pageValues, params);

    m_property = new OCRPropertyWidget(this);
    m_property->setChangedTips(true);
    m_property->setNoIndent(true);
    m_property->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_property->setProperty(info, params);
    layout->addWidget(m_property);
    connect(m_property, &ZDPropertyWidget::valueChanged, this, &OCRWidget::OnPropertyValueChanged);
}

void OCRWidget::preparePage(_tagZDPropertyInfo *info, const QMap<QString, QString> &pageValues, ZDParamTree &params)
{
    if (!info)
        return;
    // Walks backwards so that takeAt removes items, groups and pages without skipping the next
    // one. Groups and pages left empty are deleted too.
    for (int p = info->pages.size() - 1; p >= 0; --p) {
        _tagZDPropertyPage *page = info->pages[p];
        for (int g = page->groups.size() - 1; g >= 0; --g) {
            _tagZDPropertyGroup *group = page->groups[g];
            for (int i = group->items.size() - 1; i >= 0; --i) {
                _tagZDPropertyItem *item = group->items[i];
                // Items the descriptions do not name are dropped. The selector item stays because
                // paramValues holds typeKey, and it gets no trigger because paramTypeNumbers does
                // not.
                if (!m_description.paramValues.contains(item->id)) {
                    delete group->items.takeAt(i);
                    continue;
                }
                const auto number = m_description.paramTypeNumbers.constFind(item->id);
                if (number != m_description.paramTypeNumbers.cend()) {
                    // Shown only while the type selector holds this parameter's type.
                    _tagZDTriggerGroup trigger;
                    trigger.links.append(_tagZDTriggerLink{m_description.typeKey, *number, 0});
                    item->triggers.addGroup(trigger);
                }
                item->toolTip = QStringLiteral("%1(%2)").arg(page->id, item->displayName);
                // The description's text for a parameter is its range. The default comes from the
                // item's range values when they name it. The shown value comes from the current
                // value, else the item's own value.
                const QString limit = m_description.paramValues.value(item->id);
                const QString defaultText = m_defaults.paramValues.contains(item->id)
                    ? m_defaults.paramValues.value(item->id)
                    : item->defaultValue.toString();
                const QString value =
                    pageValues.contains(item->id) ? pageValues.value(item->id) : item->value.toString();
                item->value = value;
                applyRangeAndDefault(item, limit, defaultText, fillKindOf(item->controlType));
                params[page->id][group->id].insert(item->id, ZDParamValue{value, item->returnType, item->flags});
                // The return types kept here decide, in toValueText, which parameters are written
                // as numbers.
                m_returnTypes.insert(item->id, item->returnType);
            }
            if (group->items.isEmpty())
                delete page->groups.takeAt(g);
        }
        if (page->groups.isEmpty())
            delete info->pages.takeAt(p);
    }
}

void OCRWidget::applyDateLink(ZDPropertyWidget *page, ZDControlBase *changed)
{
    const _tagZDPropertyItem *item = changed ? changed->item() : nullptr;
    if (!page || !item || item->controlType != QLatin1String("DATE") || item->userData.isEmpty())
        return;
    // userData reads "attribute:targetId". With "min:date_end", the control "date_end" receives
    // attribute "min" set to this date's value.
    const QStringList parts = item->userData.split(QLatin1Char(':'));
    if (parts.size() < 2)
        return;
    if (ZDControlBase *target = page->control(parts.at(1)))
        target->setAttribute(parts.at(0), changed->value());
}

void OCRWidget::OnPropertyValueChanged(const QString &changedId)
{
    auto *page = qobject_cast<OCRPropertyWidget *>(sender());
    if (!page)
        return;
    ZDControlBase *changed = page->control(changedId);
    if (!changed)
        return;
    applyDateLink(page, changed);
    const QString text = buildValueText();
    // Comparing the decoded maps means a re-encoding of the same parameters emits nothing.
    if (sameOcrValue(text, m_valueText))
        return;
    m_valueText = text;
    emit valueChanged();
}

QString OCRWidget::buildValueText()
{
    if (!m_property)
        return QString();
    const QMap<QString, QString> values = m_property->valueMap();
    const auto number = values.constFind(m_description.typeKey);
    // The selector's number leads back to the type name and its config. Only that type's tree is
    // written, though the map holds every type's parameters. An unknown type gives an empty text.
    const QString name = number != values.cend() ? m_description.ocrTypeName(*number) : QString();
    const OCRTypeConfig *type = m_description.findOcrType(name);
    if (!type)
        return QString();
    return type->toValueText(values, m_returnTypes, name);
}

void OCRWidget::setValue(const QVariant &value, bool restore)
{
    // Empty, invalid or undecodable values leave the page and the value text unchanged.
    if (!m_property || !value.isValid() || value.toString().isEmpty())
        return;
    OCRTypeConfig decoded;
    if (!decoded.fromValueText(value.toString()))
        return;
    QMap<QString, QString> map = decoded.values;
    map.insert(m_description.typeKey, m_description.ocrTypeNumber(decoded.name));
    // A restore resets every control, with missing Ids taking defaults. A plain set touches only
    // the Ids the value names.
    if (restore) {
        m_property->applyValues(map);
    } else {
        const _tagZDPropertyInfo *info = m_property->propertyInfo();
        for (auto it = map.cbegin(); it != map.cend() && info; ++it) {
            const _tagZDPropertyItem *item = info->findItem(it.key());
            if (ZDControlBase *control = item ? m_property->controlOfItem(item) : nullptr)
                control->setWidgetValue(it.value());
        }
    }
    // The value text is rebuilt from the page, not copied from the input.
    m_valueText = buildValueText();
}

// ---- ZDAIOCR_SOPCAO

bool ZDAIOCR_SOPCAO::createWidget(QWidget *parent)
{
    const QPointer<ZDDeviceConnector> device = currentEditDevice();
    if (device) {
        const QPointer<ZDDeviceCommand> command = device->deviceCommand();
        // The command model's defaultValue reads the value-range list.
        if (!command || command->defaultValueString(QStringLiteral("SOPQAO")).isEmpty())
            return false;
    }
    m_widget = new QWidget(parent);
    auto *layout = new QVBoxLayout(m_widget);
    layout->setContentsMargins(0, 0, 0, 0);
    m_ocr = new OCRWidget(m_widget);
    m_ocr->setAttribute(Qt::WA_StyledBackground);
    m_ocr->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    layout->addWidget(m_ocr);
    m_ocr->init(m_item ? m_item->id : QString());
    const bool made = ZDControlBase::createWidget(parent);
    // The change signal is connected only after the base setup has run.
    connect(m_ocr, &OCRWidget::valueChanged, this, &ZDAIOCR_SOPCAO::ValueChanged);
    return made;
}

void ZDAIOCR_SOPCAO::ValueChanged()
{
    qDebug() << "ZDAIOCR_SOPCAO::ValueChanged" << value().toString();
    notifyValueChanged(true);
}

void ZDAIOCR_SOPCAO::setWidgetValue(const QVariant &v)
{
    ZDControlBase::setWidgetValue(v);
    // A plain set (false) writes only the named fields and resets no defaults.
    if (m_ocr)
        m_ocr->setValue(v, false);
}

QVariant ZDAIOCR_SOPCAO::value()
{
    return m_ocr ? m_ocr->valueText() : QString();
}

QVariant ZDAIOCR_SOPCAO::saveValue()
{
    return value();
}

void ZDAIOCR_SOPCAO::restoreValue(bool notify)
{
    if (!m_item || !m_ocr)
        return;
    // The OCR panel reports each field put back as a change: shown, not edited.
    restoreAsShown(notify, [this] {
        m_ocr->setValue(m_item->value, true);
        // The changed mark is updated from the rebuilt text once the panel is restored.
        updateChangedMark(value());
    });
}

bool ZDAIOCR_SOPCAO::isChanged(const QVariant &v)
{
    if (!m_item)
        return false;
    const QString stored = m_item->value.toString();
    // A value equal to the stored text, or an empty panel value, counts as unchanged. Otherwise
    // the decoded maps are compared, so two encodings of the same parameters are equal.
    if (v.toString() == stored || value().toString().isEmpty())
        return false;
    return !sameOcrValue(v.toString(), stored);
}

ZD_REGISTER_CONTROL("AIOCR_CAO", ZDAIOCR_SOPCAO, "");
