/*
 * LetterFieldSet keeps a letter-keyed table of fields. It builds one check box per letter the
 * Limit offers, next to a bordered preview label, and keeps the chosen letters, in order, in
 * value. User clicks pass from each box through the callback to the owning control's
 * onFieldClicked, which updates the set and notifies. Host values arrive through setValue, which
 * re-checks boxes with their signals blocked. Both controls fill their table in the constructor,
 * so it exists before createWidget, and boxes must exist before setValue can check any.
 */
#include "ZDLetterFields.h"

#include "base/ZDI18nUtil.h"
#include "controls/ZDControlsMnt.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QVBoxLayout>

void LetterFieldSet::addField(const QString &letter, const QString &label)
{
    LetterField f;
    f.letter = letter;
    f.label = label.startsWith(QLatin1Char('#')) ? translateText(label) : label;
    // Fields are keyed by letter in a QMap, so boxes appear, and the fallback searches, in letter
    // order rather than insertion order. A repeated letter replaces the earlier field.
    m_fields.insert(letter, f);
}

QWidget *LetterFieldSet::createWidget(QWidget *parent, const QString &limit, QObject *receiver,
                                      const std::function<void(QCheckBox *, bool)> &clicked)
{
    container = new QWidget(parent);
    auto *layout = new QHBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    // Limit characters that have no field are ignored, and repeated ones mark the same field
    // again.
    for (const QChar c : limit) {
        auto it = m_fields.find(QString(c));
        if (it != m_fields.end())
            it->available = true;
    }
    preview = new QLabel(container);
    preview->setMinimumWidth(200);
    preview->setWordWrap(true);
    preview->setAlignment(Qt::AlignTop);
    preview->setStyleSheet(QStringLiteral("QLabel { border: 1px solid black; font-size:16px;}"));
    auto *boxes = new QVBoxLayout;
    boxes->setContentsMargins(0, 0, 0, 0);
    for (auto it = m_fields.begin(); it != m_fields.end(); ++it) {
        if (!it->available)
            continue;
        auto *box = new QCheckBox(it->label, container);
        box->setObjectName(it->letter);
        it->checkBox = box;
        // The lambda copies the box pointer and the callback. receiver is the connection's
        // context, so the connection ends when the control is destroyed.
        QObject::connect(box, &QCheckBox::clicked, receiver, [box, clicked](bool checked) { clicked(box, checked); });
        boxes->addWidget(box);
    }
    layout->addLayout(boxes);
    layout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Expanding));
    layout->addWidget(preview);
    return container;
}

void LetterFieldSet::fieldClicked(const QString &letter, bool checked)
{
    // The letter is removed and then re-appended, so a newly checked field moves to the end.
    // Example: "AC" with B checked becomes "ACB", and unchecking C then gives "AB".
    value.remove(letter, Qt::CaseSensitive);
    if (checked)
        value += letter;
    if (value.isEmpty()) {
        // At least one field stays chosen: the first one offered.
        for (auto it = m_fields.begin(); it != m_fields.end(); ++it) {
            if (!it->available || !it->checkBox)
                continue;
            // The restored field may differ from the one just unchecked. Example: unchecking the
            // only chosen C, with A offered, checks A and sets value to "A".
            const QSignalBlocker block(it->checkBox);
            it->checkBox->setChecked(true);
            value = it->letter;
            break;
        }
    }
    updatePreview();
}

void LetterFieldSet::setValue(const QString &text)
{
    value.clear();
    // Letters keep the order they have in text. Letters without a box (not in the table, or not
    // offered) are dropped, so value can end up shorter than text.
    for (const QChar c : text) {
        const auto it = m_fields.constFind(QString(c));
        if (it == m_fields.cend() || !it->checkBox)
            continue;
        const QSignalBlocker block(it->checkBox);
        it->checkBox->setChecked(true);
        value += c;
    }
    // A second pass unchecks every box whose letter was not kept.
    for (const LetterField &f : qAsConst(m_fields)) {
        if (!f.checkBox || value.contains(f.letter))
            continue;
        const QSignalBlocker block(f.checkBox);
        f.checkBox->setChecked(false);
    }
    updatePreview();
}

void LetterFieldSet::updatePreview()
{
    QString text;
    // Example: value "CA" gives "[label of C]\r\n[label of A]"; letters not in the table are
    // skipped.
    for (const QChar c : qAsConst(value)) {
        const auto it = m_fields.constFind(QString(c));
        if (it == m_fields.cend())
            continue;
        if (!text.isEmpty())
            text += QStringLiteral("\r\n");
        text += QStringLiteral("[%1]").arg(it->label);
    }
    // Before createWidget there is no label, so the text is built but not shown.
    if (preview)
        preview->setText(text);
}

