/*
 * focusOutEvent restores the default text when the input is shorter, then runs the base focus-out
 * with this widget's signals blocked, which keeps editingFinished from being emitted.
 */
#include "widgets/LineEditEx.h"

#include <QSignalBlocker>

LineEditEx::LineEditEx(QWidget *parent)
    : QLineEdit(parent)
{
}

LineEditEx::~LineEditEx() = default;

void LineEditEx::setDefaultText(const QString &text, bool restoreIfShorter)
{
    m_defaultText = text;
    m_restoreIfShorter = restoreIfShorter;
}

bool LineEditEx::isTextComplete(const QString &text) const
{
    return !(m_restoreIfShorter && text.size() < m_defaultText.size());
}

void LineEditEx::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
}

void LineEditEx::focusOutEvent(QFocusEvent *event)
{
    // With default "0000", the input "12" becomes "0000"; an empty default never restores.
    if (m_restoreIfShorter && !m_defaultText.isEmpty() && text().size() < m_defaultText.size())
        setText(m_defaultText); // textChanged tells the owner
    const QSignalBlocker blocker(this);
    QLineEdit::focusOutEvent(event);
}
