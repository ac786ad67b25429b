#pragma once
// "WLSCLP": after a confirmation, sends "@<Id>" on the device's command thread and then returns
// to the main page whatever the device answered (the device restarts). Never stored with the
// page; its saved value is the button's text. GUI thread (the send on the command thread).

#include "controls/ZDControlBase.h"

#include "device/CommandTaskTypes.h"

#include <QByteArray>
#include <QMap>

class QPushButton;

class ZDWLSCLPButton : public ZDControlBase
{
    Q_OBJECT
public:
    using ZDControlBase::ZDControlBase;
    QWidget *widget() override { return m_widget; }
    QVariant value() override { return QVariant(); }
    QVariant saveValue() override;
    void setWidgetValue(const QVariant &) override {}
    bool createWidget(QWidget *parent) override;

    QPushButton *button() const { return m_button; }

    // On the command thread: the device's answer is not read.
    static QMap<QString, QByteArray> runCommand(const QString &code, ZDDeviceCommandPtr command);
    // On the GUI thread once the task ran: the waiting widget goes and the main page shows.
    static void onFinished();

public slots:
    void onClicked();

private:
    QWidget *m_widget = nullptr;
    QPushButton *m_button = nullptr;
};
