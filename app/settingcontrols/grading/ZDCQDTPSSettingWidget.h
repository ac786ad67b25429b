#pragma once
// One grading standard's sub-panel inside the code-quality grading control: the program's own
// description of the standard (pages/<standard>.xml under the barcode settings folder), one small
// property page per setting group the device's current value holds, filled from the device's
// current, default and range values, two pages to a row (one on a panel too narrow for two, the
// list then as high as its rows need). An item's "ref" attribute
// ("name:target" or "name:target:name:target") sets that attribute of the target control to the
// item's value on every change. GUI thread.

#include "controls/ZDParamTree.h"
#include "settingcontrols/grading/GradingValue.h"

#include <QMap>
#include <QWidget>

class QListWidget;
class ZDControlBase;

class ZDCQDTPSSettingWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ZDCQDTPSSettingWidget(QWidget *parent = nullptr);
    ~ZDCQDTPSSettingWidget() override;

    // Always true; a missing description leaves the panel empty and its list hidden.
    bool load(const QString &standard, const GradingValueTree &current, const GradingValueTree &defaults,
              const GradingValueTree &range);
    // The same from a given description file.
    bool loadFile(const QString &file, const QString &standard, const GradingValueTree &current,
                  const GradingValueTree &defaults, const GradingValueTree &range);

    ZDControlBase *control(const QString &id) const { return m_controls.value(id); }
    QMap<QString, ZDControlBase *> controlMap() const { return m_controls; }
    QListWidget *listWidget() const { return m_list; }

    // Fills one item; false (item unchanged) when a tree lacks its Id.
    static bool fillStandardItem(_tagZDPropertyItem *item, const GradingValueTree &current,
                                 const GradingValueTree &defaults, const GradingValueTree &range, ZDParamValue &out);
    static void fillStandardPage(_tagZDPropertyInfo *info, const GradingValueTree &current,
                                 const GradingValueTree &defaults, const GradingValueTree &range,
                                 ZDParamTree &out);

signals:
    void valueChanged(const QString &changedId);
    // The list's height changed with the number of pages a row holds.
    void heightChanged();

public slots:
    void OnPropertyValueChanged(const QString &changedId);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitRows();

    QListWidget *m_list = nullptr;
    QMap<QString, ZDControlBase *> m_controls;
};
