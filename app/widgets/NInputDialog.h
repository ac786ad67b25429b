#pragma once
// Asks for one line of text (a new name, as a rule). Refuses an empty entry and a taken name
// with a toast, and returns the text without surrounding blanks.

#include "widgets/NDialogEx.h"

#include <QStringList>

class QLineEdit;

class NInputDialog : public NDialogEx
{
    Q_OBJECT
public:
    explicit NInputDialog(QWidget *parent = nullptr);
    ~NInputDialog() override;

    QSize sizeHint() const override { return QSize(350, 180); }

    // 1 and the trimmed entry in *result when accepted; 0 and *result untouched otherwise.
    static int getText(const QString &title, QString *result, const QString &placeholder = QString(),
                       const QString &emptyTip = QString(), int maxLength = 0,
                       const QStringList &takenNames = QStringList(), const QString &takenTip = QString(),
                       const QSize &size = QSize(350, 160), QWidget *parent = nullptr);

    QLineEdit *lineEdit() const { return m_lineEdit; }

    bool onConfirm() override;

private:
    QString m_emptyTip;
    QLineEdit *m_lineEdit = nullptr;
    QString m_takenTip;
    QStringList m_takenNames;
};
