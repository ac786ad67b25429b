/*
 * Line edit that falls back to a stored default text when it is left holding fewer characters than
 * that text.
 */
#include "widgets/LineEditEx.h"

void LineEditEx::setDefaultText(const QString &text, bool restoreIfShorter)
{
    m_defaultText = text;
    m_restoreIfShorter = restoreIfShorter;
}

bool LineEditEx::isTextComplete(const QString &text) const
{
    return !(m_restoreIfShorter && text.size() < m_defaultText.size());
}

void LineEditEx::focusOutEvent(QFocusEvent *event)
{
    // This runs before the signal block, so the textChanged from setText still goes out; an empty
    // default restores nothing.
    if (m_restoreIfShorter && !m_defaultText.isEmpty() && text().size() < m_defaultText.size())
        setText(m_defaultText);
    const bool blocked = blockSignals(true);
    QLineEdit::focusOutEvent(event);
    blockSignals(blocked);
}
