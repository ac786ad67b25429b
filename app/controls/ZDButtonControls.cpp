/*
 * Builds the three button controls and turns their clicks into reports. Each createWidget makes a
 * container, reads the item's attributes and options, applies the item's stored value through
 * setWidgetValue, and finishes with ZDControlBase::createWidget. A click on a Button or
 * ButtonGroup must first pass activeEditedDevice and then showRestartPendingBox; only then does
 * notifyCustomChanged send "ButtonClicked". A CheckBox click goes straight to notifyValueChanged.
 * value() returns object names (option keys) and saveValue() returns visible texts, so one
 * selection has both a key form and a display form.
 */
#include "controls/ZDButtonControls.h"

#include "base/ZDI18nUtil.h"
#include "controls/ZDControlHelpers.h"
#include "controls/ZDControlHooks.h"
#include "widgets/NMessageBox.h"
#include "widgets/StyleConstants.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>

using zdcontrols::forEachAttribute;
using zdcontrols::named;

// onClicked compares the item Id with this; a match starts a learning run instead of a
// "ButtonClicked" report.
const char *const ZDButton::kSelfLearningId = "ATLSTA";

namespace {

// The custom change name that both ZDButton and ZDButtonGroup send to notifyCustomChanged.
const QString kButtonClicked = QStringLiteral("ButtonClicked");

// The first of the container's descendant buttons (creation order) that `pick` accepts.
template <typename Button, typename Pick>
Button *firstButton(QWidget *container, Pick pick)
{
    if (!container)
        return nullptr;
    // findChildren searches recursively, so buttons nested anywhere under the container are
    // candidates, not only its direct children.
    const QList<Button *> buttons = container->findChildren<Button *>();
    for (Button *b : buttons) {
        if (pick(b))
            return b;
    }
    return nullptr;
}

} // namespace

namespace {

// The edited device when a click has something to act on, else null.
IEditedDevice *activeEditedDevice()
{
    IEditedDevice *device = editedDevice();
    // A device that exists but is not editing counts as absent, so callers drop the click
    // silently.
    return device && device->isEditing() ? device : nullptr;
}

} // namespace

// The box blocks until dismissed; true tells the caller to drop the click rather than report it.
bool showRestartPendingBox(IEditedDevice *device)
{
    if (!device->needsRestart())
        return false;
    NMessageBox::showMessage(translateText(QStringLiteral("#IDS_Tips")),
                             translateText(QStringLiteral("#ID_ButtonClick_INFO")),
                             translateText(QStringLiteral("#IDS_MessageBox_OK")), 350, nullptr);
    return true;
}

// ---- Button ----

QWidget *ZDButton::widget()
{
    return m_container;
}

void ZDButton::setWidgetValue(const QVariant &v)
{
    ZDControlBase::setWidgetValue(v);
    // The base records the value first; an invalid or empty value then leaves the button's current
    // name and text in place.
    if (!m_button || !v.isValid() || v.toString().isEmpty())
        return;
    // "Start:Run" names the button "Start" and shows "Run". "Start" alone gives both name and text
    // "Start". In "a:b:c" only "a" and "b" are used.
    const QStringList parts = v.toString().split(QLatin1Char(':'));
    m_button->setObjectName(parts[0]);
    m_button->setText(parts.size() > 1 ? parts[1] : parts[0]);
}

QVariant ZDButton::value()
{
    return m_button ? QVariant(m_button->objectName()) : QVariant();
}

QVariant ZDButton::saveValue()
{
    return m_button ? QVariant(m_button->text()) : QVariant();
}

