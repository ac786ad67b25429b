#pragma once
// "SDCATRCONTROL": an ordered list of symbologies. The user moves symbologies from those the item's
// Limit offers into a chosen list, orders it and removes entries again; names come from the
// symbology table. The value is the chosen symbology values, each followed by "F" ("3F12F").
// The control sends nothing: changes go to its page. GUI thread.

#include "controls/ZDControlBase.h"
#include "controls/ZDPropertyText.h"

#include <QWidget>

class QListWidget;
class QPushButton;

class ALLMSCForm : public QWidget
{
    Q_OBJECT
public:
    ALLMSCForm(_tagZDPropertyItem *item, QWidget *parent = nullptr);

    void connectButtons();
    static void addEntry(QListWidget *list, const QString &text, const QString &data);
    void refreshAvailable();
    void refreshSelected();
    void updateButtons();
    void syncValue(bool refreshAvailableList);
    // The chosen values: the value split at "F", empty parts dropped.
    QStringList chosenValues() const;

    QString value;
    QListWidget *listWidgetBarcodeType = nullptr;
    QListWidget *listWidgetSet = nullptr;
    QPushButton *btnAdd = nullptr;
    QPushButton *btnDel = nullptr;
    QPushButton *btnMoveUp = nullptr;
    QPushButton *btnMoveDown = nullptr;
    QPushButton *btnClearAll = nullptr;

signals:
    void signal_change();

private:
    void move(int step);
    void fillList(QListWidget *list, const QStringList &values);

    _tagZDPropertyItem *m_item = nullptr;
    ZDLimitPairs m_options;
};

class ZDAllmscControlBase : public ZDControlBase
{
    Q_OBJECT
public:
    using ZDControlBase::ZDControlBase;
    QWidget *widget() override { return m_form; }
    bool wantsWholeRow() const override { return true; }
    void setWidgetValue(const QVariant &v) override;
    QVariant value() override;
    bool createWidget(QWidget *parent) override;

    ALLMSCForm *form() const { return m_form; }

private:
    ALLMSCForm *m_form = nullptr;
};
