#pragma once
// Base of every setting control. A control is a QObject, not a widget: for its item it makes a
// label and an editor widget, converts between the widget and the item's value, tells whether
// the value differs from the stored one, marks a changed value in its label (changed-tips
// mode) and reports changes to its QObject parent with the events of ZDControlEvents.h.
// The item is not owned and must outlive the control. GUI thread only.
//
// Calling order of an owner: create through ZDControlsMnt with the owner as parent, init(item),
// setChangedTipsMode, then (for initial values) setSilent(true), setWidgetValue, setSilent(false).

#include "controls/ZDPropertyInfo.h"

#include <QObject>
#include <QVariant>

class QLabel;
class QWidget;
class ZDPropertyWidget;

class ZDControlBase : public QObject
{
    Q_OBJECT
public:
    explicit ZDControlBase(QObject *parent = nullptr);

    // The virtual operations, in this order, are the interface every control class fills in.
    virtual QWidget *label();
    virtual void setLabelWidth(int width);
    virtual QWidget *widget() = 0;
    // Puts v in and reports it when it differs from value(); the flag is not read.
    virtual void setValue(const QVariant &v, bool fromRule = false);
    // Puts v in without a report; subclasses call this base first, then set their widget.
    virtual void setWidgetValue(const QVariant &v);
    virtual QVariant value() = 0;
    virtual QVariant saveValue();
    virtual bool isChanged();
    virtual void acceptValue();
    virtual void restoreValue(bool notify);
    virtual void setEnabled(bool enabled);
    virtual void reserved();
    virtual void refreshState();
    virtual void setAttribute(const QString &name, const QVariant &value);
    virtual QVariant attribute(const QString &name);
    virtual bool setItems(const QVariant &items);
    virtual bool createLabel(QWidget *parent);
    // Subclasses build their widget, then call this base for the common attributes.
    virtual bool createWidget(QWidget *parent);
    virtual bool initFinished();
    virtual bool isChanged(const QVariant &v);

    bool init(_tagZDPropertyItem *item, QWidget *parent = nullptr);
    QString id() const;
    QString controlType() const;
    _tagZDPropertyItem *item() const { return m_item; }
    // The property panel this control belongs to, or null when the parent is something else.
    ZDPropertyWidget *owner() const { return m_owner; }
    bool isSilent() const { return m_silent; }
    bool changedTipsMode() const { return m_changedTips; }

    void notifyValueChanged(bool sync);
    void notifyCustomChanged(const QString &type, const QVariant &params, bool sync);
    void notifyExtend(const QString &controlId);
    void setSilent(bool silent) { m_silent = silent; }
    void setStoredValue(const QVariant &v);
    void setChangedTipsMode(bool on);
    void updateChangedMark(const QVariant &v);

protected:
    bool m_changedTips = false;
    bool m_silent = false;
    QLabel *m_label = nullptr;
    _tagZDPropertyItem *m_item = nullptr;
    ZDPropertyWidget *m_owner = nullptr;

private:
    void deliver(QEvent *event, bool sync);
};

// Size policy and limits for a control's widget (a limit of 0 or less is not applied).
void applyWidthLimits(QWidget *widget, int minWidth, int maxWidth);
void applyHeightLimits(QWidget *widget, int minHeight, int maxHeight);
