#pragma once
// The program's message and question box: a title, a rich-text message and one or two buttons
// whose texts come from one "ok|cancel" text.

#include "widgets/NDialogEx.h"

class QLabel;

class NMessageBox : public NDialogEx
{
    Q_OBJECT
public:
    explicit NMessageBox(QWidget *parent = nullptr);
    ~NMessageBox() override;

    QSize sizeHint() const override { return QSize(350, 180); }

    // 1 when OK ended the box, 0 for Cancel or the close button. `buttons` "ok|cancel": an empty
    // part hides that button; an empty text keeps both with their default texts.
    static int showMessage(const QString &title, const QString &text, const QString &buttons = QString(),
                           int width = 350, QWidget *parent = nullptr);

    // `buttonTexts` "ok|cancel", as for showMessage.
    void setButtonTexts(const QString &buttonTexts);
    void setMessage(const QString &text);

private:
    QLabel *m_messageLabel = nullptr;
};
