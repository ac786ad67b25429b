#pragma once
// Stand-in for the widget library's line edit with a default text, until it lands there: a
// QLineEdit that puts its default text back when it loses focus with a shorter text, with its
// signals blocked during QLineEdit's own focus-out handling (so no editingFinished then).
// GUI thread.

#include <QLineEdit>

class LineEditEx : public QLineEdit
{
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

    void setDefaultText(const QString &text, bool restoreIfShorter);
    // False while the restore mode is on and `text` is shorter than the default text.
    bool isTextComplete(const QString &text) const;

protected:
    void focusOutEvent(QFocusEvent *event) override;

private:
    QString m_defaultText;
    bool m_restoreIfShorter = false;
};
