#pragma once
// The two small questions of the regular-expression builder: how often a block repeats (the
// quantifier dialog) and which characters a custom block stands for (the fixed-character
// dialog). Each dialog wraps one widget that announces its answer with signal_ok; the dialog
// copies `pattern` and `text` and accepts. The title-bar close button rejects. GUI thread only.

#include "widgets/NDialogEx.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QRegularExpressionValidator;

// What both dialogs share: the accepted answer, and a content that is one answering widget.
class RegExpAnswerDialog : public NDialogEx
{
public:
    QString pattern;
    QString text;

protected:
    RegExpAnswerDialog(QWidget *parent, const QSize &size);

    // Shows `widget` as the whole content; its signal_ok copies its answer and accepts.
    template <typename Widget>
    void setAnswerWidget(Widget *widget)
    {
        fillContent(widget);
        QObject::connect(widget, &Widget::signal_ok, this, [this, widget] {
            pattern = widget->pattern;
            text = widget->text;
            accept();
        });
    }

private:
    void fillContent(QWidget *widget);
};

class RegExpCustomCountWidget : public QWidget
{
    Q_OBJECT
public:
    explicit RegExpCustomCountWidget(QWidget *parent = nullptr);
    ~RegExpCustomCountWidget() override;

    QString pattern;
    QString text;

signals:
    void signal_ok();

private:
    void choose(const QString &quantifier, const QString &described);
    void confirmCustomCount();

    QLineEdit *m_lineEdit = nullptr;
    QRegularExpressionValidator *m_validator = nullptr;
};

class RegExpCustomCountDialog : public RegExpAnswerDialog
{
public:
    explicit RegExpCustomCountDialog(QWidget *parent = nullptr);
    ~RegExpCustomCountDialog() override;
};

class RegExpCustomFixedCharacters : public QWidget
{
    Q_OBJECT
public:
    explicit RegExpCustomFixedCharacters(QWidget *parent = nullptr);
    ~RegExpCustomFixedCharacters() override;

    QString pattern;
    QString text;

signals:
    void signal_ok();

private:
    QLineEdit *m_lineEdit = nullptr;
};

class RegExpCustomFixedCharactersDialog : public RegExpAnswerDialog
{
public:
    explicit RegExpCustomFixedCharactersDialog(QWidget *parent = nullptr);
    ~RegExpCustomFixedCharactersDialog() override;
};
