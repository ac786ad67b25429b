#pragma once
// "CQDTPS": the scanner's code-quality grading settings, one command value holding hex-encoded
// JSON. The control shows the settings as a property page of its own, taken from the device's
// resource page "CQDTPS" (the Page whose Id is the item Id), with one sub-panel per grading
// standard where the page has the "Panel" items "ISO15415.xml", "ISO15416.xml" and "ISO29158.xml".
// Every edit recomposes the whole value; the control sends nothing itself. The page is built once,
// from the edited device's current, default and range entries as read then. GUI thread.

#include "controls/ZDControlBase.h"
#include "controls/ZDParamTree.h"
#include "controls/ZDPropertyWidget.h"
#include "settingcontrols/grading/GradingValue.h"

#include <QMap>
#include <QPointer>
#include <QWidget>

class ZDDeviceCommand;

class CQDTPSPropertyWidget : public ZDPropertyWidget
{
    Q_OBJECT
public:
    CQDTPSPropertyWidget(QPointer<ZDDeviceCommand> command, QWidget *parent = nullptr);

    void showGrading(_tagZDPropertyInfo *info, const ZDParamTree &params, const GradingValueTree &current,
                     const GradingValueTree &defaults, const GradingValueTree &range);
    QMap<QString, QString> collectValues() const;
    // Puts the tree's values into the controls that show them; an "int" control gets the integer
    // part of its text, a "float" one the number as we write it ("45.0" as 45). With accept the
    // values become the stored ones as well.
    void applyValues(const GradingValueTree &tree, bool accept);
    void collectReturnTypes(QMap<QString, QString> &types) const;
    QMap<QString, ZDControlBase *> gradingControls() const { return m_controls; }

    void onPageCreated(const QString &pageId) override;
    void onGroupExpandChanged() override;
    // As wide as the current page's layout needs at the least (its standards side by side):
    // the outer page gives it that room, scrolling sideways on a narrow panel.
    QSize minimumSizeHint() const override;

public slots:
    void OnPropertyValueChanged(const QString &changedId);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void fitHeight();

    QPointer<ZDDeviceCommand> m_command;
    QMap<QString, ZDControlBase *> m_controls;
};

class CQDTPSWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CQDTPSWidget(QWidget *parent = nullptr);

    void init(const QString &controlId);
    void setValue(const QVariant &value, bool accept);
    QString composeValue() const;
    QString valueText() const { return m_valueText; }
    CQDTPSPropertyWidget *propertyWidget() const { return m_property; }
    const QMap<QString, QString> &typeMap() const { return m_types; }

    // Filters and fills the control's page from the device trees (items the range lacks go);
    // false only without a description.
    static bool fillGradingPage(_tagZDPropertyInfo *info, ZDParamTree &params, const GradingValueTree &range,
                                const GradingValueTree &defaults, const GradingValueTree &current,
                                QMap<QString, QString> &types);

signals:
    void valueChanged();

public slots:
    void OnPropertyValueChanged(const QString &changedId);

private:
    CQDTPSPropertyWidget *m_property = nullptr;
    GradingValueTree m_range;
    GradingValueTree m_current;
    GradingValueTree m_default;
    QMap<QString, QString> m_types;
    QString m_valueText;
};

class ZDCQDTPS : public ZDControlBase
{
    Q_OBJECT
public:
    using ZDControlBase::ZDControlBase;
    QWidget *widget() override { return m_widget; }
    bool wantsWholeRow() const override { return true; }
    void setWidgetValue(const QVariant &v) override;
    QVariant value() override;
    QVariant saveValue() override;
    void restoreValue(bool notify) override;
    bool createWidget(QWidget *parent) override;
    bool isChanged(const QVariant &v) override;
    using ZDControlBase::isChanged;

    CQDTPSWidget *gradingWidget() const { return m_grading; }

private:
    QWidget *m_widget = nullptr;
    CQDTPSWidget *m_grading = nullptr;
};
