/*
 * Builds the region-editing controls registered as ROI, SOI and TOI: a grid of checkable shape
 * buttons taken from a fixed table and filtered by the item's ShapeType attribute, plus an inherit
 * page for ROI. Every user action becomes a ZDROIChangedEvent whose data map describes the
 * requested edit, posted to the control's parent rather than handled here. ZDRegionControlBase
 * holds the shared attribute lookup, shape list, button wiring and base value. Each createWidget
 * builds its widgets, calls ZDControlBase::createWidget, then setWidgetValue with the item's
 * stored value.
 */
#include "visionview/ZDRegionControls.h"

#include "base/ZDI18nUtil.h"
#include "controls/ZDControlEvents.h"
#include "controls/ZDControlsMnt.h"
#include "controls/ZDPropertyText.h"
#include "widgets/ButtonsEx.h"
#include "widgets/GuiHelpers.h"
#include "widgets/MultiSelectComboBox.h"
#include "widgets/ZDIconHelper.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

ZD_REGISTER_CONTROL("ROI", ZDROIButton, "ROI");
ZD_REGISTER_CONTROL("SOI", ZDSOIButton, "SOI");
ZD_REGISTER_CONTROL("TOI", ZDTOIButton, "TOI");

namespace {

struct ShapeButtonRow
{
    const char *listName;
    const char *objectName;
    const char *toolTip;
    const char *icon; // file stem under ":/res/images/", empty for none
};

// Buttons appear in this table's order whatever order the ShapeType list names them in. listName
// is what that list must contain and objectName is what a click reports as the shape; the origin
// row has an empty objectName and no icon.
const ShapeButtonRow kShapeButtons[] = {
    {"origin", "", "#IDS_OriginalImage", ""},
    {"rect", "rect", "#IDS_Rect", "roi_rectangle"},
    {"circle", "circle", "#IDS_Circle", "roi_circle"},
    {"ring", "ring", "#IDS_Ring", "roi_ring"},
    {"polygon", "polygon", "#IDS_Polygon", "roi_polygon"},
    {"line", "line", "#IDS_Line", "roi_line"},
    {"line_line", "line_line", "#IDS_LineAndLine", "roi_line_line"},
    {"lines", "lines", "#IDS_Lines", "roi_line"},
    {"point", "point", "#IDS_Point", "roi_point"},
    {"point_line", "point_line", "#IDS_PointAndLine", "roi_point_line"},
};

const char kShapeButtonStyle[] = "QAbstractButton{border:none; border-radius:3px; background-color:transparent;}"
                                 "QAbstractButton:hover,QAbstractButton:checked{background-color:#5e819d;}";
const char kOptionsStyle[] = "QPushButton{font-size:16px; color:#5e819d;}QToolTip{color:#000000; font-size:14px;}";
// Glyphs for the options button: the first while it is unchecked, the second while checked.
constexpr int kEyeGlyph = 0xF06E;
constexpr int kEyeSlashGlyph = 0xF070;

// Every push button under the widget, found recursively, or an empty list for a null widget, so
// callers need no null check.
QList<QPushButton *> shapeButtonsOf(QWidget *shapeWidget)
{
    return shapeWidget ? shapeWidget->findChildren<QPushButton *>() : QList<QPushButton *>();
}

} // namespace

// The list is split on bars and matched case-sensitively against listName, so "rect|polygon" gives
// two buttons and "Rect" gives none; the returned widget has no parent.
QWidget *createShapeButtons(const QString &shapes, int rowCount)
{
    auto *widget = new QWidget;
    auto *layout = new QGridLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setAlignment(Qt::AlignRight);
    const QStringList names = shapes.split(QLatin1Char('|'));
    for (const ShapeButtonRow &row : kShapeButtons) {
        if (!names.contains(QLatin1String(row.listName)))
            continue;
        const QString stem = QLatin1String(row.icon);
        const QString base = QStringLiteral(":/res/images/");
        // Rows with an empty icon stem get no image paths; the others derive the normal, hover and
        // disabled files from the stem.
        createShapeButton(layout, rowCount, QLatin1String(row.objectName), translateText(QLatin1String(row.toolTip)),
                          stem.isEmpty() ? QString() : base + stem + QStringLiteral(".svg"),
                          stem.isEmpty() ? QString() : base + stem + QStringLiteral("_hover.svg"),
                          stem.isEmpty() ? QString() : base + stem + QStringLiteral("_disable.svg"));
    }
    return widget;
}

