/*
 * Implements the line-entry dialog: the constructor builds the frame, a line edit and both footer
 * buttons. getText configures a heap instance, runs it modally, and copies the trimmed text out
 * only on acceptance. onConfirm vetoes OK for an empty or taken entry, so a refused entry keeps
 * the dialog open.
 */
#include "widgets/NInputDialog.h"

#include "widgets/GuiHelpers.h"
#include "widgets/ToastLabel.h"

#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

NInputDialog::NInputDialog(QWidget *parent)
    : NDialogEx(parent)
{
    // initFrame must come first: it creates contentWidget, which the layout below needs.
    initFrame();
    auto *layout = new QVBoxLayout(contentWidget);
    layout->setContentsMargins(10, 0, 10, 10);
    layout->setSpacing(10);
    m_lineEdit = new QLineEdit(contentWidget);
    m_lineEdit->setObjectName(QStringLiteral("IDD_LNED_INPUT"));
    m_lineEdit->setFixedHeight(40);
    m_lineEdit->setStyleSheet(QStringLiteral("font-size:14px;"));
    setNoLeadingSpaceValidator(m_lineEdit);
    layout->addWidget(m_lineEdit);
    setButtonBox(true, true, QString(), QString());
}

NInputDialog::~NInputDialog() = default;

int NInputDialog::getText(const QString &title, QString *result, const QString &placeholder,
                          const QString &emptyTip, int maxLength, const QStringList &takenNames,
                          const QString &takenTip, const QSize &size, QWidget *parent)
{
    // On the heap: a parent deleted while the dialog is open takes it along (see ModalGuard.h).
    const QPointer<NInputDialog> dialog = new NInputDialog(parent);
    dialog->setTitle(title);
    dialog->m_lineEdit->setPlaceholderText(placeholder);
    dialog->m_emptyTip = emptyTip;
    // A maxLength of 0 or less keeps the line edit's default limit.
    if (maxLength > 0)
        dialog->m_lineEdit->setMaxLength(maxLength);
    dialog->m_takenNames = takenNames;
    dialog->m_takenTip = takenTip;
    dialog->setFixedSize(size);
    const int accepted = dialog->exec();
    if (!dialog)
        return QDialog::Rejected;
    if (accepted == QDialog::Accepted && result)
        *result = dialog->m_lineEdit->text().trimmed();
    delete dialog.data();
    return accepted;
}

bool NInputDialog::onConfirm()
{
    const QString text = m_lineEdit->text().trimmed();
    // An empty entry is refused only when an empty tip is set; without one an empty text is
    // accepted.
    if (!m_emptyTip.isEmpty() && text.isEmpty()) {
        ToastLabel::showToast(this, m_emptyTip, 3000, 12, -1, -1);
        return false;
    }
    // The comparison is exact and case-sensitive on the trimmed text: " Foo " is refused when
    // "Foo" is taken, "foo" is not. Without a taken tip the refusal is silent.
    if (!m_takenNames.isEmpty() && !text.isEmpty() && m_takenNames.contains(text)) {
        if (!m_takenTip.isEmpty())
            ToastLabel::showToast(this, m_takenTip, 3000, 12, -1, -1);
        return false;
    }
    return true;
}
