#pragma once
// Asks one class label that the image tree then gives to many images at once.

#include "widgets/NDialogEx.h"

class QLineEdit;
class QPushButton;

class ZDBatchLabelDlg : public NDialogEx
{
    Q_OBJECT
public:
    explicit ZDBatchLabelDlg(QWidget *parent = nullptr);

    // The typed text as it stands; the dialog does not check it.
    QString text() const;
    QLineEdit *lineEdit() const { return m_lineEdit; }
    QPushButton *confirmButton() const { return m_okButton; }

private:
    QLineEdit *m_lineEdit = nullptr;
    QPushButton *m_okButton = nullptr;
};
