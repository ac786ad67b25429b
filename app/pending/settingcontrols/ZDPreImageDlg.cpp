/*
 * Fills the widget with a single line edit. Only user edits reach signal_change, since textEdited
 * is not emitted for changes made through setValue. The command and method table are accepted but
 * unused.
 */
#include "settingcontrols/ZDPreImageDlg.h"

#include <QLineEdit>
#include <QVBoxLayout>

ZDPreImageDlg::ZDPreImageDlg(QPointer<ZDDeviceCommand>, PreImageMethodTable *, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ZDPreImageDlg"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_edit = new QLineEdit(this);
    layout->addWidget(m_edit);
    resize(300, 40);
    connect(m_edit, &QLineEdit::textEdited, this, &ZDPreImageDlg::signal_change);
}

void ZDPreImageDlg::setValue(const QString &value)
{
    m_edit->setText(value);
}