void createShapeButton(QGridLayout *layout, int rowCount, const QString &objectName, const QString &toolTip,
                       const QString &normal, const QString &hover, const QString &disabled)
{
    auto *button = new PushButtonEx(layout->parentWidget());
    button->setCheckable(true);
    const QString style = QLatin1String(kShapeButtonStyle);
    button->setStyleSheet(style);
    initIconButton(button, style, toolTip, normal, hover, disabled);
    button->setFixedSize(24, 24);
    button->setIconSize(QSize(20, 20));
    button->setObjectName(objectName);
    // Placement comes from how many widgets the layout already holds: with rowCount 3 the fifth
    // button (n = 4) lands in row 1, column 1, and a rowCount of 0 or less keeps every button in
    // row 0.
    const int n = layout->count();
    if (rowCount >= 1)
        layout->addWidget(button, n / rowCount, n % rowCount);
    else
        layout->addWidget(button, 0, n);
}

// Checks the one button whose objectName equals name and unchecks the rest, so a name matching
// none, such as "-", unchecks them all; setChecked does not emit clicked, so no request follows.
void checkShapeButton(QWidget *shapeWidget, const QString &name)
{
    for (QPushButton *button : shapeButtonsOf(shapeWidget))
        button->setChecked(button->objectName() == name);
}

// Returns false only for a null control; when the control has no parent the event is deleted
// unsent and true is still returned.
bool postRegionEditRequest(ZDControlBase *control, const QString &changedId, const QString &roiType,
                           const QString &roiShape, int maxCount, bool roiMutex, const QString &roiText,
                           const QVariant &roiInherit, const QVariant &roiSelected, const QVariantMap &roiAttrs,
                           bool inheritVisible)
{
    if (!control)
        return false;
    QVariantMap map;
    map.insert(QStringLiteral("changedId"), changedId);
    map.insert(QStringLiteral("roiType"), roiType);
    map.insert(QStringLiteral("roiShape"), roiShape);
    map.insert(QStringLiteral("maxCount"), maxCount);
    map.insert(QStringLiteral("roiMutex"), roiMutex);
    map.insert(QStringLiteral("roiText"), roiText);
    map.insert(QStringLiteral("roiAttrs"), roiAttrs);
    // Only valid variants add their keys. An empty QVariantMap or QStringList passed in still
    // makes a valid variant, so ROI draw requests carry an empty roiInherit, inheritVisible false
    // and an empty roiSelected, while SOI and TOI, passing QVariant(), leave those keys out.
    if (roiInherit.isValid()) {
        map.insert(QStringLiteral("roiInherit"), roiInherit);
        map.insert(QStringLiteral("inheritVisible"), inheritVisible);
    }
    if (roiSelected.isValid())
        map.insert(QStringLiteral("roiSelected"), roiSelected);
    auto *event = new ZDROIChangedEvent(changedId, control);
    event->data = map;
    // postEvent takes ownership of the event, which is why it is deleted here only when it cannot
    // be posted.
    if (control->parent())
        QCoreApplication::postEvent(control->parent(), event, Qt::NormalEventPriority);
    else
        delete event;
    return true;
}

// ---- Shared part

