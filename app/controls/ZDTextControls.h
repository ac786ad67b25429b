#pragma once
// The text, label, image and panel controls: "Label" (a key:text value shown as text),
// "LineEdit" and "RegExpEdit" (a line edit, the second with a button that opens the
// regular-expression builder), "TextEdit" (a 60-pixel text box with a length limit), "IMAGE"
// (a picture named by the item's display name, no value) and "Panel" (an empty container).
// Widgets are connected with the control as context object, so nothing reaches a deleted
// control. GUI thread only.

#include "controls/ZDControlBase.h"

class LineEditEx;
class QLabel;
class QTextEdit;

class ZDLabel : public ZDControlBase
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
    QLabel *m_text = nullptr;
};

class ZDLineEdit : public ZDControlBase
{
    Q_OBJECT
public:
    using ZDControlBase::ZDControlBase;
    QWidget *widget() override;
    void setWidgetValue(const QVariant &v) override;
    QVariant value() override;
    bool createWidget(QWidget *parent) override;
    LineEditEx *lineEdit() const { return m_edit; }

protected:
    void createLineEdit(QWidget *parent);
    LineEditEx *m_edit = nullptr;
};

class ZDRegularExpressionEdit : public ZDLineEdit
{
    Q_OBJECT
public:
    using ZDLineEdit::ZDLineEdit;
    QWidget *widget() override;
    bool createWidget(QWidget *parent) override;
    void openRegExpDialog();

private:
    QWidget *m_container = nullptr;
};

class ZDTextEdit : public ZDControlBase
{
    Q_OBJECT
public:
    using ZDControlBase::ZDControlBase;
    QWidget *widget() override;
    void setWidgetValue(const QVariant &v) override;
    QVariant value() override;
    bool createWidget(QWidget *parent) override;

private:
    QTextEdit *m_edit = nullptr;
    int m_limit = -1;
};

class ZDImage : public ZDControlBase
{
    Q_OBJECT
public:
    using ZDControlBase::ZDControlBase;
    QWidget *widget() override;
    QVariant value() override;
    bool createWidget(QWidget *parent) override;

private:
    QLabel *m_picture = nullptr;
};

class ZDPanel : public ZDControlBase
{
    Q_OBJECT
public:
    using ZDControlBase::ZDControlBase;
    QWidget *widget() override;
    void setWidgetValue(const QVariant &v) override;
    QVariant value() override;
    bool createWidget(QWidget *parent) override;

private:
    QWidget *m_panel = nullptr;
};