// ---- "TDSFNSControl"

ZDTDSFNSControlBase::ZDTDSFNSControlBase(QObject *parent)
    : ZDControlBase(parent)
{
    initFields();
}

void ZDTDSFNSControlBase::initFields()
{
    // Clearing first lets initFields run again to rebuild the table, which also resets
    // availability and box pointers.
    m_set.clear();
    addField(QStringLiteral("A"), QStringLiteral("#IDS_Dciint_A"));
    addField(QStringLiteral("B"), QStringLiteral("#ID_STRING_MULTICODE_TYPE"));
    addField(QStringLiteral("C"), QStringLiteral("#IDS_BarCode_UseTime"));
    addField(QStringLiteral("D"), QStringLiteral("#IDS_TDSFNS_D"));
    addField(QStringLiteral("E"), QStringLiteral("#IDS_TDSFNS_E"));
    addField(QStringLiteral("F"), QStringLiteral("#IDS_TDSFNS_F"));
    addField(QStringLiteral("G"), QStringLiteral("#IDS_ConfigLib"));
}

bool ZDTDSFNSControlBase::createWidget(QWidget *parent)
{
    m_set.createWidget(parent, m_item->limit, this, [this](QCheckBox *box, bool checked) { onFieldClicked(box, checked); });
    // The value is taken from the item as it is, after the boxes are built. The boxes and the
    // preview reflect it only once setWidgetValue runs.
    m_set.value = m_item->value.toString();
    return ZDControlBase::createWidget(parent);
}

void ZDTDSFNSControlBase::setWidgetValue(const QVariant &v)
{
    m_set.setValue(v.toString());
}

void ZDTDSFNSControlBase::onFieldClicked(QCheckBox *box, bool checked)
{
    if (!box)
        return;
    // The box's objectName is its field letter, set in createWidget.
    m_set.fieldClicked(box->objectName(), checked);
    // Notifies after every click, also when the fallback has restored a field.
    notifyValueChanged(true);
}

// ---- "BARCODEOUTPUTSORT"

ZDDciintControlBase::ZDDciintControlBase(QObject *parent)
    : ZDControlBase(parent)
{
    initFields();
}

void ZDDciintControlBase::initFields()
{
    m_set.clear();
    addField(QStringLiteral("A"), QStringLiteral("#IDS_Dciint_A"));
    addField(QStringLiteral("B"), QStringLiteral("#IDS_Dciint_B"));
    addField(QStringLiteral("C"), QStringLiteral("#IDS_Dciint_C"));
    addField(QStringLiteral("D"), QStringLiteral("#IDS_Dciint_D"));
    // Labels without a leading "#" are shown as written, without translation.
    addField(QStringLiteral("E"), QStringLiteral("PPM"));
    addField(QStringLiteral("F"), QStringLiteral("#IDS_Dciint_F"));
    addField(QStringLiteral("G"), QStringLiteral("#IDS_Dciint_G"));
    addField(QStringLiteral("H"), QStringLiteral("ISO/IEC 15416"));
    addField(QStringLiteral("I"), QStringLiteral("ISO/IEC 15415"));
    addField(QStringLiteral("J"), QStringLiteral("ISO/IEC TR 29158 (AIM DPM-1-2006)"));
    addField(QStringLiteral("K"), QStringLiteral("#IDS_Dciint_K"));
    addField(QStringLiteral("L"), QStringLiteral("#IDS_Dciint_L"));
}

bool ZDDciintControlBase::createWidget(QWidget *parent)
{
    // This follows the same flow as ZDTDSFNSControlBase, using this class's twelve-field table.
    m_set.createWidget(parent, m_item->limit, this, [this](QCheckBox *box, bool checked) { onFieldClicked(box, checked); });
    m_set.value = m_item->value.toString();
    return ZDControlBase::createWidget(parent);
}

void ZDDciintControlBase::setWidgetValue(const QVariant &v)
{
    m_set.setValue(v.toString());
}

void ZDDciintControlBase::onFieldClicked(QCheckBox *box, bool checked)
{
    if (!box)
        return;
    m_set.fieldClicked(box->objectName(), checked);
    notifyValueChanged(true);
}

ZD_REGISTER_CONTROL("TDSFNSControl", ZDTDSFNSControlBase, "");
ZD_REGISTER_CONTROL("BARCODEOUTPUTSORT", ZDDciintControlBase, "");
