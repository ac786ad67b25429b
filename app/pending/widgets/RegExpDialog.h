#pragma once
// Stand-in for the regular-expression builder until the regular-expression tools land: a
// modal dialog that shows the expression and, when accepted, gives it back unchanged.
// GUI thread.

#include <QDialog>

class QLineEdit;

class RegExpDialog : public QDialog
{
    Q_OBJECT
public:
    explicit RegExpDialog(QWidget *parent = nullptr);

    void setRegExp(const QString &expression);
    QString regExp() const;

private:
    QLineEdit *m_expression = nullptr;
};