QVariant ZDRegionControlBase::itemAttribute(const QString &name, bool *found) const
{
    // found is cleared first so a missing item or name reads as not found.
    if (found)
        *found = false;
    if (!m_item)
        return QVariant();
    // Names are compared case-insensitively in map order and the first match wins.
    for (auto it = m_item->attributes.constBegin(); it != m_item->attributes.constEnd(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0) {
            if (found)
                *found = true;
            return it.value();
        }
    }
    return QVariant();
}

QString ZDRegionControlBase::shapeList(const QString &all, const QString &defaults) const
{
    const QString text = itemAttribute(QStringLiteral("ShapeType")).toString();
    // No ShapeType gives the caller's defaults, "all" in any case gives the full list, and
    // anything else is used as written.
    if (text.isEmpty())
        return defaults;
    if (text.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0)
        return all;
    return text;
}

int ZDRegionControlBase::rowCount() const
{
    bool found = false;
    const QVariant v = itemAttribute(QStringLiteral("RowCount"), &found);
    // A missing attribute gives 0, which createShapeButton treats as a single row; a present but
    // non-numeric one also gives 0 through toInt.
    return found ? v.toString().toInt() : 0;
}

void ZDRegionControlBase::connectShapeButtons(const char *slot)
{
    // A string-based connection, so slot must come from SLOT and name a slot of the concrete
    // control class.
    for (QPushButton *button : shapeButtonsOf(shapeWidget))
        connect(button, SIGNAL(clicked(bool)), this, slot);
}

QVariant ZDRegionControlBase::value()
{
    // An empty string once the widget exists, an invalid value before createWidget.
    return mainWidget ? QVariant(QString()) : QVariant();
}

void ZDRegionControlBase::refreshState()
{
    // Only buttons that are PushButtonEx get their icons refreshed; others are skipped.
    for (QPushButton *button : shapeButtonsOf(shapeWidget)) {
        if (auto *ex = qobject_cast<PushButtonEx *>(button))
            ex->refreshIcon();
    }
}

void ZDRegionControlBase::setAttribute(const QString &name, const QVariant &value)
{
    // Disabling only clears the shape buttons through the unmatched name "-"; no request is
    // posted, and enabling changes nothing here.
    if (name == QLatin1String("Enable") && value.canConvert<bool>() && !value.toBool())
        checkShapeButton(shapeWidget, QStringLiteral("-"));
}

// ---- ROI

