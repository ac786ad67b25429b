#pragma once
// The question asked before unsaved changes would be left behind: a message over the buttons
// Cancel (stay), Don't save and Save, whose object names are their text keys without the '#'
// ("IDS_Cancel", "IDS_NotSave", "IDS_Save"). The result bar and content column it is built from
// serve the other dialogs of this kind.

#include "widgets/NDialogEx.h"

class QPushButton;
class QVBoxLayout;

class SaveChangesDlg : public NDialogEx
{
    Q_OBJECT
public:
    enum Result : int {
        Cancel = 0,
        Save = 1,
        NotSave = 2,
    };

    // `text`: the message as shown (already translated).
    explicit SaveChangesDlg(const QString &text, QWidget *parent = nullptr);
    ~SaveChangesDlg() override;

    // The dialog's content area with the 14 px text style and a column layout (returned in
    // `column`), the 40 px bar of result buttons, and one button of that bar: translated `key`,
    // named `key` without its '#', ending the dialog with `result`.
    static QWidget *contentColumn(QWidget *content, QVBoxLayout **column);
    static QWidget *buttonBar(QWidget *parent);
    static QPushButton *addResultButton(QDialog *dialog, QWidget *bar, const QString &key, const QString &style,
                                        int result);
    // Cancel, Don't save and Save, in this order.
    static void addQuestionButtons(QDialog *dialog, QWidget *bar);
};
