#pragma once
// "ColorRange": a list of HSV colour ranges, one row each with its hue, saturation and value
// intervals and an edit and a delete button, and an add button above the rows. A range is
// "H1,H2,S1,S2,V1,V2" (hue 0 … 180, the others 0 … 255); the value is "<count>|<range>:<range>…",
// empty without ranges. Ranges are edited in ColorRangeEditDlg. GUI thread.

#include "controls/ZDControlBase.h"
#include "widgets/NDialogEx.h"

#include <QString>
#include <QWidget>

class DoubleSlider;
class QAbstractButton;
class QLabel;
class QVBoxLayout;

// The range a new row starts with.
extern const char kDefaultColorRange[];

class ColorRangeItem : public QWidget
{
    Q_OBJECT
public:
    ColorRangeItem();
    // Taken only when it has six parts; otherwise nothing changes.
    void setText(const QString &text);
    QString text() const { return m_text; }
    QLabel *hueLabel() const { return m_h; }
    QAbstractButton *editButton() const { return m_edit; }
    QAbstractButton *deleteButton() const { return m_delete; }

signals:
    void valueChanged(ColorRangeItem *widget);
    void delItem(ColorRangeItem *widget);

private:
    void editRange();

    QLabel *m_h = nullptr;
    QLabel *m_s = nullptr;
    QLabel *m_v = nullptr;
    QAbstractButton *m_edit = nullptr;
    QAbstractButton *m_delete = nullptr;
    QString m_text;
};

class ColorRangeEditDlg : public NDialogEx
{
    Q_OBJECT
public:
    explicit ColorRangeEditDlg(QWidget *parent = nullptr);
    ~ColorRangeEditDlg() override;

    // Builds the sliders and loads them from text; once, before exec().
    void setRangeText(const QString &text);
    // The six handle positions, each cut to an integer.
    void composeText();

    DoubleSlider *slider(int index) const { return index >= 0 && index < 3 ? m_sliders[index] : nullptr; }

    QString rangeText;

private:
    DoubleSlider *m_sliders[3] = {nullptr, nullptr, nullptr};
};

class ZDColorRange : public ZDControlBase
{
    Q_OBJECT
public:
    using ZDControlBase::ZDControlBase;
    QWidget *widget() override { return m_widget; }
    void setWidgetValue(const QVariant &v) override;
    QVariant value() override;
    bool createWidget(QWidget *parent) override;

    void addRow(const QString &text);
    QList<ColorRangeItem *> rows() const;
    QAbstractButton *addButton() const { return m_add; }

public slots:
    void OnDelItem(ColorRangeItem *item);

private:
    void addRange();

    QWidget *m_widget = nullptr;
    QVBoxLayout *m_rows = nullptr;
    QAbstractButton *m_add = nullptr;
};