bool ZDROIButton::createWidget(QWidget *parent)
{
    mainWidget = new QWidget(parent);
    mainWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *box = new QVBoxLayout(mainWidget);
    box->setContentsMargins(0, 0, 0, 0);

    // Stays -1 when EditType is absent, which builds both the draw and the inherit page; 0 builds
    // only the shape buttons, 1 only the inherit page, and any other value neither.
    int editType = -1;
    if (m_item) {
        // MaxCount, Mutex, Text and EditType are read into members, RowCount and ShapeType are
        // left to their own helpers, and every other attribute is passed on in attrs with each
        // request.
        for (auto it = m_item->attributes.constBegin(); it != m_item->attributes.constEnd(); ++it) {
            const QString &name = it.key();
            const QString value = it.value().toString();
            if (name.compare(QLatin1String("MaxCount"), Qt::CaseInsensitive) == 0)
                maxCount = value.toInt();
            else if (name.compare(QLatin1String("Mutex"), Qt::CaseInsensitive) == 0)
                mutex = value == QLatin1String("1");
            else if (name.compare(QLatin1String("Text"), Qt::CaseInsensitive) == 0)
                text = value;
            else if (name.compare(QLatin1String("EditType"), Qt::CaseInsensitive) == 0)
                editType = value.toInt();
            else if (name.compare(QLatin1String("RowCount"), Qt::CaseInsensitive) != 0
                     && name.compare(QLatin1String("ShapeType"), Qt::CaseInsensitive) != 0)
                attrs.insert(name, it.value());
        }
    }
    // ROI offers line and ring only when ShapeType is "all"; without ShapeType it offers origin,
    // rect, circle and polygon.
    const QString shapes = shapeList(QStringLiteral("origin|line|rect|circle|ring|polygon"),
                                     QStringLiteral("origin|rect|circle|polygon"));

    if (editType == -1 || editType == 0) {
        shapeWidget = createShapeButtons(shapes, rowCount());
        applyHeightLimits(shapeWidget, 0, 30);
        connectShapeButtons(SLOT(onShapeClicked(bool)));
    }
    if (editType == -1 || editType == 1) {
        inheritWidget = new QWidget;
        applyHeightLimits(inheritWidget, 0, 30);
        auto *row = new QHBoxLayout(inheritWidget);
        row->setContentsMargins(0, 0, 0, 0);
        inheritCombo = new MultiSelectComboBox(inheritWidget);
        inheritCombo->setSearchHidden(true);
        // With MaxCount 1 the inherit list allows a single selection.
        inheritCombo->setSingleSelection(maxCount == 1);
        inheritCombo->itemWidth = 200;
        applyWidthLimits(inheritCombo, 200, 0);
        connect(inheritCombo, &MultiSelectComboBox::selectionChanged, this, &ZDROIButton::onInheritROISelectionChanged);
        optionsButton = new QPushButton(inheritWidget);
        optionsButton->setStyleSheet(QLatin1String(kOptionsStyle));
        optionsButton->setFixedSize(28, 28);
        optionsButton->setCheckable(true);
        optionsButton->setToolTip(translateText(QStringLiteral("#IDS_Show_Options")));
        ZDIconHelper::setIcon(optionsButton, kEyeGlyph, 12);
        connect(optionsButton, &QPushButton::clicked, this, &ZDROIButton::onOptionsClicked);
        row->addWidget(inheritCombo);
        row->addWidget(optionsButton);
    }

    // With both pages, radios with ids 0 for draw and 1 for inherit choose which page shows, and
    // the height is fixed at 65 while each page is limited to 30; with one page no radios are
    // made.
    if (inheritWidget && shapeWidget) {
        mainWidget->setFixedHeight(65);
        auto *group = new QButtonGroup(mainWidget);
        auto *radios = new QWidget;
        auto *radioRow = new QHBoxLayout(radios);
        radioRow->setContentsMargins(0, 0, 0, 0);
        radioRow->setSpacing(40);
        radioRow->addStretch(1);
        drawRadio = new QRadioButton(translateText(QStringLiteral("#IDS_Draw")), radios);
        inheritRadio = new QRadioButton(translateText(QStringLiteral("#IDS_Inherit")), radios);
        group->addButton(drawRadio, 0);
        group->addButton(inheritRadio, 1);
        radioRow->addWidget(drawRadio);
        radioRow->addWidget(inheritRadio);
        connect(group, QOverload<QAbstractButton *>::of(&QButtonGroup::buttonClicked), this, &ZDROIButton::onModeClicked);
        box->addWidget(radios);
        box->addWidget(inheritWidget);
        box->addWidget(shapeWidget);
    } else if (inheritWidget) {
        box->addWidget(inheritWidget);
    } else if (shapeWidget) {
        box->addWidget(shapeWidget);
    }

    // Entries come from the item's StringList child as ZDFeatureInfo key and value; signals are
    // blocked while filling so no request is posted, and the selection starts empty.
    if (inheritCombo && m_item) {
        for (auto it = m_item->children.constBegin(); it != m_item->children.constEnd(); ++it) {
            if (it.key().compare(QLatin1String("StringList"), Qt::CaseInsensitive) != 0)
                continue;
            const QSignalBlocker blocker(inheritCombo);
            for (const QVariant &entry : it.value().toList()) {
                const ZDFeatureInfo info = entry.value<ZDFeatureInfo>();
                inheritCombo->addItem(info.key, info.value.toString());
            }
            inheritCombo->clearSelection();
        }
    }

    const bool ok = ZDControlBase::createWidget(parent);
    setWidgetValue(m_item ? m_item->value : QVariant());
    return ok;
}

