#pragma once
// The second step of the workflow editor (key 11, element "Outputs"): the workflow's result
// output item "WorkflowOutputs" (an on/off switch and a panel from the toolkit's common
// description of that name, as at the solution level) and the output step's test buttons. Its
// "output_image" choice lists the workflow's image sources, refreshed whenever the node page
// changes. It reaches its editor through `owner`. GUI thread only.

#include "visioneditor/solution/OutputConfig.h"

class WFOutputConfig;

class WFCommonOutputSetting : public CommonOutputSetting
{
    Q_OBJECT
public:
    explicit WFCommonOutputSetting(QWidget *parent = nullptr);
    ~WFCommonOutputSetting() override;

    // Hands `entries` to the panel's control `controlId`; nothing without one.
    void setItems(const QString &controlId, const QVariant &entries) override;

    WFOutputConfig *page = nullptr;

protected:
    void completeDescription(_tagZDPropertyInfo *info) override;
};

class WFOutputConfig : public EditNavPage
{
    Q_OBJECT
public:
    explicit WFOutputConfig(QWidget *parent = nullptr);
    ~WFOutputConfig() override;

    int pageKey() const override { return 11; }
    QString elementName() const override { return QStringLiteral("Outputs"); }
    bool setConnector(QPointer<ZDDeviceConnector> connector) override;
    void reserved() override {}
    bool canLeave() override;
    bool loadXml(const QString &xml, const QVariant &param) override;
    bool saveXml(QString &xml, const QVariant &param) override;
    bool isChanged() override;
    void changesSaved() override;

    void setButtons(const QStringList &ids);
    OutputConfigItem *item(const QString &id) const { return items.value(id); }
    QWidget *settingsArea() const { return settingsWidget; }
    QWidget *buttonsWidget() const { return widgetBtns; }

public slots:
    void OnBtnTestOnceClicked();
    void OnBtnTestClicked(bool checked);
    void OnNodeEditChanged();

private:
    QWidget *settingsWidget = nullptr;
    QWidget *widgetBtns = nullptr;
    QMap<QString, OutputConfigItem *> items;
    QWidget *widget = nullptr;
};
