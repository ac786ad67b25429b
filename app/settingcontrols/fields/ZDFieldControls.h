#pragma once
// Three small setting controls: "DATE" (a date, value "yyyyMMdd"), "COMBOBOXCUSTOM" (a number
// from presets or typed in when the item's limit offers a custom number) and "EDITTOHEX" (a
// plain text whose value is its UTF-8 bytes in lower-case hex, per "|"-separated part). None
// sends a command: they report changes to their page. GUI thread.

#include "controls/ZDControlBase.h"

#include <QDateTimeEdit>
#include <QLineEdit>

class ComboBoxEx;
class SpinBoxEx;

// A date edit the mouse wheel never changes.
class DateTimeEditEx : public QDateTimeEdit
{
    Q_OBJECT
public:
    using QDateTimeEdit::QDateTimeEdit;

protected:
    void wheelEvent(QWheelEvent *event) override;
};

class ZDDate : public ZDControlBase
{
    Q_OBJECT
public:
    using ZDControlBase::ZDControlBase;
    QWidget *widget() override { return m_widget; }
    void setWidgetValue(const QVariant &v) override;
    QVariant value() override;
    // "Maximum" sets the earliest selectable date, "Minimum" the latest (any letter case).
    void setAttribute(const QString &name, const QVariant &value) override;
    bool createWidget(QWidget *parent) override;

    DateTimeEditEx *edit() const { return m_edit; }

private:
    QWidget *m_widget = nullptr;
    DateTimeEditEx *m_edit = nullptr;
};

class ZDCustomSpinBox : public ZDControlBase
{
    Q_OBJECT
public:
    using ZDControlBase::ZDControlBase;
    QWidget *widget() override { return m_widget; }
    void setWidgetValue(const QVariant &v) override;
    QVariant value() override;
    QVariant saveValue() override;
    bool createWidget(QWidget *parent) override;

    ComboBoxEx *combo() const { return m_combo; }
    SpinBoxEx *spin() const { return m_spin; }

public slots:
    void onPresetChanged();
    void onSpinValueChanged();

private:
    QWidget *m_widget = nullptr;
    ComboBoxEx *m_combo = nullptr;
    SpinBoxEx *m_spin = nullptr;
};

// A line edit that refuses to paste text beyond Latin-1.
class ToHexEdit : public QLineEdit
{
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

class ZDEditToHex : public ZDControlBase
{
    Q_OBJECT
public:
    using ZDControlBase::ZDControlBase;
    QWidget *widget() override { return m_edit; }
    void setWidgetValue(const QVariant &v) override;
    QVariant value() override;
    bool createWidget(QWidget *parent) override;

    static QString textToHex(const QString &text);
    static QString hexToText(const QString &hex);
    ToHexEdit *edit() const { return m_edit; }

private:
    ToHexEdit *m_edit = nullptr;
};