QVariant ZDROIButton::value()
{
    if (!mainWidget)
        return QVariant();
    // The mode the control shows, whether or not the page is on screen: a page collected while
    // hidden must keep its inherited selection.
    if (inheritWidget && inheritWidget->isVisibleTo(mainWidget)) {
        const QStringList names = inheritCombo->selectedNames();
        // Inherit mode with nothing selected yields an invalid value, otherwise the selected names
        // joined with bars, e.g. "A|B".
        if (names.isEmpty())
            return QVariant();
        return names.join(QLatin1Char('|'));
    }
    // Draw mode reports an empty string.
    return QString();
}

void ZDROIButton::setWidgetValue(const QVariant &v)
{
    ZDControlBase::setWidgetValue(v);
    // Draw mode is the default; a stored value with at least one non-empty name switches to
    // inherit, so "A||B" selects A and B while "" stays in draw mode.
    QRadioButton *mode = drawRadio;
    if (v.isValid() && inheritCombo) {
        QStringList names = v.toString().split(QLatin1Char('|'));
        names.removeAll(QString());
        if (!names.isEmpty()) {
            // Showing a stored value posts no request.
            const QSignalBlocker blocker(inheritCombo);
            inheritCombo->setSelectedNames(names);
            mode = inheritRadio;
        }
    }
    // When only one page was built, both radio pointers are null, so visibility stays as built.
    if (mode) {
        mode->setChecked(true);
        if (shapeWidget)
            shapeWidget->setVisible(mode == drawRadio);
        if (inheritWidget)
            inheritWidget->setVisible(mode == inheritRadio);
    }
}

void ZDROIButton::onShapeClicked(bool checked)
{
    auto *button = qobject_cast<QPushButton *>(sender());
    if (!button)
        return;
    // Unchecking sends "-" for both type and shape; checking sends the control's type and the
    // button's objectName, and checkShapeButton keeps the buttons mutually exclusive.
    const QString roiType = checked ? controlType() : QStringLiteral("-");
    QString roiShape = checked ? button->objectName() : QStringLiteral("-");
    checkShapeButton(shapeWidget, roiShape);
    // The origin button is checked through its empty objectName above and then reported as "#".
    if (checked && roiShape.isEmpty())
        roiShape = QStringLiteral("#");
    postRegionEditRequest(this, id(), roiType, roiShape, maxCount, mutex, text, QVariantMap(), QStringList(), attrs,
                          false);
}

void ZDROIButton::onModeClicked(QAbstractButton *button)
{
    const bool draw = button == drawRadio;
    if (shapeWidget)
        shapeWidget->setVisible(draw);
    if (inheritWidget)
        inheritWidget->setVisible(!draw);
    // Switching back to draw re-sends the checked shape, which is empty when none is checked; the
    // origin button is not turned into "#" on this path.
    if (draw) {
        QString roiShape;
        for (QPushButton *b : shapeButtonsOf(shapeWidget)) {
            if (b->isChecked()) {
                roiShape = b->objectName();
                break;
            }
        }
        postRegionEditRequest(this, id(), controlType(), roiShape, maxCount, mutex, text, QVariantMap(),
                              QStringList(), attrs, false);
    } else if (inheritCombo) {
        onInheritROISelectionChanged(inheritCombo->selectedNames(), inheritCombo->selectedTexts());
    }
}

// The arguments are ignored and the request is rebuilt from the combo: every item text as
// roiInherit, the selected names as roiSelected, shape "#", and inheritVisible from the options
// button.
void ZDROIButton::onInheritROISelectionChanged(const QStringList &, const QStringList &)
{
    if (!inheritCombo)
        return;
    postRegionEditRequest(this, id(), controlType(), QStringLiteral("#"), maxCount, mutex, text,
                          QVariant(inheritCombo->itemTexts()), QVariant(inheritCombo->selectedNames()), attrs,
                          optionsButton && optionsButton->isChecked());
}