bool ZDButton::createWidget(QWidget *parent)
{
    m_container = new QWidget(parent);
    auto *layout = new QHBoxLayout(m_container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setAlignment(Qt::AlignRight);
    m_button = new QPushButton(m_container);
    m_button->setFixedHeight(30);
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setStyleSheet(PrimaryButtonStyle);
    applyWidthLimits(m_button, 72, -1);
    applyHeightLimits(m_button, -1, 28);
    layout->addWidget(m_button);
    // With exactly one option, its key and text seed the button. A non-empty item value applied
    // just below overrides them.
    const QList<ZDFeatureInfo> options = zdcontrols::itemOptions(m_item);
    if (options.size() == 1) {
        m_button->setObjectName(options[0].key);
        m_button->setText(options[0].value.toString());
    }
    connect(m_button, &QPushButton::clicked, this, &ZDButton::onClicked);
    setWidgetValue(m_item->value);
    return ZDControlBase::createWidget(parent);
}

void ZDButton::onClicked()
{
    IEditedDevice *device = activeEditedDevice();
    if (!device)
        return;
    // The self-learning item skips the restart box and sends no "ButtonClicked" report.
    if (m_item->id == QLatin1String(kSelfLearningId)) {
        // Nothing of this control is touched afterwards: it may be gone when the run returns.
        device->runSelfLearning(m_item->id);
        return;
    }
    // Taken before the modal box, because the control can be deleted while the box is open.
    QPointer<ZDButton> self(this);
    if (showRestartPendingBox(device) || !self) // the box is modal: the panel may go meanwhile
        return;
    // The report carries the button's visible text, not its object name.
    notifyCustomChanged(kButtonClicked, QVariantMap{{QStringLiteral("text"), m_button->text()}}, true);
}

// ---- ButtonGroup ----

QWidget *ZDButtonGroup::widget()
{
    return m_container;
}

QPushButton *ZDButtonGroup::checkedButton() const
{
    // Returns the first checked button in creation order, or null when none is checked.
    return firstButton<QPushButton>(m_container, [](QPushButton *b) { return b->isChecked(); });
}

void ZDButtonGroup::setWidgetValue(const QVariant &v)
{
    ZDControlBase::setWidgetValue(v);
    // The base still stores v. A non-checkable group shows no selection, and a name that matches
    // no button keeps the current check.
    if (!m_container || !zdcontrols::hasText(v) || !m_checkable)
        return;
    const QString name = v.toString();
    if (QPushButton *b = firstButton<QPushButton>(m_container, [&](QPushButton *p) { return p->objectName() == name; }))
        b->setChecked(true);
}

QVariant ZDButtonGroup::value()
{
    // An invalid value marks a non-checkable group; a checkable group with nothing checked gives
    // "" instead.
    if (!m_container || !m_checkable)
        return QVariant();
    QPushButton *b = checkedButton();
    return b ? b->objectName() : QString();
}

QVariant ZDButtonGroup::saveValue()
{
    if (!m_container || !m_checkable)
        return QVariant();
    QPushButton *b = checkedButton();
    return b ? b->text() : QString();
}

QPushButton *ZDButtonGroup::createButton(const QString &key, const QString &text, bool checkable)
{
    auto *button = new QPushButton(text, m_container);
    button->setObjectName(key);
    button->setCheckable(checkable);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    // Only a checkable button keyed "0" gets the grey style; every other button gets the dark blue
    // one.
    const bool grey = checkable && key == QLatin1String("0");
    button->setStyleSheet(grey ? QStringLiteral("QPushButton{background:rgb(204, 204, 204); color:#000000;}"
                                                "QPushButton:hover{background:rgba(204, 204, 204, 230);}")
                               : QStringLiteral("QPushButton{background:rgb(12, 52, 132); color:#ffffff;}"
                                                "QPushButton:hover{background:rgba(12, 52, 132, 230);}"));
    return button;
}

bool ZDButtonGroup::createWidget(QWidget *parent)
{
    m_container = new QWidget(parent);
    m_container->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *group = new QButtonGroup(m_container);
    auto *grid = new QGridLayout(m_container);
    grid->setContentsMargins(0, 0, 0, 0);
    Qt::Alignment alignment = Qt::AlignLeft;
    int rowCount = -1;
    int itemWidth = -1;
    // Checkable is on for any text other than "0", so "false" also makes the group checkable.
    // Align falls back to left unless the text matches "Right" or "Center".
    forEachAttribute(m_item, [&](const QString &name, const QString &text) {
        if (named(name, "RowCount"))
            rowCount = text.toInt();
        else if (named(name, "ItemWidth"))
            itemWidth = text.toInt();
        else if (named(name, "Checkable"))
            m_checkable = text != QLatin1String("0");
        else if (named(name, "Align") && textEquals(text, QStringLiteral("Right"), true))
            alignment = Qt::AlignRight;
        else if (named(name, "Align") && textEquals(text, QStringLiteral("Center"), true))
            alignment = Qt::AlignCenter;
    });
    grid->setAlignment(alignment);
    // n is the count of buttons created; each button takes the group's checkability and, when
    // ItemWidth is positive, a fixed width.
    const int n = zdcontrols::addOptionButtons(
        m_item, zdcontrols::OptionFilter::ofItem(m_item, false), group, grid, rowCount,
        [&](const ZDFeatureInfo &option) {
            QPushButton *button = createButton(option.key, option.value.toString(), m_checkable);
            if (itemWidth > 0)
                button->setFixedWidth(itemWidth);
            return button;
        });
    // A group with a single button is always right-aligned, whatever its Align attribute says.
    if (n == 1)
        grid->setAlignment(Qt::AlignRight);
    // Called after the buttons exist, because setWidgetValue looks them up by object name.
    setWidgetValue(m_item->value);
    connect(group, QOverload<QAbstractButton *>::of(&QButtonGroup::buttonClicked), this,
            &ZDButtonGroup::onButtonClicked, Qt::DirectConnection);
    return ZDControlBase::createWidget(parent);
}

void ZDButtonGroup::onButtonClicked(QAbstractButton *button)
{
    IEditedDevice *device = activeEditedDevice();
    if (!button || !device)
        return;
    // The id and text are captured before the modal box, which may destroy the button.
    QVariantMap params{{QStringLiteral("id"), button->objectName()}, {QStringLiteral("text"), button->text()}};
    QPointer<ZDButtonGroup> self(this);
    if (showRestartPendingBox(device) || !self)
        return;
    // Only a "sync" attribute of exactly "0" is passed on; any other value, or none, leaves the
    // parameter out.
    const QVariant sync = m_item->attribute(QStringLiteral("sync"));
    if (sync.isValid() && sync.toString() == QLatin1String("0"))
        params.insert(QStringLiteral("sync"), QStringLiteral("0"));
    notifyCustomChanged(kButtonClicked, params, true);
}

// ---- CheckBox ----

QWidget *ZDCheckBox::widget()
{
    return m_container;
}

void ZDCheckBox::setWidgetValue(const QVariant &v)
{
    ZDControlBase::setWidgetValue(v);
    if (!m_container || !v.isValid())
        return;
    // "A|C" checks boxes A and C and unchecks every other box. An invalid value changes nothing.
    const QStringList names = v.toString().split(QLatin1Char('|'));
    const QList<QCheckBox *> boxes = m_container->findChildren<QCheckBox *>();
    for (QCheckBox *box : boxes)
        box->setChecked(names.contains(box->objectName()));
}

// Collects in findChildren order and joins with '|'; with nothing checked the result is an empty
// string, not an invalid value.
QVariant ZDCheckBox::checkedJoined(bool texts) const
{
    if (!m_container)
        return QVariant();
    QStringList out;
    const QList<QCheckBox *> boxes = m_container->findChildren<QCheckBox *>();
    for (QCheckBox *box : boxes) {
        if (box->isChecked())
            out << (texts ? box->text() : box->objectName());
    }
    return out.join(QLatin1Char('|'));
}

QVariant ZDCheckBox::value()
{
    return checkedJoined(false);
}

QVariant ZDCheckBox::saveValue()
{
    return checkedJoined(true);
}

bool ZDCheckBox::createWidget(QWidget *parent)
{
    m_container = new QWidget(parent);
    m_container->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *group = new QButtonGroup(m_container);
    // Non-exclusive, so the group only gathers clicks and any number of boxes can be checked.
    group->setExclusive(false);
    auto *grid = new QGridLayout(m_container);
    grid->setContentsMargins(0, 9, 0, 6);
    grid->setSpacing(15);
    int rowCount = -1;
    forEachAttribute(m_item, [&](const QString &name, const QString &text) {
        if (named(name, "RowCount"))
            rowCount = text.toInt();
    });
    zdcontrols::addOptionButtons(m_item, zdcontrols::OptionFilter::ofItem(m_item, false), group, grid, rowCount,
                                 [this](const ZDFeatureInfo &option) {
                                     auto *box = new QCheckBox(option.value.toString(), m_container);
                                     box->setObjectName(option.key);
                                     return box;
                                 });
    setWidgetValue(m_item->value);
    // Every click reports the whole joined value through notifyValueChanged(true).
    connect(group, QOverload<QAbstractButton *>::of(&QButtonGroup::buttonClicked), this,
            [this]() { notifyValueChanged(true); }, Qt::DirectConnection);
    return ZDControlBase::createWidget(parent);
}
