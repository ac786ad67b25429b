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

class RegExpCustomCountDialog : public NDialogEx
{
public:
    explicit RegExpCustomCountDialog(QWidget *parent = nullptr);
    ~RegExpCustomCountDialog() override;

    QString pattern;
    QString text;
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

class RegExpCustomFixedCharactersDialog : public NDialogEx
{
public:
    explicit RegExpCustomFixedCharactersDialog(QWidget *parent = nullptr);
    ~RegExpCustomFixedCharactersDialog() override;

    QString pattern;
    QString text;
};