// Swaps tooltip and glyph with the toggle state, then re-posts so the new inheritVisible reaches
// the viewer.
void ZDROIButton::onOptionsClicked(bool checked)
{
    optionsButton->setToolTip(translateText(checked ? QStringLiteral("#IDS_Hide_Options") : QStringLiteral("#IDS_Show_Options")));
    ZDIconHelper::setIcon(optionsButton, checked ? kEyeSlashGlyph : kEyeGlyph, 12);
    onInheritROISelectionChanged(QStringList(), QStringList());
}

// ---- SOI and TOI

bool ZDSOIButton::createWidget(QWidget *parent)
{
    mainWidget = new QWidget(parent);
    mainWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(mainWidget);
    row->setContentsMargins(0, 0, 0, 0);
    bool found = false;
    // A missing MaxCount gives 0; mutex keeps its current value unless the Mutex attribute is
    // present.
    maxCount = itemAttribute(QStringLiteral("MaxCount")).toString().toInt();
    const QVariant m = itemAttribute(QStringLiteral("Mutex"), &found);
    if (found)
        mutex = m.toString() == QLatin1String("1");
    text = itemAttribute(QStringLiteral("Text")).toString();
    // SOI offers rect, circle, ring and polygon for "all" and only polygon by default.
    shapeWidget = createShapeButtons(shapeList(QStringLiteral("rect|circle|ring|polygon"), QStringLiteral("polygon")),
                                     rowCount());
    row->addWidget(shapeWidget);
    connectShapeButtons(SLOT(onShapeClicked(bool)));
    const bool ok = ZDControlBase::createWidget(parent);
    setWidgetValue(m_item ? m_item->value : QVariant());
    return ok;
}

// The second-role regions take no label rule and always keep to one kind.
void ZDSOIButton::onShapeClicked(bool checked)
{
    auto *button = qobject_cast<QPushButton *>(sender());
    if (!button)
        return;
    const QString roiType = checked ? controlType() : QStringLiteral("-");
    const QString roiShape = checked ? button->objectName() : QStringLiteral("-");
    checkShapeButton(shapeWidget, roiShape);
    // Sends mutex true, an empty text and no inherit data, selection or attributes.
    postRegionEditRequest(this, id(), roiType, roiShape, maxCount, true, QString(), QVariant(), QVariant(),
                          QVariantMap(), false);
}

bool ZDTOIButton::createWidget(QWidget *parent)
{
    mainWidget = new QWidget(parent);
    mainWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(mainWidget);
    row->setContentsMargins(0, 0, 0, 0);
    maxCount = itemAttribute(QStringLiteral("MaxCount")).toString().toInt();
    // TOI offers only rect, both by default and for "all"; a ShapeType naming other shapes is
    // still used as written.
    shapeWidget = createShapeButtons(shapeList(QStringLiteral("rect"), QStringLiteral("rect")), rowCount());
    row->addWidget(shapeWidget);
    connectShapeButtons(SLOT(onShapeClicked(bool)));
    const bool ok = ZDControlBase::createWidget(parent);
    setWidgetValue(m_item ? m_item->value : QVariant());
    return ok;
}

void ZDTOIButton::onShapeClicked(bool checked)
{
    auto *button = qobject_cast<QPushButton *>(sender());
    if (!button)
        return;
    const QString roiType = checked ? controlType() : QStringLiteral("-");
    const QString roiShape = checked ? button->objectName() : QStringLiteral("-");
    checkShapeButton(shapeWidget, roiShape);
    // The same request as SOI sends, with TOI's control type.
    postRegionEditRequest(this, id(), roiType, roiShape, maxCount, true, QString(), QVariant(), QVariant(),
                          QVariantMap(), false);
}
