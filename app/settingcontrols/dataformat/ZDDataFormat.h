#pragma once
// "DATAFORMAT": the control of the device's data-format list (item DFMADD). One button opens the
// list dialog; saving it sets the value (the canonical list) and notifies the page at once, and
// the command model turns the change into DFMCAL and DFMADD. The control sends nothing itself: it
// reads the formats list, the device's list and a pending change from the command model.
// GUI thread.

#include "controls/ZDControlBase.h"

#include <QPointer>
#include <QString>

class QPushButton;
class ZDDeviceCommand;

class ZDDataFormat : public ZDControlBase
{
    Q_OBJECT
public:
    using ZDControlBase::ZDControlBase;
    QWidget *widget() override { return m_widget; }
    void setWidgetValue(const QVariant &v) override;
    QVariant value() override { return m_value; }
    // "Data Format <n>:<entry>" per entry, joined with '|'.
    QVariant saveValue() override;
    bool createWidget(QWidget *parent) override;
    bool isChanged(const QVariant &v) override;
    using ZDControlBase::isChanged;

    // Sets the value alone: no widget update, no notification.
    void setDataFormats(const QString &text) { m_value = text; }

    QPushButton *button() const { return m_button; }
    QString formatsText() const { return m_formatsText; }

public slots:
    void openListDialog();

private:
    QWidget *m_widget = nullptr;
    QPushButton *m_button = nullptr;
    QString m_formatsText;
    QString m_value;
    QString m_editOwner;
    QPointer<ZDDeviceCommand> m_command;
};

// The comparison form: the last entry of each format, in format order.
QString normalizeDataFormats(const QString &text);
