#pragma once
// The push-button and check-box choice controls: "Button" (one button; a click is the custom
// change "ButtonClicked", or on the self-learning item "ATLSTA" a learning run on the edited
// device), "ButtonGroup" (a grid of option buttons, optionally checkable, whose clicks are
// "ButtonClicked") and "CheckBox" (a grid of check boxes whose value is the checked keys joined
// with '|', reported sent on every click).
//
// The two button controls act only while a device is being edited and its command model lives
// (the edited device of controls/ZDControlHooks.h); while a changed setting waits for a device
// restart they show the restart box instead of reporting the click. GUI thread only.

#include "controls/ZDControlBase.h"

#include <QPointer>

class QAbstractButton;
class QPushButton;
class IEditedDevice;

class ZDButton : public ZDControlBase
{
    Q_OBJECT
public:
    using ZDControlBase::ZDControlBase;
    QWidget *widget() override;
    // "name:text" names the button and sets its text; a value without ':' sets both alike.
    void setWidgetValue(const QVariant &v) override;
    // The button's object name.
    QVariant value() override;
    // The button's text.
    QVariant saveValue() override;
    bool createWidget(QWidget *parent) override;

    // The item Id whose click runs the device's self-learning instead of reporting the click.
    static const char *const kSelfLearningId;
    // Reply time-out of the device's 7E01 exchanges while it learns; the send's own 60 s wait
    // does not bound a 7E01 exchange, this does.
    static constexpr int kLearningTimeoutMs = 180000;
    static constexpr int kLearningSendTimeoutMs = 60000;

public slots:
    void onClicked();

private:
    QWidget *m_container = nullptr;
    QPushButton *m_button = nullptr;
};

class ZDButtonGroup : public ZDControlBase
{
    Q_OBJECT
public:
    using ZDControlBase::ZDControlBase;
    QWidget *widget() override;
    // Checks the first button named v's text; only a checkable group shows a value.
    void setWidgetValue(const QVariant &v) override;
    // Checkable: the checked button's object name ("" when none); otherwise invalid.
    QVariant value() override;
    // The same with the button's text.
    QVariant saveValue() override;
    bool createWidget(QWidget *parent) override;

    QPushButton *createButton(const QString &key, const QString &text, bool checkable);

public slots:
    void onButtonClicked(QAbstractButton *button);

private:
    QPushButton *checkedButton() const;

    bool m_checkable = false;
    QWidget *m_container = nullptr;
};

class ZDCheckBox : public ZDControlBase
{
    Q_OBJECT
public:
    using ZDControlBase::ZDControlBase;
    QWidget *widget() override;
    // Checks exactly the boxes named in v's text split at '|'; no event results.
    void setWidgetValue(const QVariant &v) override;
    // The checked boxes' object names in widget order, joined with '|'.
    QVariant value() override;
    // Their texts, joined the same way.
    QVariant saveValue() override;
    bool createWidget(QWidget *parent) override;

private:
    QVariant checkedJoined(bool texts) const;

    QWidget *m_container = nullptr;
};

// Shows the restart box and returns true when a changed setting of the edited device waits for a
// device restart.
bool showRestartPendingBox(IEditedDevice *device);
