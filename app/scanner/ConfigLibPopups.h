#pragma once
// The modal popups behind the library table's cell buttons: the symbology popup (a property panel
// of one library's one- or two-dimensional enable settings), the LED popup and the pre-processing
// popup. They only collect the new value; the page applies it after acceptance.
// GUI thread only.

#include "device/ZDDeviceCommand.h"
#include "widgets/NDialogEx.h"

#include <QMap>
#include <QPointer>

class ConfigLib;
class LedBasePanel;
class PreImageMethodTable;
class QCheckBox;
class ZDPreImageDlg;
class ZDPropertyWidget;

class TablePopupDlg : public NDialogEx
{
    Q_OBJECT
public:
    TablePopupDlg();
    ~TablePopupDlg() override;

    bool loadCodePage(QPointer<ZDDeviceCommand> command, ConfigLib *library, const QString &title,
                      const QString &rowKey);
    ZDPropertyWidget *propertyWidget() const { return m_panel; }

    QMap<QString, QString> changedValues;

public slots:
    void OnPropertyValueChanged(QString changedId);

private:
    ZDPropertyWidget *m_panel = nullptr;
};

class LedPopupDlg : public NDialogEx
{
    Q_OBJECT
public:
    LedPopupDlg();
    void initUi();
    LedBasePanel *ledPanel() const { return m_panel; }
    QCheckBox *selectAllBox() const { return m_selectAll; }

    QPointer<ZDDeviceCommand> command;
    QString rowKey;
    QString rowRange;
    int ledValue = 0;

public slots:
    void slot_change(int nValue);

private:
    QCheckBox *m_selectAll = nullptr;
    LedBasePanel *m_panel = nullptr;
};

class PreImagePopupDlg : public NDialogEx
{
    Q_OBJECT
public:
    PreImagePopupDlg();
    void initUi();
    ZDPreImageDlg *editor() const { return m_editor; }

    QPointer<ZDDeviceCommand> command;
    PreImageMethodTable *methodTable = nullptr;
    QString rowRange;
    QString preImageValue;

public slots:
    void slot_change(QString strValue);

private:
    ZDPreImageDlg *m_editor = nullptr;
};
