#pragma once
// The rename dialog of a network group: one name field (at most 30 characters, never ';' or
// '=', which would split the group text every member is sent) and a confirm button. The page
// emits `comfirm` once the name is not empty; the dialog then accepts. GUI thread only.

#include "widgets/NDialogEx.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

class GroupNameModifyWidget : public QWidget
{
    Q_OBJECT
public:
    explicit GroupNameModifyWidget(QWidget *parent = nullptr);

    void setName(const QString &name);
    QString name() const { return groupName; }
    QLineEdit *lineEdit() const { return nameEdit; }
    QPushButton *okButton() const { return btnOK; }

signals:
    void comfirm();

private slots:
    void on_btnOK_clicked();

private:
    QLabel *nameLabel = nullptr;
    QLineEdit *nameEdit = nullptr;
    QPushButton *btnOK = nullptr;
    QString groupName;
};

class GroupNameModifyDlg : public NDialogEx
{
    Q_OBJECT
public:
    explicit GroupNameModifyDlg(QWidget *parent = nullptr);
    GroupNameModifyWidget *widget() const { return page; }

public slots:
    void comfirmSlot() { accept(); }

private:
    GroupNameModifyWidget *page = nullptr;
};

// Limits a group-name field: at most 30 characters, no ';' or '=', typed or pasted.
void setGroupNameInputRules(QLineEdit *edit);
