/*
 * Builds the point, size and line editors on top of ZDPointPrivate, a pair of labelled spin boxes.
 * ZDPoint wraps one ZDPointPrivate in a container, and ZDLine stacks two of them, one for the
 * start point and one for the end point. Both read the item's Minimum, Maximum and Step
 * attributes, load the item's stored value, and report user edits through
 * notifyValueChanged(true). Values travel as text, "x,y" for a point and "x,y|x,y" for a line. The
 * anonymous helpers convert each text by the concrete type of the spin box the editor was built
 * with.
 */
#include "controls/ZDPointControls.h"

#include "base/ZDI18nUtil.h"
#include "controls/ZDControlHelpers.h"
#include "widgets/SpinSlider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using zdcontrols::forEachAttribute;
using zdcontrols::named;

namespace {

// Each of these helpers picks the conversion from the box's concrete type; a box that is neither a
// QDoubleSpinBox nor a QSpinBox is left unchanged.
void setBoxMaximum(QAbstractSpinBox *box, const QString &text)
{
    if (auto *d = qobject_cast<QDoubleSpinBox *>(box))
        d->setMaximum(text.toDouble());
    else if (auto *i = qobject_cast<QSpinBox *>(box))
        i->setMaximum(text.toInt());
}

void setBoxMinimum(QAbstractSpinBox *box, const QString &text)
{
    if (auto *d = qobject_cast<QDoubleSpinBox *>(box))
        d->setMinimum(text.toDouble());
    else if (auto *i = qobject_cast<QSpinBox *>(box))
        i->setMinimum(text.toInt());
}

void setBoxStep(QAbstractSpinBox *box, const QString &text)
{
    if (auto *d = qobject_cast<QDoubleSpinBox *>(box))
        d->setSingleStep(text.toDouble());
    else if (auto *i = qobject_cast<QSpinBox *>(box))
        i->setSingleStep(text.toInt());
}

void setBoxValue(QAbstractSpinBox *box, const QString &text)
{
    // Blocking the box's signals keeps a loaded value from emitting valueChanged and so from
    // reaching notifyValueChanged.
    const QSignalBlocker blocker(box);
    if (auto *d = qobject_cast<QDoubleSpinBox *>(box))
        d->setValue(text.toDouble());
    else if (auto *i = qobject_cast<QSpinBox *>(box))
        i->setValue(text.toInt());
}

QString boxText(QAbstractSpinBox *box)
{
    // Uses the default 'g' style of QString::arg(double), so 2.0 becomes "2" and 1.5 stays "1.5".
    if (auto *d = qobject_cast<QDoubleSpinBox *>(box))
        return QStringLiteral("%1").arg(d->value());
    if (auto *i = qobject_cast<QSpinBox *>(box))
        return QString::number(i->value());
    return QString();
}

// Applies "Minimum", "Maximum" and "Step" of the item to a point editor.
void applyPointAttributes(const _tagZDPropertyItem *item, ZDPointPrivate *point)
{
    // Each attribute is handed on as text, so a Minimum of "0,10" gives X 0 and Y 10, while "5"
    // gives both axes 5.
    forEachAttribute(item, [point](const QString &name, const QString &text) {
        if (named(name, "Minimum"))
            point->setMinimum(text);
        else if (named(name, "Maximum"))
            point->setMaximum(text);
        else if (named(name, "Step"))
            point->setSingleStep(text);
    });
}

} // namespace

// ---- ZDPointPrivate ----

ZDPointPrivate::ZDPointPrivate(bool isDouble, QWidget *parent) : QWidget(parent), m_isDouble(isDouble)
{
    setupUi();
}

void ZDPointPrivate::setupUi()
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Builds X first and then Y; the assignment at the end of the loop relies on that order to
    // fill m_x and then m_y.
    for (const char *axis : {"X", "Y"}) {
        auto *label = new QLabel(QLatin1String(axis) + QLatin1Char(':'), this);
        // setAxisLabels finds the labels by these "ID_X" and "ID_Y" object names.
        label->setObjectName(QLatin1String("ID_") + QLatin1String(axis));
        label->setMaximumWidth(20);
        QAbstractSpinBox *box;
        if (m_isDouble) {
            auto *d = new DoubleSpinBoxEx(this);
            // This default range holds only until the item's Minimum or Maximum attributes are
            // applied.
            d->setRange(-9999.99, 9999.99);
            connect(d, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, [this, d]() {
                emit valueChanged();
                d->setFocus(Qt::OtherFocusReason);
            });
            box = d;
        } else {
            auto *i = new SpinBoxEx(this);
            i->setRange(-9999, 9999);
            connect(i, QOverload<int>::of(&QSpinBox::valueChanged), this, [this, i]() {
                emit valueChanged();
                i->setFocus(Qt::OtherFocusReason);
            });
            box = i;
        }
        // The boxes are named "X" and "Y", apart from the "ID_" names of their labels.
        box->setObjectName(QLatin1String(axis));
        applyWidthLimits(box, 75, -1);
        box->setMinimumHeight(28);
        layout->addWidget(label);
        layout->addWidget(box);
        (axis[0] == 'X' ? m_x : m_y) = box;
    }
}

