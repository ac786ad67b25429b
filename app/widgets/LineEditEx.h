#pragma once
// A line edit with a default text that comes back when the user leaves the field with too short
// an input; base of the hexadecimal line edits. Leaving the field never emits editingFinished.
// GUI thread only.

#include <QLineEdit>

class LineEditEx : public QLineEdit
{
    Q_OBJECT
public:
    explicit LineEditEx(QWidget *parent = nullptr);
    ~LineEditEx() override;

    void setDefaultText(const QString &text, bool restoreIfShorter);
    QString defaultText() const { return m_defaultText; }
    // False when restoring is on and `text` is shorter than the default text.
    bool isTextComplete(const QString &text) const;

protected:
    void focusInEvent(QFocusEvent *event) override;
    // Subclasses run this first, then their own handling.
    void focusOutEvent(QFocusEvent *event) override;

private:
    QString m_defaultText;
    bool m_restoreIfShorter = false;
};
