#pragma once
// The region property controls of a vision tool's page, one per region role: "ROI"
// (ZDROIButton), "SOI" (ZDSOIButton) and "TOI" (ZDTOIButton). They hold no geometry: their shape
// buttons start and stop drawing on the vision image by posting a region edit request (a
// ZDROIChangedEvent whose data is the request map) to their property panel, which releases the
// page's other region controls and hands the map to the image view. The region-of-interest
// control can instead inherit regions of other nodes, picked in a multi-select list; its value is
// then the picked keys joined by "|". Registered in the control factory from static initialisers
// (this unit lives in an OBJECT library). GUI thread only.

#include "controls/ZDControlBase.h"

#include <QStringList>
#include <QVariant>

class MultiSelectComboBox;
class QAbstractButton;
class QGridLayout;
class QPushButton;
class QRadioButton;

// A widget with a grid of checkable shape buttons, in the fixed order origin, rect, circle, ring,
// polygon, line, line_line, lines, point, point_line, for each name the "|"-separated list holds;
// rowCount buttons per row (one row below 1).
QWidget *createShapeButtons(const QString &shapes, int rowCount);
void createShapeButton(QGridLayout *layout, int rowCount, const QString &objectName, const QString &toolTip,
                       const QString &normal, const QString &hover, const QString &disabled);
// Checks the shape button named `name` and unchecks the others ("-" unchecks all).
void checkShapeButton(QWidget *shapeWidget, const QString &name);
// Builds the region edit request and posts it to the control's parent; false for no control.
bool postRegionEditRequest(ZDControlBase *control, const QString &changedId, const QString &roiType,
                           const QString &roiShape, int maxCount, bool roiMutex, const QString &roiText,
                           const QVariant &roiInherit, const QVariant &roiSelected, const QVariantMap &roiAttrs,
                           bool inheritVisible);

// What the three controls share: the shape buttons in a main widget.
class ZDRegionControlBase : public ZDControlBase
{
    Q_OBJECT
public:
    using ZDControlBase::ZDControlBase;

    QWidget *widget() override { return mainWidget; }
    QVariant value() override;
    void refreshState() override;
    void setAttribute(const QString &name, const QVariant &value) override;

    QWidget *shapeButtons() const { return shapeWidget; }
    int maxCountValue() const { return maxCount; }

protected:
    // The attribute of the item whose name matches without regard to case.
    QVariant itemAttribute(const QString &name, bool *found = nullptr) const;
    // The ShapeType list resolved: "all" the full list, absent or empty the default.
    QString shapeList(const QString &all, const QString &defaults) const;
    int rowCount() const;
    void connectShapeButtons(const char *slot);

    int maxCount = 0;
    QWidget *shapeWidget = nullptr;
    QWidget *mainWidget = nullptr;
};

class ZDROIButton : public ZDRegionControlBase
{
    Q_OBJECT
public:
    using ZDRegionControlBase::ZDRegionControlBase;

    void setWidgetValue(const QVariant &v) override;
    QVariant value() override;
    bool createWidget(QWidget *parent) override;

    QWidget *inheritRow() const { return inheritWidget; }
    MultiSelectComboBox *inheritList() const { return inheritCombo; }
    QPushButton *options() const { return optionsButton; }
    QRadioButton *drawChoice() const { return drawRadio; }
    QRadioButton *inheritChoice() const { return inheritRadio; }
    bool mutexValue() const { return mutex; }
    QString textValue() const { return text; }
    QVariantMap attrsValue() const { return attrs; }

public slots:
    void onShapeClicked(bool checked);
    void onInheritROISelectionChanged(const QStringList &ids, const QStringList &texts);

private slots:
    void onModeClicked(QAbstractButton *button);
    void onOptionsClicked(bool checked);

private:
    bool mutex = true;
    QString text;
    QVariantMap attrs;
    QRadioButton *drawRadio = nullptr;
    QRadioButton *inheritRadio = nullptr;
    QWidget *inheritWidget = nullptr;
    MultiSelectComboBox *inheritCombo = nullptr;
    QPushButton *optionsButton = nullptr;
};

class ZDSOIButton : public ZDRegionControlBase
{
    Q_OBJECT
public:
    using ZDRegionControlBase::ZDRegionControlBase;

    bool createWidget(QWidget *parent) override;
    bool mutexValue() const { return mutex; }
    QString textValue() const { return text; }

public slots:
    void onShapeClicked(bool checked);

private:
    bool mutex = true;
    QString text;
};

class ZDTOIButton : public ZDRegionControlBase
{
    Q_OBJECT
public:
    using ZDRegionControlBase::ZDRegionControlBase;

    bool createWidget(QWidget *parent) override;

public slots:
    void onShapeClicked(bool checked);
};
