#pragma once
// The property panel that ties a scanner's setting page to its command model in both directions:
// a control change becomes a ChangedCmdInfo sent as a temporary ('#') setting, or at once as a
// stored ('@') one for controls marked so; a button marked asynchronous runs its command on the
// model's worker; value reports of the model go back into the controls, silently or as changes.
// `CommandPropertyWidget` is the panel of one setting page, `ConfigLibPropertyWidget` the panel of
// one configuration library's exposure settings.
//
// GUI thread. The asynchronous button job gets its command text by value and never touches the
// panel; its callback closes the waiting overlay whether the panel still exists or not.

#include "controls/ZDPropertyWidget.h"
#include "device/ChangedCmdInfo.h"
#include "device/ConfigLib.h"

#include <QPointer>
#include <QVariantMap>

class ZDControlBase;
class ZDDeviceCommand;

// A value report as one log text, "{CMD: value, ...}" in key order: every value, without the
// type wrapper QDebug prints around each (a select-all reports dozens, logged by each list).
QString valuesLogText(const QVariantMap &values);

class BCodePropertyWidget : public ZDPropertyWidget
{
    Q_OBJECT
public:
    explicit BCodePropertyWidget(QWidget *parent = nullptr);
    ~BCodePropertyWidget() override;

    // The four symbology pages; a "Panel" control with one of these ids hosts a symbology list.
    static const QStringList &symbologyPages();

    bool setDeviceCommand(QPointer<ZDDeviceCommand> command);
    bool loadPropertyPage(QPointer<ZDDeviceCommand> command, const QString &page);
    bool showConfigLibPage(QPointer<ZDDeviceCommand> command, int libraryIndex);
    bool showPage(QPointer<ZDDeviceCommand> command, const QString &page, const QString &subPage, ConfigLib *lib);
    bool setConfigLib(int libraryIndex);
    bool hasNonSymbologyItems() const;
    bool sendChangedCmd(const ChangedCmdInfo &info, const QString &sendFlag);
    void restoreCmd(const QString &cmd);

    QPointer<ZDDeviceCommand> deviceCommand() const { return m_devCommand; }
    ConfigLib *configLib() const { return m_configLib; }
    QString pendingCmd() const { return m_pendingCmd; }

    // ZDPropertyWidget
    bool isGroupVisible(const _tagZDPropertyGroup *group) override;
    bool isItemVisible(const _tagZDPropertyItem *item) override;
    QVariant value(const QString &controlId) override;

    virtual void handlePropertyValueChanged(ZDControlBase *control);
    virtual void handlePropertyCustomChanged(ZDControlBase *control, const QString &type, const QVariant &params);
    virtual void onConfigLibsChanged() {}

    // Result receivers of the command model: -1 for a dead receiver, 0 for another class.
    static int onTempSendResult(bool ok, const QByteArray &reply, QPointer<QObject> receiver, const QVariant &userData);
    static int onSaveSendResult(bool ok, const QByteArray &reply, QPointer<QObject> receiver, const QVariant &userData);

public slots:
    void OnCmdChanged(QStringList commands, bool notify);
    void OnCmdValueChanged(QVariantMap values, bool silent);
    void OnCmdValueChanged_ImportReboot(QVariantMap values, bool silent);
    void OnPropertyValueChanged(QString controlId);
    void OnPropertyCustomChanged(QString controlId, QString type, QVariant params);

signals:
    // A temporary send was acknowledged.
    void valueChanged(QString command, QVariant value);

protected:
    bool showInfo(_tagZDPropertyInfo *info, const ZDParamTree &values);
    void rebuildTriggeredPages(const QStringList &commands);
    void clearDataFormatOfPage(const QString &cmd);
    _tagZDPropertyItem *findItem(const QString &id) const;
    // The symbology panels' lists, by page name.
    QList<QWidget *> symbologyLists() const;
    // The device's values of the trigger links, overwritten by this panel's own controls.
    QMap<QString, QVariant> triggerValues(const QStringList &ids);

    QString m_pendingCmd;
    // Guarded: a re-read of the libraries replaces them.
    QPointer<ConfigLib> m_configLib;
    int m_configLibIndex = -1;
    bool m_settling = false; // a stored send's settle prompt is open
    QPointer<ZDDeviceCommand> m_devCommand;

private:
    void applyValues(const QVariantMap &values, bool silent, bool libraryRules);
};

class CommandPropertyWidget : public BCodePropertyWidget
{
    Q_OBJECT
public:
    using BCodePropertyWidget::BCodePropertyWidget;
    void onConfigLibsChanged() override;
};

class ConfigLibPropertyWidget : public BCodePropertyWidget
{
    Q_OBJECT
public:
    using BCodePropertyWidget::BCodePropertyWidget;
    void onConfigLibsChanged() override;

public slots:
    void slot_ConfigChanged(int libraryIndex, QString command, QString value);
};

// Removes from a "Page Global Settings" description what the device does not offer: the Postal
// and OCR groups' items unless the device has those symbologies, and every unsupported item of
// the other groups but "1D" and "2D".
void pruneGlobalSettings(_tagZDPropertyInfo *info, ZDDeviceCommand *command);
