/*
 * Wraps the typed input editor as a property control whose value is "id:text". createWidget reads
 * the type enumeration from the item's attributes and children and gives it to the editor. For
 * types naming DEPENDENCY it also passes the item's options that the option filter offers as
 * choices, then adds the type choices and loads the stored value. Text edits only refresh the
 * changed mark; a finished edit sends the value on.
 */
#include "visioneditor/controls/VxKitInputEdit.h"

#include "base/ZDI18nUtil.h"
#include "controls/ZDControlHelpers.h"
#include "controls/ZDControlsMnt.h"

#include <QHBoxLayout>

ZD_REGISTER_CONTROL("VxKitInputEdit", ZDVxKitEdit, "");

// --- ZDVxKitEdit ---------------------------------------------------------------------------------

QVariant ZDVxKitEdit::value()
{
    if (!m_editor)
        return QVariant();
    QString id, text;
    m_editor->value(id, text);
    // Id "3" with text "abc" gives "3:abc"; an empty id still yields the colon, as ":abc".
    return QStringLiteral("%1:%2").arg(id, text);
}

void ZDVxKitEdit::setWidgetValue(const QVariant &v)
{
    ZDControlBase::setWidgetValue(v);
    if (!m_editor || !v.isValid())
        return;
    // Ids hold no ':', so the text is everything after the first one: a fixed "12:30" survives.
    const QString s = v.toString();
    // A value without any colon is ignored and the editor keeps its content.
    const int colon = s.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return;
    m_editor->setValue(s.left(colon), s.mid(colon + 1));
}

bool ZDVxKitEdit::createWidget(QWidget *parent)
{
    m_container = new QWidget(parent);
    m_container->setMinimumWidth(200);
    applyHeightLimits(m_container, 0, 30);
    auto *layout = new QHBoxLayout(m_container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    QString typeEnum;
    // If several attributes match, the last one's type_enum is kept.
    for (auto it = m_item->attributes.constBegin(); it != m_item->attributes.constEnd(); ++it) {
        if (zdcontrols::named(it.key(), "vxKitInputs") && it.value().canConvert<QVariantMap>())
            typeEnum = it.value().toMap().value(QStringLiteral("type_enum")).toString();
    }

    m_editor = new VxKitInputEdit(parent);
    m_editor->setMinimumWidth(200);
    layout->addWidget(m_editor);

    QVariantList raw;
    // StringList children supply the raw options. A type_enum entry under vxKitInputs overrides
    // the type read from the attributes.
    for (auto it = m_item->children.constBegin(); it != m_item->children.constEnd(); ++it) {
        if (zdcontrols::named(it.key(), "StringList")) {
            raw = it.value().toList();
        } else if (zdcontrols::named(it.key(), "vxKitInputs")) {
            for (const QVariant &v : it.value().toList()) {
                const ZDFeatureInfo f = zdcontrols::featureOf(v);
                if (f.key == QLatin1String("type_enum"))
                    typeEnum = f.value.toString();
            }
        }
    }
    // The item's own string list is parsed into the same raw list after the children have been
    // read.
    if (!m_item->stringList.isEmpty())
        parseFeatureList(m_item->stringList, raw);
    m_editor->setTypeEnum(typeEnum);

    if (typeEnum.contains(QLatin1String("DEPENDENCY"))) {
        const auto filter = zdcontrols::OptionFilter::ofItem(m_item, false);
        QList<VxKitInputChoice *> choices;
        for (const QVariant &v : qAsConst(raw)) {
            const ZDFeatureInfo f = zdcontrols::featureOf(v);
            if (filter.offers(f.key))
                choices.append(new VxKitInputChoice(f.key, f.value.toString(), f.name));
        }
        m_editor->setChoices(choices);
        // The control deletes the choice objects right after handing them over, so the editor must
        // not keep these pointers.
        qDeleteAll(choices);
    }
    m_editor->addTypeChoices(typeEnum);

    // The mark handler is connected before the value is loaded, so loading updates the mark.
    // editingFinished is connected after, so loading sends no change.
    connect(m_editor, &VxKitInputEdit::textChanged, this, [this] { updateChangedMark(value()); });
    setWidgetValue(m_item->value);
    connect(m_editor, &VxKitInputEdit::editingFinished, this, [this] { notifyValueChanged(false); });
    return ZDControlBase::createWidget(parent);
}
