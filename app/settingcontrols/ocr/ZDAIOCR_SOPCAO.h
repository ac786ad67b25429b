#pragma once
// "AIOCR_CAO": the parameter set of a device's AI OCR service. The control embeds a property page
// from the device's resource page "AIOCR" (the Page whose Id is the item Id, which is also the
// code of the OCR parameter command), keeps only the parameters the device describes (value range
// of "SOPQAO"), shows each type's parameters only while the "ocrtype" selector holds that type,
// and fills limits, defaults (default entry of the command) and values (its current entry). The
// value is the parameter value text of the selected type. Two DATE items link through UserData
// "Maximum:<id>" or "Minimum:<id>". The descriptions are read once, when the page is built.
// GUI thread.

#include "controls/ZDControlBase.h"
#include "controls/ZDParamTree.h"
#include "controls/ZDPropertyWidget.h"
#include "settingcontrols/ocr/OCRServiceInfo.h"

#include <QMap>
#include <QWidget>

class OCRPropertyWidget : public ZDPropertyWidget
{
    Q_OBJECT
public:
    using ZDPropertyWidget::ZDPropertyWidget;

    // Id -> text of every visible, stored item of the visible groups.
    QMap<QString, QString> valueMap();
    // Every item with a control takes the map's text, or its Default, as stored value and shows it.
    void applyValues(const QMap<QString, QString> &values);

    void onPageCreated(const QString &pageId) override;
    void onGroupExpandChanged() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void fitHeight();
};

class OCRWidget : public QWidget
{
    Q_OBJECT
public:
    explicit OCRWidget(QWidget *parent = nullptr);

    void init(const QString &itemId);
    void setValue(const QVariant &value, bool restore);
    QString buildValueText();
    QString valueText() const { return m_valueText; }
    OCRPropertyWidget *propertyWidget() const { return m_property; }
    const OCRServiceInfo &description() const { return m_description; }

    // Filters and fills the page; `pageValues` are the values to show.
    void preparePage(_tagZDPropertyInfo *info, const QMap<QString, QString> &pageValues, ZDParamTree &params);
    static void applyDateLink(ZDPropertyWidget *page, ZDControlBase *changed);

signals:
    void valueChanged();

public slots:
    void OnPropertyValueChanged(const QString &changedId);

private:
    OCRPropertyWidget *m_property = nullptr;
    OCRServiceInfo m_description;
    OCRTypeConfig m_current;
    OCRServiceInfo m_defaults;
    QMap<QString, QString> m_returnTypes;
    QString m_valueText;
};

class ZDAIOCR_SOPCAO : public ZDControlBase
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
    // Unchanged for equal texts or while the control has no value of its own yet; otherwise
    // changed exactly when the decoded parameters differ.
    bool isChanged(const QVariant &v) override;
    using ZDControlBase::isChanged;

    OCRWidget *ocrWidget() const { return m_ocr; }

public slots:
    void ValueChanged();

private:
    QWidget *m_widget = nullptr;
    OCRWidget *m_ocr = nullptr;
};
