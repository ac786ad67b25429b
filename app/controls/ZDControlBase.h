#pragma once
// Base of every setting control. A control is a QObject, not a widget: for its item it makes a
// label and an editor widget, converts between the widget and the item's value, tells whether
// the value differs from the stored one, marks a changed value in its label (changed-tips
// mode) and reports changes to its QObject parent with the events of ZDControlEvents.h.
// The item is not owned and must outlive the control. GUI thread only.
//
// Calling order of an owner: create through ZDControlsMnt with the owner as parent, init(item),
// setChangedTipsMode, then (for initial values) setSilent(true), showValue, setSilent(false).
//
// A user's edit and a value the program shows are told apart here. The widgets report a value
// put in by their own setters as if the user had changed it; a control that relayed that report
// would have its editor write a value back to the device that nobody changed (the device's own,
// a file's, a library's). So program code puts values in with showValue, or holds a control's
// reports with a ShowingValue guard around any other operation that may move its widget
// (restoreValue, setAttribute, setItems ...); reports made meanwhile go nowhere. setWidgetValue
// itself stays the widget's plain setter, which the controls use for edits of their own.

#include "controls/ZDPropertyInfo.h"

#include <QObject>
#include <QPointer>
#include <QVariant>

#include <functional>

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
    // Puts v into the widget; subclasses call this base first, then set their widget, whose
    // own change signal then reports as an edit. Program code calls showValue instead.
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
    // True for a control whose widget is a form of its own (lists, button columns, pages of
    // fields) that the field column beside a label cannot hold: the panel then lays the widget
    // across the whole row, under its label.
    virtual bool wantsWholeRow() const;

    bool init(_tagZDPropertyItem *item, QWidget *parent = nullptr);
    QString id() const;
    QString controlType() const;
    _tagZDPropertyItem *item() const { return m_item; }
    // The property panel this control belongs to, or null when the parent is something else.
    ZDPropertyWidget *owner() const { return m_owner; }
    bool isSilent() const { return m_silent; }
    bool changedTipsMode() const { return m_changedTips; }

    // Puts v into the widget as a value shown, not edited: nothing is reported for it.
    void showValue(const QVariant &v);
    // Tells the owner that the value shown changed (synchronously): its listeners follow it as a
    // change, and isShowingValue holds while they do, so an editor writing changes to a device
    // can leave it alone. Nothing while silent or without label.
    void notifyValueShown();
    // showValue, then, when the value shown changed, notifyValueShown: a value the program puts
    // in for the panel's listeners to follow (a value map applied unsilenced), never an edit.
    void showAndReport(const QVariant &v);
    // True while the program puts a value in or reports one shown.
    bool isShowingValue() const { return m_showing > 0; }

    // Holds the control's change reports for its lifetime (nests); a control deleted meanwhile
    // is left alone.
    class ShowingValue
    {
    public:
        explicit ShowingValue(ZDControlBase *control);
        ~ShowingValue();
        ShowingValue(const ShowingValue &) = delete;
        ShowingValue &operator=(const ShowingValue &) = delete;

    private:
        QPointer<ZDControlBase> m_control;
    };

    void notifyValueChanged(bool sync);
    void notifyCustomChanged(const QString &type, const QVariant &params, bool sync);
    void notifyExtend(const QString &controlId);
    void setSilent(bool silent) { m_silent = silent; }
    void setStoredValue(const QVariant &v);
    void setChangedTipsMode(bool on);
    void updateChangedMark(const QVariant &v);

protected:
    // For a control whose restore moves inner widgets or panels that report as edits: runs
    // putStored under a ShowingValue guard, then, with notify, reports the value once as shown
    // when it differed from the stored one, as restoreValue does.
    void restoreAsShown(bool notify, const std::function<void()> &putStored);

    bool m_changedTips = false;
    bool m_silent = false;
    QLabel *m_label = nullptr;
    _tagZDPropertyItem *m_item = nullptr;
    ZDPropertyWidget *m_owner = nullptr;

private:
    int m_showing = 0; // ShowingValue guards in place
    void deliver(QEvent *event, bool sync);
};

// Size policy and limits for a control's widget (a limit of 0 or less is not applied).
void applyWidthLimits(QWidget *widget, int minWidth, int maxWidth);
void applyHeightLimits(QWidget *widget, int minHeight, int maxHeight);
