#pragma once
// "BUTTONGETTEXT": a button that queries the setting's command on the device edited when the
// widget was built and shows the reply text (UTF-8) in a read-only box; a refusal or no reply
// empties the box. Holds no value. GUI thread; the query blocks it until the reply (bounded).

#include "controls/ZDControlBase.h"

#include <QPointer>

class QPlainTextEdit;
class QPushButton;
class ZDDeviceConnector;

class ZDButtonGetText : public ZDControlBase
{
    Q_OBJECT
public:
    using ZDControlBase::ZDControlBase;
    QWidget *widget() override { return m_widget; }
    QVariant value() override { return QVariant(); }
    void setWidgetValue(const QVariant &) override {}
    bool createWidget(QWidget *parent) override;

    QPushButton *button() const { return m_button; }
    QPlainTextEdit *textBox() const { return m_text; }

public slots:
    void queryText();

private:
    QWidget *m_widget = nullptr;
    QPushButton *m_button = nullptr;
    QPlainTextEdit *m_text = nullptr;
    QPointer<ZDDeviceConnector> m_device;
};
