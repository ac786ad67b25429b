#pragma once
// Property controls for vision tool parameters: a grid of push buttons, a group of check boxes,
// an on/off switch, a rectangle given by two corners and a multi-line script text. They register
// themselves in the control factory from their own source unit, so the library holding them is
// an OBJECT library. GUI thread only.

#include "controls/ZDControlBase.h"

#include <QPointer>
#include <QTextEdit>

class QMimeData;
class ToggleButton;
class ZDPointPrivate;

// A text editor without a context menu that pastes plain text only, with no-break spaces made
// ordinary (text copied from documents carries them and the camera's script reader does not
// take them as blanks).
class TextEditEx : public QTextEdit
{
    Q_OBJECT
public:
    explicit TextEditEx(QWidget *parent = nullptr);

    // Public so that a paste can be driven without a clipboard.
    void insertFromMimeData(const QMimeData *source) override;

signals:
    void lostFocus();

protected:
    void focusOutEvent(QFocusEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
};

class ZDVxKitButtonGroup : public ZDControlBase
{
    Q_OBJECT
public:
    using ZDControlBase::ZDControlBase;
    QWidget *widget() override { return m_container; }
    void setWidgetValue(const QVariant &v) override;
    QVariant value() override;
    QVariant saveValue() override;
    bool createWidget(QWidget *parent) override;

private:
    QVariant checkedButton(bool text) const;

    bool m_checkable = false;
    QPointer<QWidget> m_container;
};

class ZDVxKitCheckBox : public ZDControlBase
{
    Q_OBJECT
public:
    using ZDControlBase::ZDControlBase;
    QWidget *widget() override { return m_container; }
    void setWidgetValue(const QVariant &v) override;
    QVariant value() override;
    QVariant saveValue() override;
    bool createWidget(QWidget *parent) override;

private:
    bool singleSwitch() const;
    QVariant checkedList(bool text) const;

    QPointer<QWidget> m_container;
};

class ZDVxKitBenchMarkToggle : public ZDControlBase
{
    Q_OBJECT
public:
    using ZDControlBase::ZDControlBase;
    QWidget *widget() override;
    void setWidgetValue(const QVariant &v) override;
    QVariant value() override;
    QVariant saveValue() override;
    bool createWidget(QWidget *parent) override;

private:
    QPointer<ToggleButton> m_toggle;
};

class ZDVxRectangleBox : public ZDControlBase
{
    Q_OBJECT
public:
    using ZDControlBase::ZDControlBase;
    QWidget *widget() override { return m_container; }
    void setWidgetValue(const QVariant &v) override;
    QVariant value() override;
    bool createWidget(QWidget *parent) override;

private:
    QPointer<ZDPointPrivate> m_first;
    QPointer<ZDPointPrivate> m_second;
    QPointer<QWidget> m_container;
};

class ZDVxScriptEdit : public ZDControlBase
{
    Q_OBJECT
public:
    using ZDControlBase::ZDControlBase;
    QWidget *widget() override;
    void setWidgetValue(const QVariant &v) override;
    QVariant value() override;
    bool createWidget(QWidget *parent) override;
    int maxLength() const { return m_maxLength; }

private:
    void onTextChanged();

    QPointer<TextEditEx> m_editor;
    int m_maxLength = 0;
};
