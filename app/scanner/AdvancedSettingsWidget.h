#pragma once
// Page 1 of the scanner editing frame: every setting page the device's resource fills, reached
// from a column of navigation buttons (the "AdvancedSettings" layout), each page a command
// property panel built on first use and kept; the tools bar above, the device card on the left.
// GUI thread only.

#include "base/IPluginWidget.h"
#include "device/ZDDeviceConnector.h"

#include <QList>
#include <QPointer>

class BCodeToolsWidget;
class CommandPropertyWidget;
class DeviceCardWidget;
class ListingOptions;
class QAbstractButton;
class QStackedWidget;

class AdvancedSettingsWidget : public IPluginWidget
{
    Q_OBJECT
public:
    explicit AdvancedSettingsWidget(QWidget *parent = nullptr);
    ~AdvancedSettingsWidget() override;

    bool setConnector(QPointer<ZDDeviceConnector> connector, QVariant param) override;
    void locate(QVariant item) override;
    CommandPropertyWidget *showPropertyPage(const QString &objectName, const QString &page);

    const QList<QAbstractButton *> &navButtons() const { return m_navButtons; }
    QStackedWidget *pageStack() const { return m_stack; }
    BCodeToolsWidget *toolsBar() const { return m_tools; }
    DeviceCardWidget *deviceCard() const { return m_card; }

public slots:
    void OnBtnToolClicked();
    void OnPropertyValueChanged(QString controlId);

signals:
    void OnSignalConfigLibStreamMode(bool stream);
    void OnSignalBtnDeviceLogClick();

private:
    void setupUi();

    QList<QAbstractButton *> m_navButtons;
    QPointer<ZDDeviceConnector> m_connector;
    DeviceCardWidget *m_card = nullptr;
    ListingOptions *m_nav = nullptr;
    BCodeToolsWidget *m_tools = nullptr;
    QStackedWidget *m_stack = nullptr;
};
