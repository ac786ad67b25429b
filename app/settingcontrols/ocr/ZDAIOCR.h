#pragma once
// "AIOCR": the SOP configuration of a device's AI OCR service. A "Settings" button opens the SOP
// configuration dialog over the device's SOP database (value range of "SOPQDB"); the value is the
// configuration text the dialog hands back. Without a device the dialog opens on an empty
// database; a device whose database does not decode gets no control. GUI thread.

#include "controls/ZDControlBase.h"
#include "settingcontrols/ocr/OCRServiceInfo.h"

#include <QPointer>

class QPushButton;
class ZDDeviceCommand;

class ZDAIOCR : public ZDControlBase
{
    Q_OBJECT
public:
    using ZDControlBase::ZDControlBase;
    QWidget *widget() override { return m_widget; }
    void setWidgetValue(const QVariant &v) override;
    QVariant value() override;
    QVariant saveValue() override;
    bool createWidget(QWidget *parent) override;
    bool isChanged(const QVariant &v) override;
    using ZDControlBase::isChanged;

    QPushButton *settingButton() const { return m_button; }
    OCRServiceInfo &sopInfo() { return m_sopInfo; }

public slots:
    void onSettingClicked();

private:
    QWidget *m_widget = nullptr;
    QPushButton *m_button = nullptr;
    QString m_valueText;
    QPointer<ZDDeviceCommand> m_command;
    OCRServiceInfo m_sopInfo;
};
