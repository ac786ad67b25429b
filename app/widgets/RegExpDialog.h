#pragma once
// The window in which the user edits one regular expression with the block builder. Callers
// validate the text first (RegExpWidget::checkPattern), then: setRegExp, exec, and on Accepted
// read `regExp`. The dialog sizes itself to the screen under the cursor. GUI thread only.

#include "widgets/NDialogEx.h"

#include <QRect>
#include <QSize>

class RegExpWidget;

// Minimum size of the dialog and the builder's arrangement for an available screen area.
struct RegExpDialogLayout
{
    QSize minimumSize;
    bool stacked = true;
};
RegExpDialogLayout regExpDialogLayout(const QRect &available);

class RegExpDialog : public NDialogEx
{
public:
    explicit RegExpDialog(QWidget *parent = nullptr);
    ~RegExpDialog() override;

    // Shows `pattern` in the builder's blocks and expression line; call once, before exec().
    void setRegExp(const QString &pattern);
    RegExpWidget *builder() const { return m_builder; }

    // The expression confirmed with the builder's OK; valid after exec() returned Accepted.
    QString regExp;

private:
    RegExpWidget *m_builder = nullptr;
};
