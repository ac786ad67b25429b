#pragma once
// Stand-in for the main page until the device list lands: panel 0 with the hint to select a
// device, and the page's answers to the panel operations (never busy, always ready to leave).
#include "base/IPluginWidget.h"

class QLabel;

class MainPageClient : public IMainFramePanel
{
    Q_OBJECT
public:
    explicit MainPageClient(QWidget *parent = nullptr);

    MainFramePanel panelId() const override { return MainPanel; }
    bool setParam(QString deviceId, QVariant param) override;
    bool canLeave() override { return true; }
    bool isBusy() override { return false; }

private:
    QLabel *m_tips = nullptr;
};
