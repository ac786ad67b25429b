/*
 * Implements the message box: the constructor builds the frame, a word-wrapped rich-text label and
 * both footer buttons. showMessage creates a box on the heap, sets its width, title, text and
 * button texts, runs it modally, deletes it and returns exec's answer. setButtonTexts renames or
 * hides the two buttons.
 */
#include "widgets/NMessageBox.h"

#include "widgets/GuiHelpers.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

NMessageBox::NMessageBox(QWidget *parent)
    : NDialogEx(parent)
{
    initFrame();
    auto *layout = new QVBoxLayout(contentWidget);
    layout->setContentsMargins(10, 20, 10, 10);
    layout->setSpacing(10);
    m_messageLabel = new QLabel(contentWidget);
    m_messageLabel->setObjectName(QStringLiteral("IDD_MSGBOX_INFO"));
    m_messageLabel->setStyleSheet(QStringLiteral("font-size:14px;"));
    m_messageLabel->setWordWrap(true);
    layout->addWidget(m_messageLabel);
    setButtonBox(true, true, QString(), QString());
}

NMessageBox::~NMessageBox() = default;

void NMessageBox::setMessage(const QString &text)
{
    // The text is taken as rich text, so markup in it is rendered; white-space:pre-wrap keeps its
    // line breaks and runs of spaces.
    m_messageLabel->setTextFormat(Qt::RichText);
    m_messageLabel->setText(
        QStringLiteral("<p style='line-height:28px; width:100% ; white-space:pre-wrap;'>") + text
        + QStringLiteral("</p>"));
}

int NMessageBox::showMessage(const QString &title, const QString &text, const QString &buttons, int width,
                             QWidget *parent)
{
    // On the heap: a parent deleted while the box is open takes the box along (see ModalGuard.h).
    const QPointer<NMessageBox> box = new NMessageBox(parent);
    box->setFixedWidth(width);
    box->setTitle(title);
    box->setMessage(text);
    // An empty buttons text leaves both buttons with their default texts.
    if (!buttons.isEmpty())
        box->setButtonTexts(buttons);
    const int answer = box->exec();
    delete box.data();
    return answer;
}

void NMessageBox::setButtonTexts(const QString &buttonTexts)
{
    if (buttonTexts.isEmpty())
        return;
    // KeepEmptyParts keeps an empty side, so "|Close" gives two parts and hides OK instead of
    // being dropped as one part.
    const QStringList parts = buttonTexts.split(QLatin1Char('|'), Qt::KeepEmptyParts, Qt::CaseSensitive);
    // Anything other than exactly one '|' is ignored: "Yes" alone keeps the defaults, and "Yes|"
    // shows OK as "Yes" and hides Cancel.
    if (parts.size() != 2)
        return;
    const auto apply = [](QAbstractButton *button, const QString &text) {
        if (!button)
            return;
        if (text.isEmpty())
            button->hide();
        else
            fitButtonToText(button, text, 0, 0, QSize(10, 10));
    };
    apply(okButton(), parts.at(0));
    apply(cancelButton(), parts.at(1));
}
