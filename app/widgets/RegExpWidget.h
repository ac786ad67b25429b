#pragma once
// The regular-expression builder: the user builds an expression from character blocks, one
// block per button click, each with the quantifier chosen in a small dialog. The list of blocks
// is the expression; the expression line shows it and may also be typed into. The builder tests
// the expression against sample lines and, on OK, validates it and emits signal_ok. The content
// of RegExpDialog. The block rules themselves live in RegExpBlocks.h. GUI thread only.

#include "widgets/RegExpBlocks.h"

#include <QMap>
#include <QWidget>

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTextEdit;

class RegExpWidget : public QWidget
{
    Q_OBJECT
public:
    // `stacked` keeps the expression panel below the block buttons, else beside them.
    explicit RegExpWidget(bool stacked = true, QWidget *parent = nullptr);
    ~RegExpWidget() override;

    void appendBlock(const RegExpItem &item);
    QString buildRegExp() const;
    bool findBlockByPattern(const QString &pattern, RegExpItem &item) const;

    // Shows an existing expression as blocks (appended to the list) and in the expression line;
    // a text the blocks cannot rebuild exactly becomes one custom block.
    void setRegExp(const QString &pattern);
    // Appends the blocks the block rules choose for `pattern`.
    void parseRegExp(const QString &pattern);
    static QStringList splitRegExp(const QString &pattern) { return ::splitRegExp(pattern); }
    static int findClosing(const QString &text, int from, QChar open, QChar close)
    {
        return ::findClosing(text, from, open, close);
    }

    // True when QRegularExpression accepts the pattern; else a translated error text (with the
    // position when known) and the engine's error offset.
    static bool checkPattern(const QString &pattern, QString *error, int *offset);
    static QString unescapeNewlines(const QString &text);

    // The expression accepted by the last successful OK.
    QString regExp;

signals:
    void signal_ok();

public slots:
    void slot_ButtonRegExpClick();

private:
    void buildForm(bool stacked);
    void initBlocks();
    void refreshExpression();
    void testMatch();
    void confirm();
    void moveBlockUp();
    void moveBlockDown();
    void removeBlock();
    void clearBlocks();
    void editBlockQuantifier();

    QMap<QPushButton *, RegExpItem> buttonBlocks;
    RegExpBlockMap patternBlocks;

    QLineEdit *m_expression = nullptr;
    QListWidget *m_list = nullptr;
    QTextEdit *m_testText = nullptr;
    QTextEdit *m_result = nullptr;
    QPushButton *m_ok = nullptr;
    QWidget *m_panel = nullptr;
};
