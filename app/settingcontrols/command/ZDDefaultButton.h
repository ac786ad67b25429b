#pragma once
// "DEFCMD": resets the other settings of its page group to their Defaults. Device settings go
// out as temporary settings on the command thread; on a configuration-library page a setting the
// library holds goes into the library and its control shows the default when the result comes.
// The button "DFMDEF" also restores the device's data formats from its default list (DFMQFA),
// synchronously, and gives the page's DFMADD control that list. Holds no value, never stored.
// GUI thread (the device defaults on the command thread).

#include "controls/ZDControlBase.h"

#include <QByteArray>
#include <QMetaType>
#include <QPointer>
#include <QVariant>

class QPushButton;
class ZDDeviceCommand;

// The user data of a library command: the default, the control that shows it and the model that
// sent it.
struct tagDefaultCmdInfo
{
    QVariant value;
    QPointer<ZDControlBase> control;
    QPointer<ZDDeviceCommand> command;
};
Q_DECLARE_METATYPE(tagDefaultCmdInfo)

class ZDDefaultButton : public ZDControlBase
{
    Q_OBJECT
public:
    using ZDControlBase::ZDControlBase;
    QWidget *widget() override { return m_widget; }
    void setWidgetValue(const QVariant &) override {}
    QVariant value() override { return QVariant(); }
    QVariant saveValue() override;
    bool createWidget(QWidget *parent) override;

    QPushButton *button() const { return m_button; }

    static int onDefaultApplied(bool result, const QByteArray &reply, QPointer<QObject> receiver,
                                const QVariant &userData);
    // On the command thread: context is the command model, arg the defaults to send.
    static bool applyDefaults(void *context, const QVariant &arg);

public slots:
    void restoreDefaults();

private:
    void restoreDataFormats(class ZDDeviceCommand *command, struct _tagZDPropertyInfo *info);

    QWidget *m_widget = nullptr;
    QPushButton *m_button = nullptr;
};
