#pragma once
// Stand-in for the main page: panel 0 with the device list on its left (handed in by the shell,
// which links it) and the hint to select a device on its right, and the page's answers to the
// panel operations (never busy, always ready to leave).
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

    // Places the device list panel on the left; the page owns it from then on.
    void setDevicePanel(QWidget *panel);

private:
    QLabel *m_tips = nullptr;
};
