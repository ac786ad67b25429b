#pragma once
// The rule editor of one data-format entry: the catalogue's commands as tiles by group, the
// command editor (help text, one field per parameter, Add/Update, the ASCII table or keyboard
// below) and the rule as a list of commands. Accepting writes the rule into the entry; a new
// entry (none given) is made on acceptance and belongs to the dialog until the caller takes it,
// so an entry nobody takes is freed with the dialog. GUI thread; run with exec().

#include "DataFormatLineEdit.h"

#include "widgets/NDialogEx.h"

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <memory>

class AsciiInputWidget;
class DataFormatCmdConfig;
class KeyboardWidget;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QToolBox;
class QVBoxLayout;
struct DataFormatEntry;

class DataFormatCmdEdit : public QWidget
{
    Q_OBJECT
public:
    explicit DataFormatCmdEdit(QWidget *parent = nullptr);

    // Shows the command's help and fields (true), or the tips without a code or catalogue.
    bool setCommand(DataFormatCmdConfig *config, const QString &code);
    // False, with a toast, when a value is empty or E4's halves differ in length.
    bool composeCommand(QString &out);
    // Loads a list item's command into the fields and binds Update to it.
    bool editItem(DataFormatCmdConfig *config, QListWidgetItem *item);
    void showInputPanel(bool show, bool ascii);

    QString code() const { return m_code; }
    QLabel *helpLabel() const { return m_help; }
    QPushButton *addButton() const { return m_add; }
    QPushButton *updateButton() const { return m_update; }
    QListWidgetItem *editedItem() const { return m_editedItem; }
    AsciiInputWidget *asciiPanel() const { return m_ascii; }
    KeyboardWidget *keyboardPanel() const { return m_keyboard; }
    DataFormatLineEdit *focusedEdit() const { return m_focused; }
    QList<DataFormatLineEdit *> paramEdits() const;

signals:
    void add(const QString &command);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateEditedItem();

    DataFormatCmdConfig *m_config = nullptr;
    QString m_code;
    QLabel *m_help = nullptr;
    QWidget *m_paramBox = nullptr;
    QVBoxLayout *m_paramLayout = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_update = nullptr;
    QListWidgetItem *m_editedItem = nullptr;
    QMetaObject::Connection m_updateBinding;
    QWidget *m_bottom = nullptr;
    AsciiInputWidget *m_ascii = nullptr;
    KeyboardWidget *m_keyboard = nullptr;
    QPointer<DataFormatLineEdit> m_focused;
};

class DataFormatEditDlg : public NDialogEx
{
    Q_OBJECT
public:
    DataFormatEditDlg(DataFormatCmdConfig *config, DataFormatEntry *entry, QWidget *parent = nullptr);
    ~DataFormatEditDlg() override;

    void addRuleCommand(const QString &command);
    // The entry made on acceptance when none was given; the caller owns it afterwards.
    DataFormatEntry *takeNewEntry();
    DataFormatEntry *entry() const { return m_entry; }

    DataFormatCmdEdit *commandEditor() const { return m_cmdEdit; }
    QListWidget *commandList() const { return m_list; }
    QToolBox *toolBox() const { return m_toolBox; }

public slots:
    void onToolBoxBtnClicked();
    void onListWidgetItemClicked(QListWidgetItem *item);

private:
    void initUi();
    void deleteCommand();
    void moveCommand(int step);
    void acceptRule();

    DataFormatCmdConfig *m_config = nullptr;
    DataFormatEntry *m_entry = nullptr;
    std::unique_ptr<DataFormatEntry> m_newEntry;
    DataFormatCmdEdit *m_cmdEdit = nullptr;
    QListWidget *m_list = nullptr;
    QToolBox *m_toolBox = nullptr;
};
