/*
 * Builds the save question from static helpers that other dialogs reuse: a styled content column,
 * a 40-pixel button bar, and result buttons. Each button ends the dialog by calling done() with
 * its Result value, so exec returns Cancel, Save or NotSave according to the button pressed.
 */
#include "widgets/SaveChangesDlg.h"

#include "base/ZDI18nUtil.h"
#include "widgets/StyleConstants.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

SaveChangesDlg::SaveChangesDlg(const QString &text, QWidget *parent)
    : NDialogEx(parent)
{
    setObjectName(QStringLiteral("SaveChangesDlg"));
    initFrame();
    setTitle(translateText(QStringLiteral("#IDS_Tips")));
    setFixedSize(400, 180);
    QVBoxLayout *column = nullptr;
    contentColumn(contentWidget, &column);
    auto *label = new QLabel(text, contentWidget);
    label->setObjectName(QStringLiteral("labelTips"));
    label->setWordWrap(true);
    column->addWidget(label);
    QWidget *bar = buttonBar(contentWidget);
    // The buttons are added to the bar before the bar joins the column; addResultButton relies on
    // the horizontal layout that buttonBar gave the bar.
    addQuestionButtons(this, bar);
    column->addWidget(bar);
}

SaveChangesDlg::~SaveChangesDlg()
{
    qDebug() << "SaveChangesDlg::~SaveChangesDlg()..." << objectName();
}

QWidget *SaveChangesDlg::contentColumn(QWidget *content, QVBoxLayout **column)
{
    content->setStyleSheet(QStringLiteral("QWidget{font-size:14px; color:#000000;}"));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);
    *column = layout;
    // The caller gets the column through the out parameter. The return value is the content widget
    // that was passed in.
    return content;
}

QWidget *SaveChangesDlg::buttonBar(QWidget *parent)
{
    auto *bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("widgetButtons"));
    bar->setFixedHeight(40);
    auto *layout = new QHBoxLayout(bar);
    // The bar has no side margins and 2 pixels above and below, so buttons keep 36 of its 40
    // pixels.
    layout->setContentsMargins(0, 2, 0, 2);
    return bar;
}

QPushButton *SaveChangesDlg::addResultButton(QDialog *dialog, QWidget *bar, const QString &key, const QString &style,
                                             int result)
{
    auto *button = new QPushButton(translateText(key), bar);
    // Drops the leading '#', so "#IDS_Save" becomes the object name "IDS_Save".
    button->setObjectName(key.mid(1));
    button->setStyleSheet(style);
    button->setCursor(Qt::PointingHandCursor);
    // The dialog is the connection context, so the lambda stops being called once the dialog is
    // destroyed.
    QObject::connect(button, &QPushButton::clicked, dialog, [dialog, result] { dialog->done(result); });
    // The bar must come from buttonBar: the cast relies on the QHBoxLayout installed there.
    // Stretch 1 gives every button an equal share of the width.
    static_cast<QHBoxLayout *>(bar->layout())->addWidget(button, 1);
    return button;
}

// Buttons appear left to right in call order: Cancel, Don't save, Save.
void SaveChangesDlg::addQuestionButtons(QDialog *dialog, QWidget *bar)
{
    addResultButton(dialog, bar, QStringLiteral("#IDS_Cancel"), GrayButtonStyle, Cancel);
    addResultButton(dialog, bar, QStringLiteral("#IDS_NotSave"), PrimaryButtonStyle, NotSave);
    addResultButton(dialog, bar, QStringLiteral("#IDS_Save"), PrimaryButtonStyle, Save);
}