void ZDPointPrivate::setBoth(const QString &x, const QString &y, void (*apply)(QAbstractSpinBox *, const QString &))
{
    // The boxes are null only before setupUi; the constructor runs setupUi, so after construction
    // both are always set.
    if (!m_x || !m_y)
        return;
    apply(m_x, x);
    apply(m_y, y);
}

void ZDPointPrivate::setMaximum(const QString &x, const QString &y)
{
    setBoth(x, y, &setBoxMaximum);
}

void ZDPointPrivate::setMinimum(const QString &x, const QString &y)
{
    setBoth(x, y, &setBoxMinimum);
}

void ZDPointPrivate::setMaximum(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    // "0,100" gives X a maximum of 0 and Y a maximum of 100. "100" gives both 100. "1,2,3" uses 1
    // and 2 and ignores the rest.
    parts.size() >= 2 ? setMaximum(parts[0], parts[1]) : setMaximum(text, text);
}

void ZDPointPrivate::setMinimum(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    parts.size() >= 2 ? setMinimum(parts[0], parts[1]) : setMinimum(text, text);
}

void ZDPointPrivate::setSingleStep(const QString &step)
{
    // The same step is used for both axes.
    setBoth(step, step, &setBoxStep);
}

void ZDPointPrivate::setAxisLabels(const QString &x, const QString &y)
{
    if (auto *label = findChild<QLabel *>(QStringLiteral("ID_X")))
        label->setText(x);
    if (auto *label = findChild<QLabel *>(QStringLiteral("ID_Y")))
        label->setText(y);
}

void ZDPointPrivate::setValue(const QString &x, const QString &y)
{
    setBoth(x, y, &setBoxValue);
}

void ZDPointPrivate::setValue(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    // "3,4" sets both boxes; "3" or "1,2,3" is ignored and the boxes keep their values.
    if (parts.size() == 2)
        setValue(parts[0], parts[1]);
}

QString ZDPointPrivate::value() const
{
    if (!m_x || !m_y)
        return QString();
    // For example, integer boxes holding 3 and 4 give "3,4".
    return boxText(m_x) + QLatin1Char(',') + boxText(m_y);
}

// ---- Point, DoublePoint, Size, DoubleSize ----

QWidget *ZDPoint::widget()
{
    return m_container;
}

void ZDPoint::setWidgetValue(const QVariant &v)
{
    ZDControlBase::setWidgetValue(v);
    // The base class receives v first; an invalid or empty value leaves the boxes as they are.
    if (m_point && v.isValid() && !v.toString().isEmpty())
        m_point->setValue(v.toString());
}

QVariant ZDPoint::value()
{
    return m_point ? QVariant(m_point->value()) : QVariant();
}

bool ZDPoint::createWidget(QWidget *parent)
{
    m_container = new QWidget(parent);
    auto *layout = new QHBoxLayout(m_container);
    layout->setContentsMargins(0, 0, 0, 0);
    // The subclass overrides of isDouble and isSize choose the number type and the W/H labels.
    m_point = new ZDPointPrivate(isDouble(), m_container);
    if (isSize())
        m_point->setAxisLabels(QStringLiteral("W"), QStringLiteral("H"));
    layout->addWidget(m_point);
    // Attributes come before the value, so the spin boxes clamp the stored value to the item's
    // range rather than to the default ±9999.
    applyPointAttributes(m_item, m_point);
    setWidgetValue(m_item->value);
    connect(m_point, &ZDPointPrivate::valueChanged, this, [this]() { notifyValueChanged(true); });
    return ZDControlBase::createWidget(parent);
}

// ---- Line ----

QWidget *ZDLine::widget()
{
    return m_container;
}

void ZDLine::setWidgetValue(const QVariant &v)
{
    ZDControlBase::setWidgetValue(v);
    if (!m_start || !m_end || !v.isValid() || v.toString().isEmpty())
        return;
    // "1,2|3,4" splits into a start of "1,2" and an end of "3,4"; any text without exactly one '|'
    // is ignored.
    const QStringList parts = v.toString().split(QLatin1Char('|'));
    if (parts.size() != 2)
        return;
    m_start->setValue(parts[0]);
    m_end->setValue(parts[1]);
}

QVariant ZDLine::value()
{
    if (!m_start || !m_end)
        return QVariant();
    // For example, "1,2|3,4".
    return QStringLiteral("%1|%2").arg(m_start->value(), m_end->value());
}

bool ZDLine::createWidget(QWidget *parent)
{
    m_container = new QWidget(parent);
    auto *layout = new QVBoxLayout(m_container);
    layout->setContentsMargins(0, 0, 0, 0);
    // Both rows are built the same way. The first point becomes m_start and the second m_end; line
    // points are always integer.
    for (const char *key : {"#IDS_Point_Start", "#IDS_Point_End"}) {
        auto *row = new QHBoxLayout;
        auto *point = new ZDPointPrivate(false, m_container);
        row->addWidget(new QLabel(translateText(QLatin1String(key)), m_container));
        row->addWidget(point);
        layout->addLayout(row);
        connect(point, &ZDPointPrivate::valueChanged, this, [this]() { notifyValueChanged(true); });
        // Each point gets the same item attributes, so both share one range and one step.
        applyPointAttributes(m_item, point);
        (m_start ? m_end : m_start) = point;
    }
    setWidgetValue(m_item->value);
    return ZDControlBase::createWidget(parent);
}
