#pragma once
// The command search popup of the scanner editing frame: a search field and the settings of the
// device whose name or code contains the text (case-insensitive). A double-click hands the entry
// to the open frame, which shows its page and lets the page scroll to it. The popup deletes itself
// when it closes. GUI thread.

#include "widgets/NPopupWidget.h"

#include <QPointer>

class QLineEdit;
class QListWidget;
class QListWidgetItem;
class ZDDeviceCommand;

class ZDSearchCmd : public NPopupWidget
{
    Q_OBJECT
public:
    explicit ZDSearchCmd(QWidget *parent = nullptr);
    ~ZDSearchCmd() override;

    // Keeps the model and opens the popup at the mouse cursor.
    void showForDevice(QPointer<ZDDeviceCommand> command);

    QLineEdit *searchEdit() const { return m_edit; }
    QListWidget *resultList() const { return m_list; }

public slots:
    void onSearchTextChanged(const QString &text);
    void onItemDoubleClicked(QListWidgetItem *item);

private:
    QLineEdit *m_edit = nullptr;
    QListWidget *m_list = nullptr;
    QPointer<ZDDeviceCommand> m_command;
};
