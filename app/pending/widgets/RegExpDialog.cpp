/*
 * Modal OK/Cancel dialog around a read-only line edit: regExp returns what setRegExp put there,
 * because the user cannot edit it.
 */
#include "widgets/RegExpDialog.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QVBoxLayout>

RegExpDialog::RegExpDialog(QWidget *parent) : QDialog(parent)
{
    auto *layout = new QVBoxLayout(this);
    m_expression = new QLineEdit(this);
    m_expression->setReadOnly(true);
    layout->addWidget(m_expression);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    // accept and reject end exec with Accepted or Rejected respectively.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void RegExpDialog::setRegExp(const QString &expression)
{
    m_expression->setText(expression);
}

QString RegExpDialog::regExp() const
{
    return m_expression->text();
}
