#pragma once
// The editor of an image pre-processing chain: the steps in a list, a method and a level combo for
// the current step, and Up, Down, Add and Delete. Every edit rebuilds the chain value and emits
// it. An embedded widget (the PREIMAGE control and the library page's pre-processing popup host
// it); the method table belongs to the host and must be loaded before and outlive the editor.
//
// Without a command object the editor is an empty widget; with one that has lost its connection
// the form shows but stays inert (no table, buttons and combos do nothing, values are ignored).
// GUI thread.

#include "device/ZDDeviceCommand.h"
#include "settingcontrols/preimage/PreImageMethodTable.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class ComboBoxEx;
class QListWidget;
class QListWidgetItem;
class QPushButton;

class ZDPreImageDlg : public QWidget
{
    Q_OBJECT
public:
    ZDPreImageDlg(QPointer<ZDDeviceCommand> command, PreImageMethodTable *table, QWidget *parent = nullptr);
    ~ZDPreImageDlg() override;

    // Shows the steps of a chain value; emits nothing. Steps the table does not offer are dropped.
    void setValue(const QString &value);

    // The widgets of the form (null for an editor without a command object).
    QListWidget *listWidget() const;
    ComboBoxEx *typeCombo() const;
    ComboBoxEx *levelCombo() const;
    QPushButton *upButton() const;
    QPushButton *downButton() const;
    QPushButton *addButton() const;
    QPushButton *deleteButton() const;
    bool isLive() const { return m_table != nullptr; }

signals:
    void signal_change(QString nValue);

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Form;

    void fillLevels(STRU_PREIMAGE_METHOD *method, bool forStep, int stepLevel);
    QString stepText(const STRU_PRE_METHOD_DATA &step) const;
    void applyCombos();
    void showCurrentStep();
    void appendStep(const STRU_PRE_METHOD_DATA &step);
    void addStep();
    void moveStep(int delta);
    void deleteStep();
    void updateButtons();
    void rebuildValue();
    void fitListWidth();

    std::unique_ptr<Form> m_form;
    QPointer<ZDDeviceCommand> m_command;
    PreImageMethodTable *m_table = nullptr;
    int m_number = 0;
    QString m_value;
};
