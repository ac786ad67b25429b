#pragma once
// The SOP configuration dialog of the "AIOCR" control: the user adds SOPs from the device's SOP
// database through a menu, names and orders them, and OK writes the configuration text (Base64
// of the compact JSON configuration body with one "globalConfig" member and one "sopGroup"
// element per row). It reads and writes nothing on the device. Row counts are kept per SOP name,
// for rows added from the menu and rows read from the value alike, so a SOP's "max_repeats" holds
// for both. Names are limited to 127 bytes of UTF-8. GUI thread; one exec on the caller's stack.

#include "widgets/NDialogEx.h"

#include <QMenu>

#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>

class OCRServiceInfo;
class QPushButton;
class QTableWidget;

struct SOPRow
{
    QString key;         // finds the row's SOP entry
    QString displayName; // the entry's, shown in the type column
    QString userName;    // the name the user gives it
    QString countName;   // the SOP name the row counts against
};

class ZDSOPCFG : public NDialogEx
{
    Q_OBJECT
public:
    // sopInfo may be null (an empty database); it must outlive the dialog.
    ZDSOPCFG(OCRServiceInfo *sopInfo, const QString &value, QWidget *parent = nullptr);
    ~ZDSOPCFG() override;

    QString result() const { return m_result; }
    QTableWidget *table() const { return m_table; }
    QMenu *addMenu() const { return m_menu; }
    QPushButton *addButton() const { return m_btnAdd; }
    QPushButton *okButtonOfForm() const { return m_btnOK; }
    QPushButton *cancelButtonOfForm() const { return m_btnCancel; }
    const QList<SOPRow *> &rows() const { return m_rows; }
    int count(const QString &sopName) const { return m_counts.value(sopName); }

    bool swapRows(int a, int b);
    void updateMoveButtons();
    bool buildResult();
    bool loadRows();

public slots:
    void showAddMenu();
    void addRowFromAction(QAction *action);
    void onNameEdited(const QString &text);
    void moveRowUp();
    void moveRowDown();
    void removeRow();
    void onOk();

private:
    void initUi();
    void appendRow(SOPRow *row);
    void ensureMoveUpButton(int row);
    void ensureMoveDownButton(int row);
    void dropCellButton(int row, int column);
    QPushButton *makeCellButton(const QString &text);
    int rowOfSender(int column) const;

    OCRServiceInfo *m_info = nullptr;
    QList<SOPRow *> m_rows;
    QMap<QString, int> m_counts;
    QString m_result;
    QTableWidget *m_table = nullptr;
    QPushButton *m_btnAdd = nullptr;
    QPushButton *m_btnOK = nullptr;
    QPushButton *m_btnCancel = nullptr;
    QPointer<QMenu> m_menu;
};
