#pragma once
// The result-output settings of a solution: the page `OutputConfig` (key 1, element "Outputs")
// with one item, `CommonOutputSetting` "SolutionOutputs": an on/off switch and a property panel
// filled from the toolkit's common description of that name. The element:
//   <Outputs><Config Id="…" Enable="1|0"><Property>…</Property></Config>…</Outputs>
// one Config per item in ascending Id; on reading only Configs with an Id count, the later of
// one Id wins, "Enable" is on exactly for "1". GUI thread only.

#include "visioneditor/navigation/EditNavFrame.h"

#include <QMap>
#include <QPointer>

class QLabel;
class ToggleButton;
class ZDPropertyWidget;
class ZDDeviceConnector;
struct _tagZDPropertyInfo;

class OutputConfigItem : public QWidget
{
    Q_OBJECT
public:
    explicit OutputConfigItem(QWidget *parent = nullptr);
    ~OutputConfigItem() override;

    virtual bool setConnector(QPointer<ZDDeviceConnector> connector);
    virtual bool setTitle(const QString &text);
    virtual void setItems(const QString &controlId, const QVariant &entries);
    virtual bool loadXml(const QString &xml) = 0;
    virtual QString toXml() = 0;
    virtual bool isChanged();
    virtual void changesSaved();

    QString title() const { return m_title; }

signals:
    void configChanged();

protected:
    QString m_title;
};

class CommonOutputSetting : public OutputConfigItem
{
    Q_OBJECT
public:
    explicit CommonOutputSetting(QWidget *parent = nullptr);
    ~CommonOutputSetting() override;

    bool setConnector(QPointer<ZDDeviceConnector> connector) override;
    bool setTitle(const QString &text) override;
    bool loadXml(const QString &xml) override;
    QString toXml() override;
    bool isChanged() override;
    void changesSaved() override;

    ToggleButton *toggleButton() const { return toggle; }
    ZDPropertyWidget *panel() const { return propertyWidget; }
    QLabel *titleLabel() const { return labTitle; }

protected:
    // Runs on each load between reading the element and rebuilding the panel, so that a derived
    // item can complete the description with what only it knows.
    virtual void completeDescription(_tagZDPropertyInfo *info) { Q_UNUSED(info) }

    QLabel *labTitle = nullptr;
    ToggleButton *toggle = nullptr;
    ZDPropertyWidget *propertyWidget = nullptr;
    QPointer<ZDDeviceConnector> connector;
};

class OutputConfig : public EditNavPage
{
    Q_OBJECT
public:
    explicit OutputConfig(QWidget *parent = nullptr);
    ~OutputConfig() override;

    int pageKey() const override { return 1; }
    QString elementName() const override { return QStringLiteral("Outputs"); }
    bool setConnector(QPointer<ZDDeviceConnector> connector) override;
    void reserved() override {}
    bool loadXml(const QString &xml, const QVariant &param) override;
    bool saveXml(QString &xml, const QVariant &param) override;
    bool isChanged() override;
    void changesSaved() override;

    OutputConfigItem *item(const QString &id) const { return items.value(id); }

private:
    QMap<QString, OutputConfigItem *> items;
    QWidget *widget = nullptr;
};

// The "Config" children of an "Outputs" text by Id (each as its own text, indent 4); empty for a
// text that does not parse or has another root.
QMap<QString, QString> outputConfigsById(const QString &xml);

// What the solution's and a workflow's output pages do with their items (Id -> item): load each
// item's "Config" from an "Outputs" text, write them all under `elementName` (false when an item
// gives no parsable text), and ask or reset their changed state.
bool loadOutputItems(const QMap<QString, OutputConfigItem *> &items, const QString &xml);
bool saveOutputItems(const QMap<QString, OutputConfigItem *> &items, const QString &elementName, QString &xml);
bool outputItemsChanged(const QMap<QString, OutputConfigItem *> &items);
void outputItemsSaved(const QMap<QString, OutputConfigItem *> &items);
