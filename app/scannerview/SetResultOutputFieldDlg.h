#pragma once
// The result table's column choice: one check box per column, a "select all" box in the button
// row; at least one column always stays checked. mask() gives "1"/"0" per column.
#include "widgets/NDialogEx.h"

#include <QList>
#include <QStringList>

class QCheckBox;
class QListWidget;

class SetResultOutputFieldDlg : public NDialogEx
{
    Q_OBJECT
public:
    explicit SetResultOutputFieldDlg(QWidget *parent = nullptr);
    ~SetResultOutputFieldDlg() override;

    void setupUi();
    void addItems(const QStringList &names, const QList<bool> &shown);
    QString mask() const;

    QCheckBox *m_chkSelectAll = nullptr;
    QListWidget *m_listFields = nullptr;

    QCheckBox *rowCheckBox(int row) const;

public slots:
    void anyChecked();
    void addItem(QString strDes, bool bCheck);

private:
    void keepOneChecked();
    void syncSelectAll();
};
